// The "Spectrogram Params" dialog and the spectrogram settings it keeps.
//
// The settings lie in group "Settings" of the store of organisation
// "Halvorn, Quenbury", application "Wavelore": "ColorSpectrum" ("COLOR" or
// "B&W"), "WindowType", "WindowSize", "OverLap" (read under any spelling of
// the name, written as "OverLap") and "NewWindow". Values that would break the
// drawing (a window size that is not a power of two from 16 to 16384, an
// overlap outside 0 .. 99) are replaced by the defaults when read.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "core/render/Spectrogram.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSettings;

inline constexpr const char* kApplyToThisWindow = "Apply changes to this window";
inline constexpr const char* kOpenNewSpectrogramWindow = "Open new spectrogram window";

// Dialog template and control ids.
namespace SpectrogramParamsIds {
constexpr int Dialog = 150;
constexpr int WindowSizeLabel = 1114;
constexpr int WindowSize = 1041;
constexpr int WindowTypeLabel = 1115;
constexpr int WindowType = 1038;
constexpr int OverlapLabel = 1116;
constexpr int Overlap = 1122;
constexpr int GreyRadio = 1039;
constexpr int ColourRadio = 1040;
constexpr int NewWindow = 1042;
constexpr int Ok = 1;
constexpr int Cancel = 2;
}  // namespace SpectrogramParamsIds

// The store of the program's settings.
QSettings* NewSettingsStore();

// The four drawing parameters from the store, validated.
SpectrogramSettings ReadSpectrogramSettings(QSettings& store);
// "NewWindow" from the store ("Open new spectrogram window" when missing or
// not one of the two choices).
QString ReadNewWindowChoice(QSettings& store);
// Writes the five settings.
void WriteSpectrogramSettings(QSettings& store, const SpectrogramSettings& s, const QString& newWindow);

// The program's current values: those the application object keeps (and
// saves at exit) while it exists, else those of the store.
SpectrogramSettings CurrentSpectrogramSettings();
QString CurrentNewWindowChoice();
// Sets the five settings in the application object (when it exists) and in
// the store.
void StoreSpectrogramSettings(const SpectrogramSettings& s, const QString& newWindow);

class SpectrogramParams : public QDialog {
    Q_OBJECT
public:
    explicit SpectrogramParams(QWidget* parent = nullptr);

    // ---- members, in the documented order ----
    int m_colorIndex = -1;   // 0 "B&&W spectrum", 1 "Color spectrum"
    QString m_windowType;
    QString m_windowSize;    // decimal
    int m_overlap = 0;
    QString m_newWindow;     // kApplyToThisWindow or kOpenNewSpectrogramWindow

    // Fills the members from a view's parameters and the stored new-window
    // choice, then the controls from the members.
    void Fill(const SpectrogramSettings& current, const QString& newWindow);
    // The parameters the members hold.
    SpectrogramSettings Chosen() const;
    bool OpensNewWindow() const { return m_newWindow == QLatin1String(kOpenNewSpectrogramWindow); }

    // OK: takes the controls into the members (an overlap outside 0 .. 99
    // shows "Please enter an integer between 0 and 99." and keeps the dialog
    // open), writes the settings into the store and closes.
    void accept() override;

    QComboBox* WindowSizeBox() const { return m_sizeBox; }
    QComboBox* WindowTypeBox() const { return m_typeBox; }
    QLineEdit* OverlapEdit() const { return m_overlapEdit; }
    QRadioButton* GreyRadio() const { return m_greyRadio; }
    QRadioButton* ColourRadio() const { return m_colourRadio; }
    QComboBox* NewWindowBox() const { return m_newWindowBox; }

private:
    void ToControls();
    bool FromControls();

    QComboBox* m_sizeBox;
    QComboBox* m_typeBox;
    QLineEdit* m_overlapEdit;
    QRadioButton* m_greyRadio;
    QRadioButton* m_colourRadio;
    QComboBox* m_newWindowBox;
};

// What the user chose in the dialog run for a view.
struct SpectrogramParamsChoice {
    bool accepted = false;
    SpectrogramSettings settings;
    bool openNewWindow = false;
};

// Runs the dialog modally for a view with parameters current (the command's
// handler). On OK the settings have been written.
SpectrogramParamsChoice RunSpectrogramParams(QWidget* parent, const SpectrogramSettings& current);

// Replaces the modal run (tests answer the dialog without showing it); an
// empty function restores it.
using SpectrogramParamsRunner = std::function<SpectrogramParamsChoice(QWidget*, const SpectrogramSettings&)>;
void SetSpectrogramParamsRunner(SpectrogramParamsRunner runner);
