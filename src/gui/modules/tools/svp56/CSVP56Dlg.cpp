/*
 * Builds the SVP56 module's one page and its Apply. Apply takes the signal of the view selected in
 * the main frame, has MakeAdjustedInput make a copy of it, adds " (SVP56)" to the copy's name,
 * clears the report and queues the copy as a pending output tied to that view. The page's edit is
 * never read, so it has no effect on the result.
 */
#include "gui/modules/tools/svp56/CSVP56Dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/signal/Wav.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/views/WavView.h"

CSVP56MainDlg::CSVP56MainDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(kEditId));
    layout->addWidget(edit);
    layout->addWidget(new QLabel("Static", this));
    layout->addStretch(1);
}

CSVP56Dlg::CSVP56Dlg() : CModuleDialog(kTemplateId, kCommandId, "SVP56"), m_page(new CSVP56MainDlg) {
    m_title->setEnabled(false);
}

bool CSVP56Dlg::OnInitDialog() {
    m_tab->AddTab(m_page, "Main", "Main");
    InitModuleWithFormat(QString::fromUtf8("SVP56 \u2013 module explanation."), "Wavelore_SVP56_Module.pdf",
                         FormatRequirement{1, 0, 0}, "");
    return true;
}

void CSVP56Dlg::OnApply() {
    WaitCursor wait;
    // Without a main frame or a selected view holding a signal, Apply does nothing and shows no
    // message.
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> copy = MakeAdjustedInput(view);
    // A null copy is the allocation failure; the wait cursor ends before the error box so it does
    // not spin over it.
    if (!copy) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    copy->m_name += " (SVP56)";
    SetReport("");
    m_pMainFrame->AddPendingOutput(std::move(copy), view);
    m_pMainFrame->ShowPendingOutputs();
}
