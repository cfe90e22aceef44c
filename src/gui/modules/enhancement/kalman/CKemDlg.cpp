/*
 * Builds the two pages of the Kalman filtering module and runs the filter from their values. The
 * General page holds the frame length, the speech LPC order, the iteration count and a list of
 * open signals for picking a clean reference. The Noise Estimation page holds the noise order and
 * either a noise length for estimation or a typed power and up to six coefficients. OnApply saves
 * both pages, stopping at the first failed read or range check, copies their members into a
 * KemSettings and runs RunKem under a progress dialog with a probe for pressed keys. Only a
 * completed run queues the filtered signal as an output of the selected view.
 */
#include "gui/modules/enhancement/kalman/CKemDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/signal/Wav.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/framework/PendingKeyWatcher.h"
#include "gui/views/WavView.h"

// ---------------------------------------------------------------- General

CKemMainDlg::CKemMainDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_frameLengthEdit = AddEditRow(form, kFrameLengthEditId, "Frame length (ms):");
    m_lpcOrderEdit = AddEditRow(form, kLpcOrderEditId, "Speech LPC order (p):");
    m_iterationsEdit = AddEditRow(form, kIterationsEditId, "Number of iterations:");
    m_cleanCombo = NamedControl(new QComboBox(this), kCleanSignalComboId);
    m_cleanSignal = new CExtraWavCtrl(m_cleanCombo, true);
    m_cleanSignal->setParent(this);
    form->addRow(new QLabel("Original (clean) signal", this));
    form->addRow(m_cleanCombo);
    // Fills the edits from the member defaults (25 ms, order 10, 5 iterations). ResetParameters
    // does not touch these, so they show from construction on.
    UpdateData(false);
}

bool CKemMainDlg::UpdateData(bool save) {
    if (!save) {
        WriteIntField(m_frameLengthEdit, m_frameLength);
        WriteIntField(m_lpcOrderEdit, m_lpcOrder);
        WriteIntField(m_iterationsEdit, m_iterations);
        return true;
    }
    // All reads come before the range checks: LPC order 1 to 16, frame length 10 to 250 ms,
    // iterations 1 to 10. The && chain stops at the first failure, so a field that fails to read
    // leaves the fields after it unread.
    return ReadIntField(m_frameLengthEdit, m_frameLength) && ReadIntField(m_iterationsEdit, m_iterations) &&
           ReadIntField(m_lpcOrderEdit, m_lpcOrder) && CheckIntRange(m_lpcOrderEdit, m_lpcOrder, 1, 16) &&
           CheckIntRange(m_frameLengthEdit, m_frameLength, 10, 250) &&
           CheckIntRange(m_iterationsEdit, m_iterations, 1, 10);
}

// ---------------------------------------------------------------- Noise Estimation

CKemNoiseDlg::CKemNoiseDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    auto* top = new QFormLayout;
    m_noiseOrderEdit = NamedControl(new QLineEdit(this), kNoiseOrderEditId);
    MakeDigitsOnly(m_noiseOrderEdit);
    top->addRow("Noise LPC order (q):", m_noiseOrderEdit);
    column->addLayout(top);

    m_estimateRadio = NamedControl(new QRadioButton("Estimate noise from beginning", this), kEstimateRadioId);
    column->addWidget(m_estimateRadio);
    auto* estimate = new QFormLayout;
    m_noiseLengthEdit = NamedControl(new QLineEdit(this), kNoiseLengthEditId);
    estimate->addRow("Noise length [ms]:", m_noiseLengthEdit);
    column->addLayout(estimate);

    m_predefinedRadio = NamedControl(new QRadioButton("Pre-defined noise coefficients", this), kPredefinedRadioId);
    column->addWidget(m_predefinedRadio);
    auto* group = new QButtonGroup(this);
    group->addButton(m_estimateRadio, 0);
    group->addButton(m_predefinedRadio, 1);

    auto* grid = new QGridLayout;
    m_powerEdit = NamedControl(new QLineEdit(this), kPowerEditId);
    grid->addWidget(new QLabel("Power:", this), 0, 0);
    grid->addWidget(m_powerEdit, 0, 1);
    static const char* const labels[6] = {"coef 1", "coef 2", "coef 3", "coef4", "coef 5", "coef 6"};
    for (int k = 0; k < 6; ++k) {
        m_coefEdits[k] = NamedControl(new QLineEdit(this), kCoefEditIds[k]);
        // Coefficients 1 to 3 fill label and edit columns 0 and 1 on rows 1 to 3, and coefficients
        // 4 to 6 fill columns 2 and 3 on the same rows. For example coef 5, k = 4, lands on row 2
        // in columns 2 and 3.
        grid->addWidget(new QLabel(labels[k], this), 1 + k % 3, k < 3 ? 0 : 2);
        grid->addWidget(m_coefEdits[k], 1 + k % 3, k < 3 ? 1 : 3);
    }
    column->addLayout(grid);
    column->addStretch(1);

    // Each radio handler sets m_estimateNoise before saving the page. The mode switch and the
    // enabling therefore take effect even when a field fails to read.
    connect(m_estimateRadio, &QRadioButton::clicked, this, [this] { OnEstimateNoise(); });
    connect(m_predefinedRadio, &QRadioButton::clicked, this, [this] { OnPredefinedNoise(); });
    connect(m_noiseOrderEdit, &QLineEdit::textEdited, this, [this] { OnNoiseOrderChange(); });
    UpdateData(false);
}

