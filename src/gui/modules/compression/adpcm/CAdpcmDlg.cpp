/*
 * One page chooses between G.726 and IMA ADPCM, plus the G.711 law and the bits per code that
 * G.726 uses. OnApply turns those choices into AdpcmParams and calls RunAdpcm on the selected
 * view's signal. The page's members hold combo indexes and a law code, which UpdateData copies
 * from and to the controls. Changing the method re-reads the page and enables the law and bits
 * controls only for G.726. On success the reconstructed signal, the prediction error and, when
 * produced, the difference signal are queued as outputs of the view.
 */
#include "gui/modules/compression/adpcm/CAdpcmDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>

#include "core/modules/compression/adpcm/Adpcm.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

CAdpcmG726Dlg::CAdpcmG726Dlg(QWidget* parent)
    : QWidget(parent),
      m_methodCombo(new QComboBox(this)),
      m_aLaw(new QRadioButton("A-Law", this)),
      m_muLaw(new QRadioButton("µ-Law", this)),
      m_bitsLabel(new QLabel("Bits/sample:", this)),
      m_bitsCombo(new QComboBox(this)) {
    setObjectName(QString::number(kTemplateId));
    m_methodCombo->setObjectName(QString::number(kMethodComboId));
    m_aLaw->setObjectName(QString::number(kALawRadioId));
    m_muLaw->setObjectName(QString::number(kMuLawRadioId));
    m_bitsLabel->setObjectName(QString::number(kBitsLabelId));
    m_bitsCombo->setObjectName(QString::number(kBitsComboId));
    m_methodCombo->addItems({"ITU-T G.726", "IMA"});
    // Item index i stands for i + 2 bits per code, so indexes 0 to 3 give 2 to 5 bits.
    m_bitsCombo->addItems({"2", "3", "4", "5"});

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel("Method", this), 0, 0);
    layout->addWidget(m_methodCombo, 0, 1);
    layout->addWidget(m_aLaw, 1, 0);
    layout->addWidget(m_muLaw, 1, 1);
    layout->addWidget(m_bitsLabel, 2, 0);
    layout->addWidget(m_bitsCombo, 2, 1);
    layout->setRowStretch(3, 1);

    // Any change of method, whether by the user or by code, re-reads the page and updates the
    // enabled state.
    connect(m_methodCombo, &QComboBox::currentIndexChanged, this, [this](int) { OnMethodChange(); });
}

bool CAdpcmG726Dlg::UpdateData(bool save) {
    if (save) {
        m_method = m_methodCombo->currentIndex();
        // The law is -1 when neither radio is checked, which makes UpdateData return false.
        m_law = m_aLaw->isChecked() ? 0 : (m_muLaw->isChecked() ? 1 : -1);
        m_bitsIndex = m_bitsCombo->currentIndex();
        return m_method >= 0 && m_law >= 0 && m_bitsIndex >= 0;
    }
    // Blocks the combo's signal while members are written to it. Otherwise setCurrentIndex would
    // run OnMethodChange, whose save pass would overwrite m_law and m_bitsIndex from radios and a
    // combo not yet loaded.
    const QSignalBlocker block(m_methodCombo);
    m_methodCombo->setCurrentIndex(m_method);
    // The two radio buttons form one group: checking one clears the other.
    if (m_law == 1) m_muLaw->setChecked(true);
    else if (m_law == 0) m_aLaw->setChecked(true);
    m_bitsCombo->setCurrentIndex(m_bitsIndex);
    // The enabled state is set here directly, since the blocked combo sent no signal to trigger
    // OnMethodChange.
    EnableG726Controls(m_method == 0);
    return true;
}

void CAdpcmG726Dlg::OnMethodChange() {
    UpdateData(true);
    EnableG726Controls(m_method == 0);
}

void CAdpcmG726Dlg::EnableG726Controls(bool enable) {
    for (QWidget* w : {static_cast<QWidget*>(m_aLaw), static_cast<QWidget*>(m_muLaw),
                       static_cast<QWidget*>(m_bitsCombo), static_cast<QWidget*>(m_bitsLabel)})
        w->setEnabled(enable);
}

CAdpcmDlg::CAdpcmDlg() : CModuleDialog(kTemplateId, kCommandId, "ADPCM"), m_page(new CAdpcmG726Dlg) {}

bool CAdpcmDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "ADPCM", nullptr);
    InitModule("ADPCM (Adaptive Pulse Code Modulation) - A compression technique that records the difference "
               "between samples rather than the actual values.\r\n\r\n"
               "G.726 - 40, 32, 24, 16 kbit/s ADPCM standard from ITU.\r\n\r\n"
               "IMA - 4:1 compression ratio ADPCM algorithm that was suggested by International Multimedia "
               "Association.",
               "Wavelore_Module_ADPCM.pdf", "This module requires a signal",
               "This module works on any kind of signal");
    return true;
}

void CAdpcmDlg::ResetParameters() {
    // Bits index 1 means 3 bits per code; law 0 is A-law and method 0 is G.726.
    m_page->m_bitsIndex = 1;
    m_page->m_law = 0;
    m_page->m_method = 0;
    m_page->UpdateData(false);
}

void CAdpcmDlg::OnApply() {
    // A missing choice ends Apply without a message, before the wait cursor starts.
    if (!m_page->UpdateData(true)) return;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    WaitCursor wait;
    AdpcmParams params;
    // Method index 1 maps to IMA and any other value to G.726; the law and bits are filled in from
    // the page either way.
    params.method = m_page->m_method == 1 ? AdpcmMethod::Ima : AdpcmMethod::G726;
    // Example: the default index 1 gives 3 bits per code.
    params.bits = m_page->m_bitsIndex + 2;
    params.muLaw = m_page->m_law == 1;
    AdpcmOutputs out;
    std::string error;
    if (!RunAdpcm(*view->GetWav(), params, out, error)) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.reconstructed), view);
    m_pMainFrame->AddPendingOutput(std::move(out.predictionError), view);
    // The difference signal is optional, and a null one is not queued.
    if (out.difference) m_pMainFrame->AddPendingOutput(std::move(out.difference), view);
    m_pMainFrame->ShowPendingOutputs();
}
