/*
 * Hosts the Resampling module's single page: the up and down ratios, an automatic or typed filter
 * length, and a window type. Edits to the ratios recompute the filter length while automatic
 * length is on. The m_showing flag stops the textChanged signals raised by UpdateData(false) from
 * doing that work or beeping. OnApply saves the page and runs RunResampling on the selected
 * signal. It queues the resampled and relabelled outputs.
 */
#include "gui/modules/applications/resampling/CMultiDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

namespace {

// A ratio as typed: a whole number, or nothing.
bool ParseRatio(const QString& text, int64_t& value) {
    // Accepts a whole number with surrounding whitespace, so " 7 " gives 7. Zero and negative
    // numbers also pass. On failure, value is left unchanged.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok) value = v;
    return ok;
}

}  // namespace

CMultiAllDlg::CMultiAllDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* ratios = new QFormLayout;
    layout->addLayout(ratios);
    m_upEdit = AddEditRow(ratios, kUpEditId, "Upsample by");
    m_downEdit = AddEditRow(ratios, kDownEditId, "Downsample by");
    auto* group = new QGroupBox("Filter parmeters", this);
    layout->addWidget(group);
    auto* filter = new QFormLayout(group);
    m_autoCheck = new QCheckBox("Auto length calculation ", group);
    m_autoCheck->setObjectName(QString::number(kAutoLengthCheckId));
    filter->addRow(m_autoCheck);
    m_lengthEdit = AddEditRow(filter, kLengthEditId, "Length [samples]");
    m_windowCombo = new QComboBox(group);
    m_windowCombo->setObjectName(QString::number(kWindowComboId));
    // The four window names match combo indices 0 to 3, which are stored in m_window.
    for (int w = 0; w < 4; ++w) m_windowCombo->addItem(ResampleWindowName(w));
    filter->addRow("Window type", m_windowCombo);
    layout->addStretch(1);
    connect(m_autoCheck, &QCheckBox::clicked, this, &CMultiAllDlg::OnAutoLengthClicked);
    connect(m_upEdit, &QLineEdit::textChanged, this, &CMultiAllDlg::OnRatioChanged);
    connect(m_downEdit, &QLineEdit::textChanged, this, &CMultiAllDlg::OnRatioChanged);
}

bool CMultiAllDlg::UpdateData(bool save) {
    if (!save) {
        // Without this flag, writing the ratio edits would fire OnRatioChanged while the text is
        // only half updated.
        m_showing = true;
        WriteIntField(m_upEdit, m_up);
        WriteIntField(m_downEdit, m_down);
        WriteIntField(m_lengthEdit, m_length);
        m_autoCheck->setChecked(m_autoLength);
        m_windowCombo->setCurrentIndex(m_window);
        m_lengthEdit->setEnabled(!m_autoLength);
        m_showing = false;
        return true;
    }
    int64_t up = 0, down = 0, length = 0;
    // All three fields are parsed before any member changes. m_length is read from the edit even
    // in automatic mode, where RecomputeLength has filled it in.
    if (!ReadIntField(m_upEdit, up) || !ReadIntField(m_downEdit, down) || !ReadIntField(m_lengthEdit, length))
        return false;
    m_up = up;
    m_down = down;
    m_length = length;
    m_autoLength = m_autoCheck->isChecked();
    m_window = m_windowCombo->currentIndex();
    return true;
}

void CMultiAllDlg::RecomputeLength() {
    if (!m_autoLength) return;
    const int64_t length = AutoFilterLength(m_up, m_down);
    // A length of 0 keeps the previous m_length and the text in the edit.
    if (length == 0) return;
    m_length = length;
    m_showing = true;
    WriteIntField(m_lengthEdit, m_length);
    m_showing = false;
}

void CMultiAllDlg::OnAutoLengthClicked() {
    m_autoLength = m_autoCheck->isChecked();
    m_lengthEdit->setEnabled(!m_autoLength);
    int64_t up = 0, down = 0;
    // If either edit holds no whole number, the previous ratios are used for the recomputation.
    if (ParseRatio(m_upEdit->text(), up) && ParseRatio(m_downEdit->text(), down)) {
        m_up = up;
        m_down = down;
    }
    RecomputeLength();
}

void CMultiAllDlg::OnRatioChanged() {
    if (m_showing) return;
    int64_t up = 0, down = 0;
    // Clearing an edit in order to retype it beeps and adds one to m_beeps.
    if (!ParseRatio(m_upEdit->text(), up) || !ParseRatio(m_downEdit->text(), down)) {
        ++m_beeps;
        QApplication::beep();
        return;
    }
    m_up = up;
    m_down = down;
    m_autoLength = m_autoCheck->isChecked();
    RecomputeLength();
}

CMultiDlg::CMultiDlg() : CModuleDialog(kTemplateId, kCommandId, "Resampling"), m_page(new CMultiAllDlg) {}

bool CMultiDlg::OnInitDialog() {
    m_tab->AddTab(m_page, "Resampling", "Resampling options");
    InitModule("Resampling - An alteration of the sampling rate (upsampling or downsampling).",
               "Wavelore_Module_Resampling.pdf", "This module requires a signal",
               "This module works on any kind of signal");
    return true;
}

void CMultiDlg::ResetParameters() {
    m_page->m_up = 7;
    m_page->m_down = 8;
    m_page->m_window = 2;
    m_page->m_autoLength = true;
    // The length is computed for the same 7/8 ratio, so the edit matches the automatic value.
    m_page->m_length = AutoFilterLength(7, 8);
    m_page->UpdateData(false);
}

void CMultiDlg::OnApply() {
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    if (!m_page->UpdateData(true)) return;
    ResampleParams params;
    params.up = m_page->m_up;
    params.down = m_page->m_down;
    params.filterLength = m_page->m_length;
    params.window = m_page->m_window;
    ResampleOutputs out;
    std::string error;
    // The selected view's signal is passed as it is, with no adjusted copy.
    if (!RunResampling(*view->GetWav(), params, out, error)) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.resampled), view);
    m_pMainFrame->AddPendingOutput(std::move(out.relabelled), view);
    m_pMainFrame->ShowPendingOutputs();
}
