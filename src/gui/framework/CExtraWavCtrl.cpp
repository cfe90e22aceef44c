/*
 * Ties one combo box to the choice of a second signal. Item 0 always holds the current choice.
 * Items 1 and 2 start the signal selector or the file dialog, and item 3 re-chooses "<None>" where
 * it is allowed. OnSelChange records each outcome through SetChoice, which rewrites item 0 and
 * notes whether it names an open view or plain text (a file path or "<None>"). GetSelectedWav
 * later turns item 0 into a new Wav: a copy of the chosen view's signal if that view still shows
 * it, or a file load. The modal steps run through replaceable function slots that every control
 * shares.
 */
#include "gui/framework/CExtraWavCtrl.h"

#include <QComboBox>
#include <QFileDialog>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "gui/framework/CModuleDialog.h"
#include "gui/framework/CWavSelectTree.h"
#include "gui/framework/OpenSignals.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

namespace {

// The default runner: the dialog runs modally, and only an OK (Accepted) counts as a choice.
bool DefaultRunSelector(CWavSelectTree& dialog) { return dialog.exec() == QDialog::Accepted; }

QString DefaultChooseFile(QWidget* parent) {
    // A cancelled dialog gives an empty path, which OnSelChange treats as no choice.
    return QFileDialog::getOpenFileName(parent, "Select an Audio", "*.wav", "WAV file (*.wav);;All files (*.*)");
}

// A combo box works out its minimum width the first time its layout asks,
// here before the choices are in, and never again: it is given the width that
// holds the longest of its items, so that its page, and with it the Modules
// Bar, makes room for them.
void HoldItemsWhole(QComboBox* combo) {
    // The style adds the frame, the arrow and the margins to the widest item's text size, so the
    // result is the whole combo width that holds that item.
    const QFontMetrics fm = combo->fontMetrics();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    // Only the width is used; the height is the font height, at least 14, plus 2.
    const QSize text(widest, std::max(fm.height(), 14) + 2);
    combo->setMinimumWidth(combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width());
}

// A function-local static, made on first use and shared by every CExtraWavCtrl; tests or hosts
// replace it through SetSelectorRunner.
CExtraWavCtrl::SelectorRunner& RunnerSlot() {
    static CExtraWavCtrl::SelectorRunner runner = DefaultRunSelector;
    return runner;
}

CExtraWavCtrl::FileChooser& ChooserSlot() {
    static CExtraWavCtrl::FileChooser chooser = DefaultChooseFile;
    return chooser;
}

}  // namespace

CExtraWavCtrl::SelectorRunner CExtraWavCtrl::SetSelectorRunner(SelectorRunner runner) {
    SelectorRunner previous = RunnerSlot();
    // Null restores the default, so the slot never holds an empty std::function and calling it
    // never throws bad_function_call.
    RunnerSlot() = runner ? std::move(runner) : SelectorRunner(DefaultRunSelector);
    return previous;
}

CExtraWavCtrl::FileChooser CExtraWavCtrl::SetFileChooser(FileChooser chooser) {
    FileChooser previous = ChooserSlot();
    ChooserSlot() = chooser ? std::move(chooser) : FileChooser(DefaultChooseFile);
    return previous;
}

// The combo is the QObject parent, so the control is deleted with its combo. activated fires only
// on a user choice, not on setCurrentIndex, so SetChoice does not re-enter OnSelChange.
CExtraWavCtrl::CExtraWavCtrl(QComboBox* combo, bool allowNone) : QObject(combo), m_pCombo(combo), m_allowNone(allowNone) {
    if (combo) connect(combo, &QComboBox::activated, this, &CExtraWavCtrl::OnSelChange);
}

CExtraWavCtrl::~CExtraWavCtrl() = default;

QComboBox* CExtraWavCtrl::Combo() const { return m_pCombo.data(); }

