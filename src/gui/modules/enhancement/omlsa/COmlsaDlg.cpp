/*
 * Builds the single page of the OM-LSA module and runs the denoiser on the selected signal. The
 * page keeps frame length, overlap, window, gain floor and the two smoothing factors in members,
 * and UpdateData moves them to or from the controls. When an "Auto calculate" box is ticked, its
 * factor is derived from frame length and overlap through an exponent c: noise becomes 0.95^c and
 * a priori becomes 0.92^c. That recalculation is triggered by ticking a box, by typing a length or
 * overlap once a sample rate is known, and by selecting a signal with a different rate.
 */
#include "gui/modules/enhancement/omlsa/COmlsaDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cmath>

#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/framework/PendingKeyWatcher.h"
#include "gui/views/WavView.h"

namespace {

// The module's own boxes carry the program's name and no caption text.
void OmlsaBox(const std::string& text) { Notify(text, BoxIcon::Warning, "Wavelore"); }

// Gives the check box its numeric id as the object name, like the other controls.
QCheckBox* NamedCheck(const QString& text, int id, QWidget* parent) {
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QString::number(id));
    return check;
}

}  // namespace

COmlsaEnhancementDlg::COmlsaEnhancementDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_frameLengthEdit = AddEditRow(form, kFrameLengthEditId, "Frame length [ms]");
    m_windowCombo = new QComboBox(this);
    m_windowCombo->setObjectName(QString::number(kWindowComboId));
    m_windowCombo->addItems({"Bartlett", "Blackman", "Hamming", "Hann"});
    form->addRow("Window type", m_windowCombo);
    m_overlapEdit = AddEditRow(form, kOverlapEditId, "Overlap [%]");
    m_gainFloorEdit = AddEditRow(form, kGainFloorEditId, "Spectral gain floor [dB]");

    auto* group = new QGroupBox("Smoothing parameters", this);
    auto* grid = new QGridLayout(group);
    m_aprioriEdit = new QLineEdit(group);
    m_aprioriEdit->setObjectName(QString::number(kAprioriEditId));
    m_autoAprioriCheck = NamedCheck("Auto calculate", kAutoAprioriCheckId, group);
    m_noiseEdit = new QLineEdit(group);
    m_noiseEdit->setObjectName(QString::number(kNoiseEditId));
    m_autoNoiseCheck = NamedCheck("Auto calculate", kAutoNoiseCheckId, group);
    grid->addWidget(new QLabel("A priori SNR estimation", group), 0, 0);
    grid->addWidget(m_aprioriEdit, 0, 1);
    grid->addWidget(m_autoAprioriCheck, 0, 2);
    grid->addWidget(new QLabel("Noise estimation", group), 1, 0);
    grid->addWidget(m_noiseEdit, 1, 1);
    grid->addWidget(m_autoNoiseCheck, 1, 2);
    form->addRow(group);

    m_cleanCombo = new QComboBox(this);
    m_cleanCombo->setObjectName(QString::number(kCleanSignalComboId));
    m_cleanSignal = new CExtraWavCtrl(m_cleanCombo, false);
    m_cleanSignal->setParent(this);
    form->addRow(new QLabel("Original (clean) signal:", this));
    form->addRow(m_cleanCombo);

    // clicked and textEdited fire only on user actions, not on setChecked or setText. So
    // UpdateData(false) never re-triggers these handlers.
    connect(m_autoAprioriCheck, &QCheckBox::clicked, this, [this] { OnAutoApriori(); });
    connect(m_autoNoiseCheck, &QCheckBox::clicked, this, [this] { OnAutoNoise(); });
    connect(m_frameLengthEdit, &QLineEdit::textEdited, this, [this] { OnLengthChange(); });
    connect(m_overlapEdit, &QLineEdit::textEdited, this, [this] { OnLengthChange(); });
}

COmlsaEnhancementDlg::~COmlsaEnhancementDlg() = default;