bool CKemNoiseDlg::UpdateData(bool save) {
    if (!save) {
        WriteIntField(m_noiseOrderEdit, m_noiseOrder);
        WriteDoubleField(m_noiseLengthEdit, m_noiseLength);
        WriteDoubleField(m_powerEdit, m_power);
        for (int k = 0; k < 6; ++k) WriteDoubleField(m_coefEdits[k], m_coef[k]);
        (m_noiseSource == 0 ? m_estimateRadio : m_predefinedRadio)->setChecked(true);
        UpdateControls();
        return true;
    }
    // Length must lie in 0.1 to 10000 ms and order in 0 to 6. The power and all six coefficients
    // are read even while their edits are disabled, so each must hold a number.
    if (!ReadIntField(m_noiseOrderEdit, m_noiseOrder) || !ReadDoubleField(m_noiseLengthEdit, m_noiseLength) ||
        !CheckDoubleRange(m_noiseLengthEdit, m_noiseLength, 0.1, 10000) ||
        !CheckIntRange(m_noiseOrderEdit, m_noiseOrder, 0, 6) || !ReadDoubleField(m_powerEdit, m_power))
        return false;
    for (int k = 0; k < 6; ++k)
        if (!ReadDoubleField(m_coefEdits[k], m_coef[k])) return false;
    // m_noiseSource follows the radio here, while m_estimateNoise changes only in the two radio
    // handlers.
    m_noiseSource = m_predefinedRadio->isChecked() ? 1 : 0;
    return true;
}

void CKemNoiseDlg::UpdateControls() {
    m_noiseLengthEdit->setEnabled(m_estimateNoise);
    m_powerEdit->setEnabled(!m_estimateNoise);
    // Coefficient k + 1 is enabled only in pre-defined mode and when the order reaches it. For
    // example, order 3 enables coef 1 to 3 and greys coef 4 to 6.
    for (int k = 0; k < 6; ++k) m_coefEdits[k]->setEnabled(!m_estimateNoise && m_noiseOrder >= k + 1);
}

void CKemNoiseDlg::OnEstimateNoise() {
    m_estimateNoise = true;
    UpdateData(true);
    UpdateControls();
}

void CKemNoiseDlg::OnPredefinedNoise() {
    m_estimateNoise = false;
    UpdateData(true);
    UpdateControls();
}

void CKemNoiseDlg::OnNoiseOrderChange() {
    bool ok = false;
    const int order = m_noiseOrderEdit->text().toInt(&ok);
    // Runs on every keystroke. Empty, non-numeric or above-6 text is skipped, so a half-typed
    // value does not start the save and its checks. A negative number still reaches UpdateData and
    // its 0 to 6 check.
    if (m_noiseOrderEdit->text().isEmpty() || !ok || order > 6) return;
    UpdateData(true);
    UpdateControls();
}

