/*
 * One page with two radios picks A-law or µ-law, held in m_law as CompandALaw or CompandMuLaw.
 * OnApply passes that value and the selected view's signal to RunCompanding. It then queues the
 * coded result and, if produced, the difference signal as outputs of the view.
 */
#include "gui/modules/compression/companding/CCmpndDlg.h"

#include <QButtonGroup>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/modules/compression/companding/Companding.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

CCmpndTypeDlg::CCmpndTypeDlg(QWidget* parent)
    : QWidget(parent), m_aLaw(new QRadioButton("A-Law", this)), m_muLaw(new QRadioButton(QString::fromUtf8("µ-Law"), this)) {
    setObjectName(QString::number(kTemplateId));
    m_aLaw->setObjectName(QString::number(kALawRadioId));
    m_muLaw->setObjectName(QString::number(kMuLawRadioId));
    auto* group = new QButtonGroup(this);
    // The button ids are the law constants themselves, and the group keeps the two radios
    // exclusive.
    group->addButton(m_aLaw, CompandALaw);
    group->addButton(m_muLaw, CompandMuLaw);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_aLaw);
    layout->addWidget(m_muLaw);
    layout->addStretch(1);
}

bool CCmpndTypeDlg::UpdateData(bool save) {
    if (save) {
        // The law is -1 when neither radio is checked; the result is true in every case.
        m_law = m_aLaw->isChecked() ? CompandALaw : m_muLaw->isChecked() ? CompandMuLaw : -1;
    } else {
        // Each radio is set from m_law, so the radio matching the stored law ends up checked.
        m_aLaw->setChecked(m_law == CompandALaw);
        m_muLaw->setChecked(m_law == CompandMuLaw);
    }
    return true;
}

CCmpndDlg::CCmpndDlg() : CModuleDialog(kTemplateId, kCommandId, "Companding"), m_page(new CCmpndTypeDlg) {}

bool CCmpndDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "Companding", nullptr);
    InitModule(QString::fromUtf8("Companding - A PCM compression technique where analog signal values are rounded on a "
                                 "non-linear scale. µ-Law and A-Law are similar companding methods. µ-Law is used in "
                                 "the United States and Japan. A-Law is used in the rest of the world."),
               "Wavelore_Module_Companding.pdf", "This module requires a signal",
               "This module works on any kind of signal");
    return true;
}

void CCmpndDlg::ResetParameters() {
    // µ-law is the law a reset selects.
    m_page->m_law = CompandMuLaw;
    m_page->UpdateData(false);
}

void CCmpndDlg::OnApply() {
    // The law read here, including -1, goes to RunCompanding unchanged.
    if (!m_page->UpdateData(true)) return;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    WaitCursor wait;
    CompandOutputs out;
    std::string error;
    // RunCompanding receives the view's signal directly, not an adjusted copy.
    if (!RunCompanding(*view->GetWav(), m_page->m_law, out, error)) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.result), view);
    // The difference signal is optional, and a null one is not queued.
    if (out.difference) m_pMainFrame->AddPendingOutput(std::move(out.difference), view);
    m_pMainFrame->ShowPendingOutputs();
}
