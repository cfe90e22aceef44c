// The Wave Generator (Tools menu): synthesises a periodic wave, a random wave
// or, on its "Interactive" tab, a sum of sine waves that the user edits live
// in a list and in the input window of the generated signal. Every Apply opens
// a new source signal of its own ("Wave generator<n>"); it needs no input.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/modules/tools/wavegen/SineSum.h"
#include "core/modules/tools/wavegen/WaveGen.h"
#include "gui/framework/CModuleDialog.h"

class CMFWMainDlg;
class QComboBox;
class QLineEdit;
class QRadioButton;
class Wav;
class WavView;

// Every page tells the module dialog when it is shown, so that Apply follows
// the tab.
class CWaveGenPage : public QWidget {
    Q_OBJECT
public:
    explicit CWaveGenPage(int templateId, QWidget* parent = nullptr);

signals:
    void Shown();

protected:
    void showEvent(QShowEvent* event) override;
};

// "Periodic".
class CWaveGenPeriodDlg : public CWaveGenPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 258;
    static constexpr int kFrequencyEditId = 1291;
    static constexpr int kPhaseEditId = 1292;
    static constexpr int kAmplitudeEditId = 1286;
    static constexpr int kSinusoidRadioId = 1306;  // then 1307 triangle, 1308 square, 1309 saw tooth

    explicit CWaveGenPeriodDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    double m_frequency = 1000;
    double m_phase = 0;
    double m_amplitude = 20000;
    int m_waveform = WaveSinusoid;

private:
    QLineEdit* m_frequencyEdit;
    QLineEdit* m_phaseEdit;
    QLineEdit* m_amplitudeEdit;
    QRadioButton* m_radios[4];
};

// "Random".
class WaveGenNoiseDlg : public CWaveGenPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 257;
    static constexpr int kGaussianRadioId = 1312;
    static constexpr int kUniformRadioId = 1313;
    static constexpr int kMeanEditId = 1300;
    static constexpr int kStdDevEditId = 1301;
    static constexpr int kMinEditId = 1302;
    static constexpr int kMaxEditId = 1303;

    explicit WaveGenNoiseDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    // Enables the fields of the chosen kind and disables the others.
    void EnableKindFields();

    int m_kind = NoiseKindGaussian;
    double m_mean = 0;
    double m_stdDev = 5000;
    int64_t m_min = -20000;
    int64_t m_max = 20000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* m_gaussian;
    QRadioButton* m_uniform;
    QLineEdit* m_meanEdit;
    QLineEdit* m_stdDevEdit;
    QLineEdit* m_minEdit;
    QLineEdit* m_maxEdit;
};

// "General".
class CWaveGenSettingsDlg : public CWaveGenPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 259;
    static constexpr int kDurationEditId = 1298;
    static constexpr int kBitsComboId = 1329;
    static constexpr int kRateEditId = 1296;
    static constexpr int kChannelsComboId = 1326;
    static constexpr int kDcShiftEditId = 1320;
    static constexpr double kMaxDuration = 30;

    explicit CWaveGenSettingsDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    // Locks or frees the fields the interactive signal depends on.
    void EnableRateAndShift(bool enable);

    double m_duration = 5;
    QString m_bits = "16";
    int64_t m_sampleRate = 8000;
    QString m_channels = "Mono";
    int64_t m_dcShift = 0;

private:
    QLineEdit* m_durationEdit;
    QComboBox* m_bitsCombo;
    QLineEdit* m_rateEdit;
    QComboBox* m_channelsCombo;
    QLineEdit* m_dcShiftEdit;
};

class CWaveGenDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32924;
    static constexpr int kTemplateId = 255;
    static constexpr int kListMaxAmplitude = 65534;

    // How interactive mode ends: by the module itself (the input window is
    // destroyed), by the user closing the input window (it goes by itself), or
    // because the view of the interactive signal is going (its signal is
    // neither converted nor its window touched).
    enum class Leave { Normal, WindowClosing, ViewGoing };

    CWaveGenDlg();
    ~CWaveGenDlg() override;

    void ResetParameters() override;
    void OnSignalSelected(Wav* wav) override;
    void OnDeactivate() override;
    void OnCancel() override;

    // Seed of the random waves; by default the time of the Apply.
    void SetSeedSource(std::function<uint32_t()> source) { m_seedSource = std::move(source); }

    CWaveGenPeriodDlg* PeriodicPage() const { return m_periodic; }
    WaveGenNoiseDlg* RandomPage() const { return m_random; }
    CMFWMainDlg* InteractivePage() const { return m_interactivePage; }
    CWaveGenSettingsDlg* GeneralPage() const { return m_general; }

    bool IsInteractive() const { return m_interactive; }
    WavView* InteractiveView() const;
    int SineCount() const { return m_sum.Count(); }

    // Ends interactive mode (no-op when it is off). Unless forced, the pages
    // are read first and a refusal keeps the mode on (false).
    bool LeaveInteractiveMode(Leave how, bool force);

protected:
    bool OnInitDialog() override;
    void OnApply() override;
    // The input window's messages: UPDATE_MODULE, DELETE_ENTRY, INPUTWND_CLOSED;
    // and TAB_SETTINGS_TRUE.
    bool event(QEvent* event) override;

private:
    bool ReadPages();
    // Apply on the tab shown: with interactive mode only on "Interactive",
    // otherwise on every tab but "General".
    void UpdateApplyState();
    // The mode is on and its view and signal still exist.
    bool ModeAlive() const;
    Wav* InteractiveWav() const;

    void AddSine(const SineEntry& sine);
    void RemoveSine(const SineEntry& sine);
    void ReplaceSine(const SineEntry& now, const SineEntry& before);
    // Writes the sum into the signal, sets the texts, zooms and selects the view.
    void ShowSum(const std::string* appendLines);

    CWaveGenPeriodDlg* m_periodic;
    WaveGenNoiseDlg* m_random;
    CMFWMainDlg* m_interactivePage;
    CWaveGenSettingsDlg* m_general;

    bool m_interactive = false;
    QPointer<WavView> m_pInteractiveView;
    Wav* m_pInteractiveWav = nullptr;  // owned by its view
    int m_listMaxAmplitude = kListMaxAmplitude;
    SineSum m_sum;
    std::string m_reportText;
    std::function<uint32_t()> m_seedSource;
};
