/*
 * Builds the PCM module's single Quantization page and runs requantisation from it. The page's
 * combo lists 1 to 16 bits, and its member holds the selected index, which is one less than the
 * bit count. ResetParameters sets the index and pushes it to the combo. OnApply reads it back,
 * adds one and passes it with the selected view's signal to RunPcm. The requantised signal, and a
 * difference signal when one is returned, are queued as outputs of that view.
 */
#include "gui/modules/compression/pcm/CPcmDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/modules/compression/pcm/Pcm.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

CPcmBtrtDlg::CPcmBtrtDlg(QWidget* parent) : QWidget(parent), m_bits(new QComboBox(this)) {
    setObjectName(QString::number(kTemplateId));
    m_bits->setObjectName(QString::number(kBitsComboId));
    // Item i sits at index i - 1, so index 15 means 16 bits.
    for (int i = 1; i <= 16; ++i) m_bits->addItem(QString::number(i));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel("Bits per sample", this));
    layout->addWidget(m_bits);
    layout->addStretch(1);
}

bool CPcmBtrtDlg::UpdateData(bool save) {
    if (save) m_bitsIndex = m_bits->currentIndex();
    else m_bits->setCurrentIndex(m_bitsIndex);
    return true;
}

CPcmDlg::CPcmDlg() : CModuleDialog(kTemplateId, kCommandId, "PCM"), m_page(new CPcmBtrtDlg) {}

bool CPcmDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "Quantization", nullptr);
    InitModule("PCM (Pulse Code Modulation) - A technique for encoding analog signals in digital form by a given "
               "number of fixed word-length samples. ",
               "Wavelore_Module_PCM.pdf", "This module requires a signal", "This module works on any kind of signal");
    return true;
}

void CPcmDlg::ResetParameters() {
    // Index 15 is the item 16, so the default is 16 bits per sample.
    m_page->m_bitsIndex = 15;
    m_page->UpdateData(false);
}

void CPcmDlg::OnApply() {
    // UpdateData never fails here. A negative index means no item is selected, and then nothing
    // runs.
    if (!m_page->UpdateData(true) || m_page->m_bitsIndex < 0) return;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    WaitCursor wait;
    PcmOutputs out;
    std::string error;
    // Index to bit count: index 7 gives 8 bits.
    if (!RunPcm(*view->GetWav(), m_page->m_bitsIndex + 1, out, error)) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.result), view);
    // The difference signal is optional, and only a non-null one is queued next to the result.
    if (out.difference) m_pMainFrame->AddPendingOutput(std::move(out.difference), view);
    m_pMainFrame->ShowPendingOutputs();
}
