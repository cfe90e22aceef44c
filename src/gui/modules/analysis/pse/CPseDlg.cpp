/*
 * Implements the Power Spectrum Estimation module: an estimation page and the module dialog that
 * runs it. The page keeps its values in members that UpdateData exchanges with the controls.
 * Changing the estimator reads the page quietly, forces the frame length and overlap the estimator
 * needs, sets which controls are enabled, and writes the members back. The dialog passes the
 * selected signal's length to the page so a periodogram frame spans the whole signal. On Apply it
 * reads the page, fills PseParams, and runs RunPse on an adjusted copy of the signal, with one
 * progress window that is reused for each stage. The copy is then queued as output together with
 * the report.
 */
#include "gui/modules/analysis/pse/CPseDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <cmath>

#include "core/modules/analysis/pse/PowerSpectrum.h"
#include "core/signal/Wav.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {

// A number of the page within [lo, hi]; otherwise the range box and false.
bool ReadRangedDouble(QLineEdit* edit, double lo, double hi, bool quiet, float& member) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    // For example, overlap "50" with limits 0 and 100 is stored as 50, while "150" gets the box
    // "between 0 and 100" and leaves the member as it was.
    if (ok && std::isfinite(v) && v >= lo && v <= hi) {
        member = static_cast<float>(v);
        return true;
    }
    // A quiet read leaves the member unchanged and still succeeds, so a half-typed field does not
    // stop an estimator change.
    if (quiet) return true;
    // Text that does not parse, or parses to a value that is not finite, gets the plain "number"
    // message rather than the range message.
    if (!ok || !std::isfinite(v)) {
        ShowModuleError("Please enter a number.");
    } else {
        ShowModuleError("Please enter a number between " + QString::number(lo).toStdString() + " and " +
                        QString::number(hi).toStdString() + ".");
    }
    edit->setFocus();
    return false;
}

bool ReadRangedInt(QLineEdit* edit, int lo, int hi, bool quiet, int& member) {
    bool ok = false;
    // Text that is not an integer gets the same range message as a value out of range.
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok && v >= lo && v <= hi) {
        member = v;
        return true;
    }
    if (quiet) return true;
    ShowModuleError("Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) + ".");
    edit->setFocus();
    return false;
}

// The three stages of a run in one progress window.
class StageWindow : public PseProgress {
public:
    // One CProgressDlg serves every stage. BeginStage restarts it with the stage title and hands
    // it out as the sink, and EndStage hides it. The window lives only as long as the StageWindow
    // in OnApply.
    explicit StageWindow(QWidget* parent) : m_dialog(parent) {}
    ProgressSink* BeginStage(const std::string& title) override {
        m_dialog.Start(QString::fromStdString(title));
        return &m_dialog;
    }
    void EndStage() override { m_dialog.hide(); }

private:
    CProgressDlg m_dialog;
};

}  // namespace

CPseWelchDlg::CPseWelchDlg(QWidget* parent)
    : QWidget(parent),
      m_windowCombo(new QComboBox(this)),
      m_mvCheck(new QCheckBox("Calculate MV", this)),
      m_estimatorCombo(new QComboBox(this)) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_estimatorCombo->setObjectName(QString::number(kEstimatorComboId));
    m_estimatorCombo->addItems({"Periodogram", "Bartlett", "Welch", "Minimum Variance"});
    form->addRow("Estimator", m_estimatorCombo);
    m_frameEdit = AddEditRow(form, kFrameLengthEditId, "Frames length [ms]");
    m_overlapEdit = AddEditRow(form, kOverlapEditId, "Overlap [%]");
    m_windowCombo->setObjectName(QString::number(kWindowComboId));
    m_windowCombo->addItems({"Rectangular", "Hamming", "Hann", "Bartlett", "Blackman"});
    form->addRow("Window type", m_windowCombo);
    m_mvCheck->setObjectName(QString::number(kCalculateMvCheckId));
    form->addRow(m_mvCheck);
    m_orderEdit = AddEditRow(form, kOrderEditId, "Correlation Order (p)");
    // Starts disabled to match m_mvToggle being false and the default estimator, Welch, not being
    // Minimum Variance.
    m_orderEdit->setEnabled(false);
    // currentIndexChanged also fires for changes made in code, which is why UpdateData(false)
    // blocks this combo's signals.
    connect(m_estimatorCombo, &QComboBox::currentIndexChanged, this, [this](int) { OnEstimatorChange(); });
    connect(m_mvCheck, &QCheckBox::clicked, this, [this](bool) { OnCalculateMv(); });
}

bool CPseWelchDlg::UpdateData(bool save, bool quiet) {
    if (!save) {
        // Without the blocker, setCurrentIndex below would emit currentIndexChanged,
        // OnEstimatorChange would call UpdateData(false) again, and the calls would recurse.
        const QSignalBlocker block(m_estimatorCombo);
        WriteFloatField(m_frameEdit, m_frameLengthMs);
        WriteFloatField(m_overlapEdit, m_overlapPercent);
        // On this non-editable combo, a text that matches no item leaves the selection as it was.
        m_windowCombo->setCurrentText(m_windowType);
        WriteIntField(m_orderEdit, m_order);
        m_mvCheck->setChecked(m_calculateMv);
        m_estimatorCombo->setCurrentIndex(m_estimator);
        return true;
    }
    bool ok = false;
    // The frame length only has to be a finite number; no range is checked for it here.
    const double frame = m_frameEdit->text().trimmed().toDouble(&ok);
    if (ok && std::isfinite(frame)) {
        m_frameLengthMs = static_cast<float>(frame);
    } else if (!quiet) {
        ShowModuleError("Please enter a number.");
        m_frameEdit->setFocus();
        return false;
    }
    if (!ReadRangedDouble(m_overlapEdit, 0, 100, quiet, m_overlapPercent)) return false;
    m_windowType = m_windowCombo->currentText();
    // The order is checked whether or not its edit is enabled.
    if (!ReadRangedInt(m_orderEdit, 15, 200, quiet, m_order)) return false;
    m_calculateMv = m_mvCheck->isChecked();
    m_estimator = m_estimatorCombo->currentIndex();
    return true;
}

