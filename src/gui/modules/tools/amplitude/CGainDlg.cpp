/*
 * Builds the Amplitude page, which pairs two exclusive radio buttons with digits-only edits, and
 * the module dialog that hosts it as its only tab. The page's members hold the parameters:
 * UpdateData(false) pushes them into the controls, and UpdateData(true) reads them back, refusing
 * when a number does not parse. OnApply reads the page and takes the selected view's signal. It
 * runs the gain adjustment under a progress window and a key probe. Then it shows the refusal,
 * ends quietly on a stop or a lost view, or sets the report and queues the result as a pending
 * output of that view.
 */
#include "gui/modules/tools/amplitude/CGainDlg.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/framework/PendingKeyWatcher.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

CGainMainDlg::CGainMainDlg(QWidget* parent)
    : QWidget(parent),
      m_amplify(new QRadioButton("Amplify by", this)),
      m_normalize(new QRadioButton("Normalize to", this)) {
    setObjectName(QString::number(kTemplateId));
    m_amplify->setObjectName(QString::number(kAmplifyRadioId));
    m_normalize->setObjectName(QString::number(kNormalizeRadioId));
    // The button ids are the mode values. A QButtonGroup is exclusive by default, so checking one
    // radio unchecks the other.
    auto* group = new QButtonGroup(this);
    group->addButton(m_amplify, GainAmplify);
    group->addButton(m_normalize, GainNormalize);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_percentEdit = new QLineEdit(this);
    m_percentEdit->setObjectName(QString::number(kPercentEditId));
    m_targetEdit = new QLineEdit(this);
    m_targetEdit->setObjectName(QString::number(kTargetEditId));
    MakeDigitsOnly(m_percentEdit);
    MakeDigitsOnly(m_targetEdit);
    // Each row puts the edit, with stretch factor 1, before a fixed suffix label. The returned
    // layout is handed to addRow, which takes it over.
    auto row = [this](QLineEdit* edit, const char* suffix) {
        auto* box = new QHBoxLayout;
        box->addWidget(edit, 1);
        box->addWidget(new QLabel(suffix, this));
        return box;
    };
    form->addRow(m_amplify, row(m_percentEdit, "%"));
    form->addRow(m_normalize, row(m_targetEdit, "(from center)"));
    connect(m_amplify, &QRadioButton::clicked, this, &CGainMainDlg::OnModeClicked);
    connect(m_normalize, &QRadioButton::clicked, this, &CGainMainDlg::OnModeClicked);
}

bool CGainMainDlg::UpdateData(bool save) {
    if (!save) {
        (m_mode == GainNormalize ? m_normalize : m_amplify)->setChecked(true);
        WriteIntField(m_percentEdit, m_percent);
        WriteIntField(m_targetEdit, m_target);
        return true;
    }
    // Both numbers are parsed into locals first, so a failure on either leaves every member,
    // including m_mode, as it was. Because of the short-circuit, the target is not read when the
    // percent fails.
    int64_t percent = 0, target = 0;
    if (!ReadIntField(m_percentEdit, percent) || !ReadIntField(m_targetEdit, target)) return false;
    m_mode = m_normalize->isChecked() ? GainNormalize : GainAmplify;
    m_percent = percent;
    m_target = target;
    return true;
}

void CGainMainDlg::EnableModeEdits() {
    m_percentEdit->setEnabled(m_mode == GainAmplify);
    m_targetEdit->setEnabled(m_mode == GainNormalize);
}

void CGainMainDlg::OnModeClicked() {
    // The mode follows the radio buttons even when a number is not valid yet.
    UpdateData(true);
    // Set again here because UpdateData(true) returns before touching m_mode when either edit
    // fails to parse.
    m_mode = m_normalize->isChecked() ? GainNormalize : GainAmplify;
    EnableModeEdits();
}

CGainDlg::CGainDlg() : CModuleDialog(kTemplateId, kCommandId, "Amplitude Adjustment"), m_page(new CGainMainDlg) {}

bool CGainDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "Amplitude", nullptr);
    InitModule("The amplitude of a signal represents its loudness. This module facilitates adjustment of the "
               "signal amplitude.",
               "Wavelore_Tool_AmplitudeAdjustment.pdf", "This module requires a signal",
               "This module works on any kind of signal");
    return true;
}

// Defaults are amplify by 50% with a target of 10000. EnableModeEdits then leaves only the percent
// edit enabled.
void CGainDlg::ResetParameters() {
    m_page->m_mode = GainAmplify;
    m_page->m_percent = 50;
    m_page->m_target = 10000;
    m_page->UpdateData(false);
    m_page->EnableModeEdits();
}

void CGainDlg::OnApply() {
    // An unparsable number ends Apply before the wait cursor or the view are touched.
    if (!m_page->UpdateData(true)) return;
    WaitCursor wait;
    // A QPointer turns null if the view is destroyed during the run, which the check after the run
    // relies on.
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    GainParams params;
    params.mode = m_page->m_mode;
    params.percent = m_page->m_percent;
    params.target = m_page->m_target;

    PendingKeyWatcher watcher;
    // An injected probe wins. Otherwise the lambda captures the local watcher by reference, so it
    // is valid only within this call.
    PendingKeyProbe probe = m_keyProbe ? m_keyProbe : PendingKeyProbe([&watcher] { return watcher.Probe(); });
    GainOutputs out;
    GainOutcome outcome;
    {
        CProgressDlg progress(window());
        const std::string error = CheckGainParams(params, *view->GetWav());
        // The window is started only when CheckGainParams returns no error, so a refused run never
        // shows it.
        if (error.empty()) progress.Start("Adjusting gain:");
        outcome = RunAmplitudeAdjust(*view->GetWav(), params, &progress, probe, out);
    }
    if (outcome == GainOutcome::Refused) {
        // The wait cursor is ended first so the error box is not shown under it.
        wait.End();
        ShowModuleError(out.error);
        return;
    }
    // A stopped run, a closed view or a missing main frame produce no report and no output.
    if (outcome == GainOutcome::Stopped || !view || !m_pMainFrame) return;
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.result), view);
    m_pMainFrame->ShowPendingOutputs();
}
