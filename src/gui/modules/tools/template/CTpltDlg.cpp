/*
 * Builds the Template module's three pages (Invert, Amplify, Shift) and its Apply. Each page keeps
 * a plain value that its UpdateData moves to or from its widgets. Apply saves all three pages,
 * turns their values into TemplateParams, runs RunTemplate under a progress dialog that keys can
 * interrupt, and queues the output and difference signals with the report.
 */
#include "gui/modules/tools/template/CTpltDlg.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/modules/tools/template/Template.h"
#include "core/signal/Wav.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/framework/PendingKeyWatcher.h"
#include "gui/views/WavView.h"

CTpltInvertDlg::CTpltInvertDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Set Inverting", this);
    layout->addWidget(box);
    layout->addStretch(1);
    auto* inner = new QVBoxLayout(box);
    m_invertRadio = new QRadioButton("Invert", box);
    m_invertRadio->setObjectName(QString::number(kInvertRadioId));
    m_keepRadio = new QRadioButton("Don't Invert", box);
    m_keepRadio->setObjectName(QString::number(kDontInvertRadioId));
    auto* group = new QButtonGroup(this);
    group->addButton(m_invertRadio, 0);
    group->addButton(m_keepRadio, 1);
    inner->addWidget(m_invertRadio);
    inner->addWidget(m_keepRadio);
}

// On save, m_invert becomes 1 for "Don't Invert" and 0 otherwise. On load, 1 checks "Don't
// Invert", and any other value checks "Invert".
bool CTpltInvertDlg::UpdateData(bool save) {
    if (save)
        m_invert = m_keepRadio->isChecked() ? 1 : 0;
    else
        (m_invert == 1 ? m_keepRadio : m_invertRadio)->setChecked(true);
    return true;
}

CTpltNumberPage::CTpltNumberPage(int templateId, const QString& group, int editId, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QString::number(templateId));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(group, this);
    layout->addWidget(box);
    layout->addStretch(1);
    auto* form = new QFormLayout(box);
    m_edit = AddEditRow(form, editId, QString());
}

// On load the value is written into the edit. On save the edit's text is read into m_value, and
// that result tells OnApply whether it may go on.
bool CTpltNumberPage::UpdateData(bool save) {
    if (!save) {
        WriteIntField(m_edit, m_value);
        return true;
    }
    return ReadIntField(m_edit, m_value);
}

CTpltDlg::CTpltDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Template"),
      m_invert(new CTpltInvertDlg),
      m_amplify(new CTpltAmplifyDlg),
      m_shift(new CTpltShift) {}

bool CTpltDlg::OnInitDialog() {
    m_tab->AddTab(m_invert, "Invert", "Invert tooltip");
    m_tab->AddTab(m_amplify, "Amplify", "Amplify tooltip");
    m_tab->AddTab(m_shift, "Shift", "Shift tooltip");
    InitModuleWithFormat("Template - this module is for demonstration only, and will not appear in the release "
                         "version of the program.",
                         "Wavelore_Module_PCM.pdf", FormatRequirement{0, 0, 0}, "");
    return true;
}

// Sets the defaults ("Invert", 100 percent, shift 0) first, then loads them into the widgets; a
// load taken before the values were set would show the old ones.
void CTpltDlg::ResetParameters() {
    m_invert->m_invert = 0;
    m_amplify->m_value = 100;
    m_shift->m_value = 0;
    m_invert->UpdateData(false);
    m_amplify->UpdateData(false);
    m_shift->UpdateData(false);
}

void CTpltDlg::OnApply() {
    // Each page is saved before any work. A refused field on any page stops Apply, and later pages
    // are not read.
    if (!m_invert->UpdateData(true) || !m_amplify->UpdateData(true) || !m_shift->UpdateData(true)) return;
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    TemplateParams params;
    // m_invert 0 stands for "Invert", so the flag is true only for 0.
    params.invert = m_invert->m_invert == 0;
    params.percent = m_amplify->m_value;
    params.shift = m_shift->m_value;

    PendingKeyWatcher watcher;
    // A probe set by SetKeyProbe replaces the watcher of pressed keys, which lets a run be stopped
    // without a real key press.
    const TemplateKeyProbe probe = m_keyProbe ? m_keyProbe : TemplateKeyProbe([&watcher] { return watcher.Probe(); });
    TemplateOutputs out;
    std::string error;
    TemplateOutcome outcome;
    {
        CProgressDlg progress(window());
        progress.Start("Module Progress:");
        outcome = RunTemplate(*input, params, &progress, probe, out, error);
    }
    if (outcome == TemplateOutcome::Failed) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    // Any outcome other than Done, such as a run stopped from the keyboard, opens nothing and
    // keeps the old report. The QPointer is checked again because the view can close during the
    // run.
    if (outcome != TemplateOutcome::Done || !view || !m_pMainFrame) return;
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.output), view);
    m_pMainFrame->AddPendingOutput(std::move(out.difference), view);
    m_pMainFrame->ShowPendingOutputs();
}