bool COmlsaEnhancementDlg::UpdateData(bool save) {
    if (!save) {
        WriteDoubleField(m_frameLengthEdit, m_frameLength);
        WriteDoubleField(m_overlapEdit, m_overlap);
        WriteDoubleField(m_aprioriEdit, m_aprioriSmoothing);
        WriteDoubleField(m_noiseEdit, m_noiseSmoothing);
        WriteDoubleField(m_gainFloorEdit, m_gainFloor);
        m_autoAprioriCheck->setChecked(m_autoApriori);
        m_autoNoiseCheck->setChecked(m_autoNoise);
        m_windowCombo->setCurrentIndex(m_window);
        EnableSmoothingEdits();
        return true;
    }
    double frameLength = 0, overlap = 0, apriori = 0, noise = 0, gainFloor = 0;
    // The disabled smoothing edits are parsed too, so they must hold numbers even while auto is
    // on. Members change only after all five fields parse.
    if (!ReadDoubleField(m_frameLengthEdit, frameLength) || !ReadDoubleField(m_overlapEdit, overlap) ||
        !ReadDoubleField(m_gainFloorEdit, gainFloor) || !ReadDoubleField(m_aprioriEdit, apriori) ||
        !ReadDoubleField(m_noiseEdit, noise))
        return false;
    m_frameLength = frameLength;
    m_overlap = overlap;
    m_gainFloor = gainFloor;
    m_aprioriSmoothing = apriori;
    m_noiseSmoothing = noise;
    m_autoApriori = m_autoAprioriCheck->isChecked();
    m_autoNoise = m_autoNoiseCheck->isChecked();
    m_window = m_windowCombo->currentIndex();
    // An empty window combo gives -1 and makes the save fail.
    return m_window >= 0;
}

void COmlsaEnhancementDlg::EnableSmoothingEdits() {
    // Edits under an "Auto calculate" box are disabled, so the derived values cannot be typed
    // over.
    m_aprioriEdit->setEnabled(!m_autoApriori);
    m_noiseEdit->setEnabled(!m_autoNoise);
}

void COmlsaEnhancementDlg::UpdateAutoSmoothing() {
    if (!UpdateData(true)) return;
    // The test is written as a negation so that NaN is refused too.
    if (!(m_frameLength > 0)) {
        OmlsaBox("Window length must have a positive value");
        return;
    }
    if (!(m_overlap >= 1 && m_overlap < 100)) {
        OmlsaBox("Overlap must have a value between 0 and 100");
        return;
    }
    // The overlap is truncated to an int, so 75.9 is passed as 75. With c equal to 1 the factors
    // would be 0.95 and 0.92, which are also the reset defaults.
    const double c = OmlsaSmoothingExponent(m_frameLength, static_cast<int>(m_overlap));
    // Only factors whose auto flag is set are overwritten. Loading then shows them and refreshes
    // which edits are enabled.
    if (m_autoNoise) m_noiseSmoothing = std::pow(0.95, c);
    if (m_autoApriori) m_aprioriSmoothing = std::pow(0.92, c);
    UpdateData(false);
}

void COmlsaEnhancementDlg::OnAutoApriori() {
    // Saving picks up the new check state first. Unticking keeps the last derived value, now in an
    // editable field.
    if (!UpdateData(true)) return;
    EnableSmoothingEdits();
    if (m_autoApriori) UpdateAutoSmoothing();
}

void COmlsaEnhancementDlg::OnAutoNoise() {
    if (!UpdateData(true)) return;
    EnableSmoothingEdits();
    if (m_autoNoise) UpdateAutoSmoothing();
}

void COmlsaEnhancementDlg::OnLengthChange() {
    bool lengthOk = false, overlapOk = false;
    // The text is parsed here before UpdateData, so a half-typed value only beeps. For example, an
    // empty length beeps. An overlap between 0 and 1 passes here but is refused by
    // UpdateAutoSmoothing's range check.
    const double length = m_frameLengthEdit->text().trimmed().toDouble(&lengthOk);
    const double overlap = m_overlapEdit->text().trimmed().toDouble(&overlapOk);
    if (lengthOk && overlapOk && length > 0 && overlap > 0 && overlap < 100) {
        // Nothing is recalculated until a signal has set a positive sample rate.
        if (UpdateData(true) && m_sampleRate > 0) UpdateAutoSmoothing();
        return;
    }
    QApplication::beep();
}

COmlsaDlg::COmlsaDlg() : CModuleDialog(kTemplateId, kCommandId, "OM-LSA"), m_page(new COmlsaEnhancementDlg) {}