void CExtraWavCtrl::FillCombo() {
    if (!m_pCombo) return;
    // With allowNone, "<None>" is both item 0 (the current choice) and item 3 (the way back to it
    // after item 0 holds another choice).
    m_pCombo->addItem(m_allowNone ? kNone : kMakeChoice);
    m_pCombo->addItem(kFromSignal);
    m_pCombo->addItem(kFromFile);
    if (m_allowNone) m_pCombo->addItem(kNone);
    // Measured only after every item is in, so the longest one counts.
    HoldItemsWhole(m_pCombo);
    m_pCombo->setCurrentIndex(0);
    m_choiceKind = Choice::Text;
}

void CExtraWavCtrl::SetChoice(const QString& text, Choice kind, WavView* view) {
    // Item 0 is replaced rather than added to, so the list keeps 3 or 4 items and indices 1 to 3
    // keep their meaning in OnSelChange.
    m_pCombo->removeItem(0);
    m_pCombo->insertItem(0, text);
    m_pCombo->setCurrentIndex(0);
    m_choiceKind = kind;
    m_chosenView = view;
    // The signal pointer is kept so that GetSelectedWav can tell when the same view later shows a
    // different signal.
    m_chosenWav = view ? view->GetWav() : nullptr;
}

void CExtraWavCtrl::OnSelChange(int index) {
    if (!m_pCombo) return;
    if (index == 1) {
        OpenSignalList* list = GetOpenSignalList();
        CWavSelectTree dialog(m_pCombo->window(), list ? list->TreeItems() : std::vector<OpenSignalItem>{});
        if (RunnerSlot()(dialog) && dialog.GetChosenView() && dialog.GetChosenWav()) {
            WavView* view = dialog.GetChosenView();
            SetChoice(QString::fromStdString(view->GetWav()->m_name), Choice::Signal, view);
        } else {
            // On cancel the previous item 0 comes back with its kind unchanged, and the popup
            // reopens so that the user can choose again.
            m_pCombo->setCurrentIndex(0);
            m_pCombo->showPopup();
        }
    } else if (index == 2) {
        const QString path = ChooserSlot()(m_pCombo->window());
        if (!path.isEmpty()) {
            SetChoice(path, Choice::Text);
        } else {
            m_pCombo->setCurrentIndex(0);
            m_pCombo->showPopup();
        }
    } else if (index == 3 && m_allowNone) {
        SetChoice(kNone, Choice::Text);
    }
}

std::unique_ptr<Wav> CExtraWavCtrl::GetSelectedWav(QWidget* msgParent) {
    // A box is shown only when msgParent is given; the result is null either way.
    auto fail = [msgParent](const char* text) -> std::unique_ptr<Wav> {
        if (msgParent) ShowModuleError(text);
        return nullptr;
    };
    // -1 when the combo is gone or empty.
    const int index = m_pCombo ? m_pCombo->currentIndex() : -1;
    if (index < 0) return fail("Please select a signal");
    // A signal choice counts only while item 0 is current.
    if (index == 0 && m_choiceKind == Choice::Signal) {
        OpenSignalList* list = GetOpenSignalList();
        WavView* view = m_chosenView.data();
        // Still chosen means three things: the view is alive, it still holds the same Wav, and,
        // where the list exists, it is listed as open.
        const bool open = view && view->GetWav() == m_chosenWav && (!list || list->IsViewOpen(view));
        if (!open) return fail("The signal is not available anymore");
        auto copy = std::make_unique<Wav>();
        if (!copy->CreateFrom(view->GetWav(), false, WavKindDerived, 0, 0))
            return fail("Could not allocate memory for the signal");
        return copy;
    }
    const QString text = m_pCombo->itemText(index);
    // With allowNone, "<None>" gives null without a box; callers tell it from a failure through
    // AllowsNone.
    if (m_allowNone && text == kNone) return nullptr;
    // The placeholder texts mean that nothing has been chosen yet.
    if (text.isEmpty() || text == kFromFile || text == kFromSignal || text == kMakeChoice || text == kNone)
        return fail("Please select a signal");
    auto wav = std::make_unique<Wav>();
    // The loader shows its own box when the file cannot be read.
    if (!wav->LoadFile(text.toStdString(), WavKindDerived)) return nullptr;
    return wav;
}