void CPseWelchDlg::OnEstimatorChange() {
    // The quiet read first keeps what the user has typed, so the write-back at the end does not
    // discard it.
    UpdateData(true, true);
    const bool mv = m_estimator == static_cast<int>(PseEstimator::MinimumVariance);
    // For example, with a 2500 ms signal, choosing Periodogram sets the frame length to 2500 and
    // the overlap to 0, and disables the frame edit.
    if (m_estimator == static_cast<int>(PseEstimator::Periodogram)) m_frameLengthMs = static_cast<float>(m_signalLengthMs);
    if (m_estimator == static_cast<int>(PseEstimator::Periodogram) ||
        m_estimator == static_cast<int>(PseEstimator::Bartlett))
        m_overlapPercent = 0;
    m_frameEdit->setEnabled(m_estimator != static_cast<int>(PseEstimator::Periodogram));
    // Relies on the enum order: indices from Welch onward (Welch and Minimum Variance) allow
    // overlap.
    m_overlapEdit->setEnabled(m_estimator >= static_cast<int>(PseEstimator::Welch));
    m_windowCombo->setEnabled(!mv);
    m_mvCheck->setEnabled(!mv);
    m_orderEdit->setEnabled(mv || m_mvToggle);
    // Minimum Variance always computes MV; the other estimators follow the box's toggle state.
    m_calculateMv = mv ? true : m_mvToggle;
    UpdateData(false);
}

void CPseWelchDlg::OnCalculateMv() {
    // m_mvToggle flips on each click instead of reading the box. Its initial false matches the box
    // being unchecked.
    m_mvToggle = !m_mvToggle;
    m_orderEdit->setEnabled(m_mvToggle);
}

void CPseWelchDlg::SetSignalLength(int milliseconds) {
    m_signalLengthMs = milliseconds;
    // Only the frame length follows the signal; other fields keep what is typed in them.
    m_estimator = m_estimatorCombo->currentIndex();
    if (m_estimator == static_cast<int>(PseEstimator::Periodogram)) {
        m_frameLengthMs = static_cast<float>(m_signalLengthMs);
        WriteFloatField(m_frameEdit, m_frameLengthMs);
    }
}

CPseDlg::CPseDlg() : CModuleDialog(kTemplateId, kCommandId, "Power Spectrum Est."), m_page(new CPseWelchDlg) {}

bool CPseDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "Estimation", nullptr);
    m_page->UpdateData(false);
    InitModuleWithFormat("The power spectrum of a signal gives the distribution of the signal power among various "
                         "frequencies and reveals the existence, or the absence, of repetitive patterns and "
                         "correlation structures in a signal process. This module implements few classic power "
                         "spectrum estimation techniques.",
                         "Wavelore_Module_PowerSpectrumEst.pdf", FormatRequirement{1, 0x8000, 8000}, "");
    return true;
}

void CPseDlg::OnSignalSelected(Wav* wav) {
    if (wav && wav->m_sampleRate > 0) {
        // The product is computed in 64 bits so it cannot overflow: 10 minutes at 48000 Hz is
        // 28,800,000 frames, which times 1000 is far above INT32_MAX. For example, 22050 frames at
        // 44100 Hz give 500 ms, rounded down.
        const uint64_t ms = static_cast<uint64_t>(wav->m_frames) * 1000u / wav->m_sampleRate;
        const int length = static_cast<int>(std::min<uint64_t>(ms, INT32_MAX));
        // Only a changed length reaches the page, so reselecting the same signal does not rewrite
        // the frame edit.
        if (length != m_page->m_signalLengthMs) m_page->SetSignalLength(length);
    }
    CModuleDialog::OnSignalSelected(wav);
}

void CPseDlg::OnApply() {
    WaitCursor wait;
    if (!m_page->UpdateData(true)) return;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> copy = MakeAdjustedInput(view);
    if (!copy) {
        wait.End();
        ShowModuleError(kPseAllocFailed);
        return;
    }
    // The suffix marks the output copy's name.
    copy->m_name += " (PSE)";
    PseParams params;
    params.frameLengthMs = m_page->m_frameLengthMs;
    params.overlapPercent = m_page->m_overlapPercent;
    params.windowType = m_page->m_windowType.toStdString();
    params.order = m_page->m_order;
    params.calculateMv = m_page->m_calculateMv;
    params.estimator = m_page->m_estimator;
    std::string report;
    try {
        // The progress window is parented to the top-level window and is destroyed when the try
        // block ends, whether RunPse returns or throws.
        StageWindow stages(window());
        report = RunPse(*copy, params, &stages);
    } catch (const PseError& e) {
        wait.End();
        // An error with empty text ends the run without a box.
        if (*e.what()) ShowModuleError(e.what());
        return;
    }
    // The view is held by a QPointer, so if it was destroyed during the run, the report and the
    // output are dropped.
    if (!view || !m_pMainFrame) return;
    SetReport(report);
    m_pMainFrame->AddPendingOutput(std::move(copy), view);
    m_pMainFrame->ShowPendingOutputs();
}
