// The second-signal chooser bound to a combo box of a module page: the user
// picks one of the open signals ("From Signal : ...", through CWavSelectTree)
// or a WAV file ("From File : ..."), or "<None>" where that is allowed. On
// Apply the module asks for the chosen signal and always receives a new copy.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class CWavSelectTree;
class QComboBox;
class QWidget;
class Wav;
class WavView;

class CExtraWavCtrl : public QObject {
    Q_OBJECT
public:
    // Runs the selector dialog modally; true when it ended with OK.
    using SelectorRunner = std::function<bool(CWavSelectTree& dialog)>;
    // Asks for a WAV file to open; an empty path when cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;
    // Replace the modal steps (null restores the default); return the previous one.
    static SelectorRunner SetSelectorRunner(SelectorRunner runner);
    static FileChooser SetFileChooser(FileChooser chooser);

    static constexpr const char* kNone = "<None>";
    static constexpr const char* kMakeChoice = "<Make a Choice>";
    static constexpr const char* kFromSignal = "From Signal : ...";
    static constexpr const char* kFromFile = "From File : ...";

    // Does not own combo. Its user selections reach OnSelChange.
    CExtraWavCtrl(QComboBox* combo, bool allowNone);
    ~CExtraWavCtrl() override;

    // Fills the combo box with the current choice and the ways to choose.
    void FillCombo();
    // Handles the user's choice of item index.
    void OnSelChange(int index);
    // A new signal the caller owns, or null (with a box when msgParent is given,
    // except for "<None>", which means no second signal).
    std::unique_ptr<Wav> GetSelectedWav(QWidget* msgParent);

    bool AllowsNone() const { return m_allowNone; }
    QComboBox* Combo() const;

private:
    enum class Choice { Text, Signal };
    void SetChoice(const QString& text, Choice kind, WavView* view = nullptr);

    QPointer<QComboBox> m_pCombo;
    bool m_allowNone;
    Choice m_choiceKind = Choice::Text;
    QPointer<WavView> m_chosenView;  // stable identity of the chosen window
    Wav* m_chosenWav = nullptr;      // its signal when chosen (compared, never used unchecked)
};
