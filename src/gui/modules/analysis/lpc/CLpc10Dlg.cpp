/*
 * Implements the LPC module: a page of three check boxes picks the coefficient methods, and the
 * module dialog runs each chosen method on the selected signal. The page's members are the state.
 * UpdateData(true) copies the boxes into them before OnApply asks IsMethodChosen, and
 * ResetParameters writes defaults into them and pushes those back to the boxes. On Apply the
 * dialog makes one adjusted copy of the selected signal and runs the methods in index order. It
 * grows a single report text as each method finishes and queues every output, then shows all
 * queued outputs together.
 */
#include "gui/modules/analysis/lpc/CLpc10Dlg.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

#include "core/modules/analysis/lpc/LpcModule.h"
#include "core/signal/Wav.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/views/WavView.h"

namespace {
// Shown when Apply finds no method box checked.
const char* const kNoMethod = "Please select at least one method.";
}  // namespace

CLpc10CoeffDlg::CLpc10CoeffDlg(QWidget* parent)
    : QWidget(parent),
      m_lpc10e(new QCheckBox("LPC-10e (FS-1015)", this)),
      m_autocorrelation(new QCheckBox("Auto-correlation method", this)),
      m_covariance(new QCheckBox("Covariance method", this)) {
    setObjectName(QString::number(kTemplateId));
    m_lpc10e->setObjectName(QString::number(kLpc10eId));
    m_autocorrelation->setObjectName(QString::number(kAutocorrelationId));
    m_covariance->setObjectName(QString::number(kCovarianceId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_lpc10e);
    layout->addWidget(m_autocorrelation);
    layout->addWidget(m_covariance);
    layout->addStretch(1);
}

bool CLpc10CoeffDlg::UpdateData(bool save) {
    if (save) {
        m_useLpc10e = m_lpc10e->isChecked();
        m_useAutocorrelation = m_autocorrelation->isChecked();
        m_useCovariance = m_covariance->isChecked();
    } else {
        m_lpc10e->setChecked(m_useLpc10e);
        m_autocorrelation->setChecked(m_useAutocorrelation);
        m_covariance->setChecked(m_useCovariance);
    }
    return true;
}

// Any index outside 0..2 counts as not chosen, so the loops in OnApply, which run up to
// kLpcMethodCount, skip it.
bool CLpc10CoeffDlg::IsMethodChosen(int method) const {
    switch (method) {
    case 0: return m_useLpc10e;
    case 1: return m_useAutocorrelation;
    case 2: return m_useCovariance;
    default: return false;
    }
}

CLpc10Dlg::CLpc10Dlg() : CModuleDialog(kTemplateId, kCommandId, "LPC"), m_page(new CLpc10CoeffDlg) {}

bool CLpc10Dlg::OnInitDialog() {
    m_tab->AddTab(m_page, "LPC Coefficients", nullptr);
    InitModuleWithFormat(
        "Linear Predictive Coding - A technique for digitally encoding signals in which the value of the signal at "
        "each sample is predicted based on a linearly weighted combination of previous samples. This technique "
        "stands in the heart of many modern speech coders; for example the LPC-10 speech coder.",
        "Wavelore_Module_LPC.pdf", FormatRequirement{1, 0x8000, 8000}, "");
    return true;
}

void CLpc10Dlg::ResetParameters() {
    // Only LPC-10e is on after a reset.
    m_page->m_useLpc10e = true;
    m_page->m_useAutocorrelation = false;
    m_page->m_useCovariance = false;
    // Without this push the boxes would keep their old checks, and the next Apply's
    // UpdateData(true) would copy them back over the reset.
    m_page->UpdateData(false);
}

void CLpc10Dlg::OnApply() {
    if (!m_page->UpdateData(true)) return;
    WaitCursor wait;
    bool any = false;
    for (int m = 0; m < kLpcMethodCount; ++m) any = any || m_page->IsMethodChosen(m);
    if (!any) {
        // The wait cursor is ended before the modal error box appears.
        wait.End();
        ShowModuleError(kNoMethod);
        return;
    }
    // QPointer turns null if the view is destroyed while the methods run, so the later checks skip
    // queuing outputs for a view that is gone.
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        wait.End();
        ShowModuleError(kLpcAllocFailed);
        return;
    }
    // An empty selection stops here, before any method runs.
    if (input->m_frames <= 0) {
        wait.End();
        ShowModuleError(kLpcEmptySignal);
        return;
    }
    // The report box shows this Apply only: the head line, then each method's report.
    std::string report = kLpcReportHead;
    // Showing the head line first keeps the report box from holding a previous Apply's text, even
    // if every method fails.
    SetReport(report);
    for (int m = 0; m < kLpcMethodCount; ++m) {
        if (!m_page->IsMethodChosen(m)) continue;
        std::string methodReport, error;
        std::unique_ptr<Wav> out = LpcRunMethod(*input, m, methodReport, error);
        if (!out) {
            ShowModuleError(error);  // the other methods still run
            continue;
        }
        report += methodReport;
        SetReport(report);
        // Outputs are only queued here; ShowPendingOutputs after the loop opens them together.
        if (view && m_pMainFrame) m_pMainFrame->AddPendingOutput(std::move(out), view);
    }
    // The input copy is freed before the outputs are shown.
    input.reset();
    if (view && m_pMainFrame) m_pMainFrame->ShowPendingOutputs();
}