bool COmlsaDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "OM-LSA", "Omlsa parameters");
    InitModuleWithFormat("OM-LSA (Optimally Modified Log-Spectral Amplitude) - Algorithm for speech denoising. The "
                         "algorithm estimates a clean speech signal from the noisy one, using a spectral gain "
                         "function which minimizes the mean-square error of the log-spectra.",
                         "Wavelore_Module_OM-LSA.pdf", FormatRequirement{1, 0, 0}, "");
    return true;
}

void COmlsaDlg::ResetParameters() {
    m_page->m_frameLength = 32;
    m_page->m_overlap = 75;
    m_page->m_aprioriSmoothing = 0.92;
    m_page->m_autoApriori = true;
    m_page->m_noiseSmoothing = 0.95;
    m_page->m_autoNoise = true;
    m_page->m_window = 0;
    m_page->m_gainFloor = -15;
    // A rate of -1 makes the next selected signal count as a change, which triggers a
    // recalculation.
    m_page->m_sampleRate = -1;
    m_page->UpdateData(false);
    m_page->CleanSignalCombo()->clear();
    m_page->CleanSignal()->FillCombo();
}

void COmlsaDlg::OnSignalSelected(Wav* wav) {
    // A null signal, or one with the same rate, leaves the factors alone.
    if (wav && wav->m_sampleRate != m_page->m_sampleRate) {
        m_page->m_sampleRate = wav->m_sampleRate;
        m_page->UpdateAutoSmoothing();
    }
    CModuleDialog::OnSignalSelected(wav);
}

void COmlsaDlg::OnApply() {
    if (!m_page->UpdateData(true)) return;
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> w = MakeAdjustedInput(view);
    if (!w) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    // The clean reference is optional: none while the list shows no choice.
    const QComboBox* combo = m_page->CleanSignalCombo();
    const bool chosen = combo->count() > 0 && combo->itemText(0) != CExtraWavCtrl::kMakeChoice;
    std::unique_ptr<Wav> reference = chosen ? m_page->CleanSignal()->GetSelectedWav(this) : nullptr;
    if (chosen && !reference) return;
    // A chosen reference must pass OmlsaReferenceFits against the adjusted input, otherwise
    // nothing runs.
    if (reference && !OmlsaReferenceFits(*w, *reference)) {
        wait.End();
        OmlsaBox(kOmlsaWrongReference);
        return;
    }

    OmlsaParams params;
    params.frameLengthMs = m_page->m_frameLength;
    params.overlapPercent = m_page->m_overlap;
    params.aprioriSmoothing = m_page->m_aprioriSmoothing;
    params.noiseSmoothing = m_page->m_noiseSmoothing;
    // The combo index is cast straight to dsp::WindowKind, so the combo's item order and the
    // enum's values must stay in step.
    params.window = static_cast<dsp::WindowKind>(m_page->m_window);
    params.gainFloorDb = m_page->m_gainFloor;

    PendingKeyWatcher watcher;
    OmlsaKeyProbe probe = m_keyProbe ? m_keyProbe : OmlsaKeyProbe([&watcher] { return watcher.Probe(); });
    OmlsaRun run;
    OmlsaOutcome outcome;
    {
        CProgressDlg progress(window());
        progress.Start("Omlsa Module Progress:");
        // The reference stays owned here and is passed only as a pointer. The progress window is
        // started before the run, and the scope closes it before any message box.
        outcome = RunOmlsa(*w, reference.get(), params, &progress, probe, run);
    }
    switch (outcome) {
    case OmlsaOutcome::Done: break;
    case OmlsaOutcome::TooShort:
        // A too-short signal also disables Apply, then shows its error like Refused and Failed.
        m_applyButton->setEnabled(false);
        [[fallthrough]];
    case OmlsaOutcome::Refused:
    case OmlsaOutcome::Failed:
        wait.End();
        OmlsaBox(run.error);
        return;
    case OmlsaOutcome::Stopped: return;
    }
    if (!view || !m_pMainFrame) return;
    SetReport(run.report);
    // The adjusted copy w is handed to the main frame as the output for the source view.
    m_pMainFrame->AddPendingOutput(std::move(w), view);
    m_pMainFrame->ShowPendingOutputs();
}
