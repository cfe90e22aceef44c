/*
 * Edits the four WSOLA lengths on one page and runs the time-scale modification on the selected
 * view's signal. ResetParameters writes the defaults into the page's members and pushes them to
 * the edits. OnApply reads the edits back, builds WsolaParams, checks them with PlanWsola, and
 * only then runs RunWsolaModule under a progress window. On success the stretched result and the
 * unchanged original are queued, in that order, as pending outputs of the selected view.
 */
#include "gui/modules/applications/wsola/CWsolaDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "core/modules/applications/wsola/WsolaModule.h"
#include "core/signal/Wav.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

CWsolaAllDlg::CWsolaAllDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_ratioEdit = AddEditRow(form, kRatioEditId, "Scaling ratio");
    m_windowEdit = AddEditRow(form, kWindowEditId, "Window length [ms]");
    m_segmentEdit = AddEditRow(form, kSegmentEditId, "Segment length [ms]");
    // The search range's label: a capital delta and "max [ms]".
    auto* label = new QWidget(this);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    auto* delta = new QLabel(QStringLiteral("Δ"), label);
    delta->setObjectName(QString::number(kDeltaLabelId));
    row->addWidget(delta);
    row->addWidget(new QLabel("max [ms]", label));
    m_deltaMaxEdit = new QLineEdit(this);
    m_deltaMaxEdit->setObjectName(QString::number(kDeltaMaxEditId));
    form->addRow(label, m_deltaMaxEdit);
    // The ratio edit is left free so it can take a fractional value such as 0.5, while the three
    // millisecond lengths accept digits only.
    for (QLineEdit* e : {m_windowEdit, m_segmentEdit, m_deltaMaxEdit}) MakeDigitsOnly(e);
}

bool CWsolaAllDlg::UpdateData(bool save) {
    if (!save) {
        // Shows up to six significant digits with trailing zeros dropped, so the default 2.0f
        // appears as "2" and 1.25f as "1.25".
        m_ratioEdit->setText(QString::number(static_cast<double>(m_ratio), 'g', 6));
        WriteIntField(m_windowEdit, m_windowMs);
        WriteIntField(m_segmentEdit, m_segmentMs);
        WriteIntField(m_deltaMaxEdit, m_deltaMaxMs);
        return true;
    }
    // All four fields are read into locals first, so one unreadable edit leaves every member as it
    // was instead of half-updated.
    double ratio = 0;
    int64_t window = 0, segment = 0, delta = 0;
    if (!ReadDoubleField(m_ratioEdit, ratio) || !ReadIntField(m_windowEdit, window) ||
        !ReadIntField(m_segmentEdit, segment) || !ReadIntField(m_deltaMaxEdit, delta))
        return false;
    // The double is narrowed to float to match m_ratio and the first field of WsolaParams.
    m_ratio = static_cast<float>(ratio);
    m_windowMs = window;
    m_segmentMs = segment;
    m_deltaMaxMs = delta;
    return true;
}

CWsolaDlg::CWsolaDlg() : CModuleDialog(kTemplateId, kCommandId, "WSOLA"), m_page(new CWsolaAllDlg) {}

bool CWsolaDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "WSOLA", nullptr);
    InitModuleWithFormat("WSOLA - An algorithm for resampling a speech signal without affecting its pitch period. "
                         "This algorithm uses an overlap-add technique based on waveform similarity in order to "
                         "keep the original pitch period.",
                         "Wavelore_Module_WSOLA.pdf", FormatRequirement{1, 0, 0}, "");
    return true;
}

void CWsolaDlg::ResetParameters() {
    // These are the same values as the member initialisers, and UpdateData(false) then shows them
    // in the edits.
    m_page->m_ratio = 2.0f;
    m_page->m_windowMs = 10;
    m_page->m_segmentMs = 20;
    m_page->m_deltaMaxMs = 3;
    m_page->UpdateData(false);
}

void CWsolaDlg::OnApply() {
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    // A field that does not read stops Apply before any copy of the signal is made.
    if (!m_page->UpdateData(true)) return;
    const WsolaParams params{m_page->m_ratio, m_page->m_windowMs, m_page->m_segmentMs, m_page->m_deltaMaxMs};
    std::string error;
    WsolaOutputs out;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    WsolaPlan plan;
    // PlanWsola runs only on a non-null input; it may reject the parameters and fill error.
    bool ok = input && PlanWsola(*input, params, plan, error);
    // With no input, PlanWsola was skipped, so the message has to be set here.
    if (!input) error = "Could not allocate memory for the new signal";
    if (ok) {
        // Long signals take a while: the progress window shows how far it is.
        CProgressDlg progress(window());
        progress.Start("WSOLA time-scale modification:");
        // The progress window lives only inside this block, so it has closed before an error box
        // or the outputs appear.
        ok = RunWsolaModule(*input, params, &progress, out, error);
    }
    if (!ok) {
        // The wait cursor ends before the message box, so the box is not shown under a busy
        // cursor.
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.result), view);
    m_pMainFrame->AddPendingOutput(std::move(out.original), view);
    m_pMainFrame->ShowPendingOutputs();
}