// ---------------------------------------------------------------- the module

CKemDlg::CKemDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Kalman Filtering"), m_noise(new CKemNoiseDlg), m_main(new CKemMainDlg) {}

bool CKemDlg::OnInitDialog() {
    m_tab->AddTab(m_main, "General", nullptr);
    m_tab->AddTab(m_noise, "Noise Estimation", nullptr);
    InitModuleWithFormat("The Kalman filter is a recursive least square error method for estimation of a signal "
                         "distorted in transmission through a channel and observed in noise. This module performs "
                         "Kalman filtering using the EM (Estimate Maximize) algorithm to iteratively estimate speech "
                         "parameters.",
                         "Wavelore_Module_KalmanFiltering.pdf", FormatRequirement{1, 0x8000, 0}, "");
    return true;
}

// The parameters keep what the user gave them; only the list of open signals
// is made afresh.
void CKemDlg::ResetParameters() {
    // The combo is emptied before FillCombo refills it from the open signals.
    m_main->CleanSignalCombo()->clear();
    m_main->CleanSignal()->FillCombo();
}

void CKemDlg::OnApply() {
    // The noise page is saved before the general page. A failure in either stops Apply before the
    // wait cursor or anything else starts.
    if (!m_noise->UpdateData(true) || !m_main->UpdateData(true)) return;
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    // The filter runs on this new signal in place, and the same object is queued as the output.
    std::unique_ptr<Wav> w = MakeAdjustedInput(view);
    if (!w) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    // "<None>" gives no reference; a choice that cannot be read has shown its box.
    const QComboBox* combo = m_main->CleanSignalCombo();
    // Only the text of the combo's first item decides whether a reference was chosen.
    const QString choice = combo->count() > 0 ? combo->itemText(0) : QString();
    const bool chosen = !choice.isEmpty() && choice != CExtraWavCtrl::kNone && choice != CExtraWavCtrl::kMakeChoice;
    std::unique_ptr<Wav> reference = chosen ? m_main->CleanSignal()->GetSelectedWav(this) : nullptr;
    // A chosen entry that yields no signal ends Apply without a further message here.
    if (chosen && !reference) return;
    // The reference is brought to the module's own format before the run.
    if (reference && !reference->ConvertTo(Format().channelMask, Format().bitsMask, Format().sampleRate)) {
        wait.End();
        ShowModuleError("Could not convert the original (clean) signal to mono 16 bits");
        return;
    }

    KemSettings settings;
    settings.frameLengthMs = m_main->m_frameLength;
    settings.lpcOrder = m_main->m_lpcOrder;
    settings.iterations = m_main->m_iterations;
    settings.noiseOrder = m_noise->m_noiseOrder;
    settings.noiseLengthMs = m_noise->m_noiseLength;
    settings.estimateNoise = m_noise->m_estimateNoise;
    for (int k = 0; k < 6; ++k) settings.coefs[k] = m_noise->m_coef[k];
    settings.power = m_noise->m_power;

    // The watcher lives on this stack frame for the whole run, which the default probe relies on
    // because it captures the watcher by reference.
    PendingKeyWatcher watcher;
    // A probe set through SetKeyProbe takes precedence, and an empty one falls back to the
    // watcher.
    KemKeyProbe probe = m_keyProbe ? m_keyProbe : KemKeyProbe([&watcher] { return watcher.Probe(); });
    KemRunOutput run;
    KemStatus status;
    {
        // The progress dialog is scoped to this block so it closes before any error box or output
        // appears.
        CProgressDlg progress(window());
        progress.Start("Kalman Filtering Module Progress:");
        status = RunKem(*w, reference.get(), settings, &progress, probe, run);
    }
    // Refused carries a message to show. Any other status except Done ends silently.
    if (status == KemStatus::Refused) {
        wait.End();
        ShowModuleError(run.error);
        return;
    }
    // The view is checked again because QPointer becomes null if the view was destroyed during the
    // run.
    if (status != KemStatus::Done || !view || !m_pMainFrame) return;
    SetReport(run.report);
    m_pMainFrame->AddPendingOutput(std::move(w), view);
    m_pMainFrame->ShowPendingOutputs();
}
