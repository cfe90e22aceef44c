/*
 * Builds the two pages of the MP3 module and runs the coder from them. CMp3Dlg puts the Enc and
 * Display pages in its tab control in OnInitDialog. ResetParameters writes defaults into the Enc
 * page's members and pushes them to its combos. OnApply pulls the combos back into those members
 * and passes the selected view's signal and the mode text, and nothing else from the page, to
 * RunMp3. It then queues the decoded signal, plus the difference signal when the coder returns
 * one, as outputs of that view. None of these methods reads the Display page's check boxes.
 */
#include "gui/modules/compression/mp3/CMp3Dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/modules/compression/mp3/Mp3Module.h"
#include "core/signal/Wav.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/views/WavView.h"

namespace {

// Sets the control's numeric id as its object name and hands the control back, so it can be
// created, named and placed in one expression.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

CMp3EncDlg::CMp3EncDlg(QWidget* parent)
    : QWidget(parent),
      m_bitRateCombo(Named(new QComboBox(this), kBitRateComboId)),
      m_modeCombo(Named(new QComboBox(this), kModeComboId)) {
    setObjectName(QString::number(kTemplateId));
    m_bitRateCombo->addItems({"48", "64", "128", "256", "320"});
    // A sorted list: the modes show alphabetically.
    QStringList modes = {"Mono", "Dual Chanel", "Stereo", "Joint Stereo"};
    // After sorting, Mono, the default, sits at index 2, so the mode is stored and restored by its
    // text rather than by index.
    modes.sort();
    m_modeCombo->addItems(modes);
    // No item is selected at first. An Apply before ResetParameters or a user choice therefore
    // saves an empty mode text, and UpdateData returns false.
    m_bitRateCombo->setCurrentIndex(-1);
    m_modeCombo->setCurrentIndex(-1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto* group = Named(new QGroupBox("Set Encoder Parameters", this), kGroupId);
    auto* grid = new QGridLayout(group);
    grid->addWidget(Named(new QLabel("Bit rate[Kbps]:", group), kBitRateLabelId), 0, 0);
    grid->addWidget(m_bitRateCombo, 0, 1);
    grid->addWidget(Named(new QLabel("Mode:", group), kModeLabelId), 1, 0);
    grid->addWidget(m_modeCombo, 1, 1);
    outer->addWidget(group);
    outer->addStretch(1);
}

bool CMp3EncDlg::UpdateData(bool save) {
    if (save) {
        m_bitRateIndex = m_bitRateCombo->currentIndex();
        m_modeText = m_modeCombo->currentText();
        // An empty mode means no choice was made, and OnApply stops without running the coder.
        return !m_modeText.isEmpty();
    }
    m_bitRateCombo->setCurrentIndex(m_bitRateIndex);
    // findText gives -1 for a text not in the list, which leaves the combo with no selection.
    m_modeCombo->setCurrentIndex(m_modeCombo->findText(m_modeText));
    return true;
}

CMp3DispDlg::CMp3DispDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto* group = Named(new QGroupBox("Set Graphs Display Parameters", this), kGroupId);
    auto* box = new QVBoxLayout(group);
    box->addWidget(Named(new QCheckBox("Check1", group), 1225));
    box->addWidget(Named(new QCheckBox("Check2", group), 1226));
    box->addWidget(Named(new QCheckBox("Check3", group), 1227));
    outer->addWidget(group);
    outer->addStretch(1);
}

CMp3Dlg::CMp3Dlg() : CModuleDialog(kTemplateId, kCommandId, "Mp3"), m_display(new CMp3DispDlg), m_enc(new CMp3EncDlg) {}

bool CMp3Dlg::OnInitDialog() {
    m_tab->AddTab(m_enc, "Enc", nullptr);
    m_tab->AddTab(m_display, "Display", nullptr);
    InitModule("MP3 Encoder and Decoder.", "Wavelore_Mp3_Module.pdf", "This module requires a signal",
               "This module works on any kind of signal");
    return true;
}

void CMp3Dlg::ResetParameters() {
    // Index 0 is the 48 kbit/s item, and Mono is found by its text after the sort.
    m_enc->m_bitRateIndex = 0;
    m_enc->m_modeText = "Mono";
    m_enc->UpdateData(false);
}

void CMp3Dlg::OnApply() {
    if (!m_enc->UpdateData(true)) return;
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    Mp3Outputs out;
    std::string error;
    // Only the mode text reaches the coder; m_bitRateIndex stays on the page.
    if (!RunMp3(*view->GetWav(), m_enc->m_modeText.toStdString(), out, error)) {
        // The wait cursor is ended first so the error box shows with the normal cursor.
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.decoded), view);
    // The difference signal is optional, and only a non-null one is queued.
    if (out.difference) m_pMainFrame->AddPendingOutput(std::move(out.difference), view);
    m_pMainFrame->ShowPendingOutputs();
}
