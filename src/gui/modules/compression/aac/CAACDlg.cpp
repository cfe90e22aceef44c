/*
 * Builds the two AAC option pages: "General" for profile and rate control, and "Parameters" for
 * window sizes and TNS. It then runs the coder on the selected view's signal. Each page keeps its
 * choices in public members; UpdateData(true) copies controls into them and UpdateData(false) does
 * the reverse. OnApply reads both pages, copies the members into AacParams, and passes an adjusted
 * copy of the signal to RunAac, queuing the decoded output on success. Clicking a rate-mode radio
 * re-reads the General page and enables only the edit that mode uses.
 */
#include "gui/modules/compression/aac/CAACDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <cstdint>

#include "core/modules/compression/aac/AacModule.h"
#include "core/signal/Wav.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {

// Sets the widget's object name to its numeric id and hands the widget back, so a control can be
// created, named and stored in one member initialiser.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}


}  // namespace

CAACOPTDlg::CAACOPTDlg(QWidget* parent)
    : QWidget(parent),
      m_profileCombo(Named(new QComboBox(this), kProfileComboId)),
      m_qualityRadio(Named(new QRadioButton("Quality [10-500]", this), kQualityRadioId)),
      m_bitrateRadio(Named(new QRadioButton("Average Bitrate (Kb/sec)", this), kBitrateRadioId)),
      m_qualityEdit(Named(new QLineEdit(this), kQualityEditId)),
      m_bitrateEdit(Named(new QLineEdit(this), kBitrateEditId)) {
    setObjectName(QString::number(kTemplateId));
    m_profileCombo->addItems({"Main", "Low Complexity", "Long Term Prediction"});
    auto* group = new QButtonGroup(this);
    // The group ids 0 and 1 match the m_rateMode values, and the group keeps the two radios
    // exclusive.
    group->addButton(m_qualityRadio, 0);
    group->addButton(m_bitrateRadio, 1);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(new QLabel("Profile", this), 0, 0);
    grid->addWidget(m_profileCombo, 0, 1);
    grid->addWidget(m_qualityRadio, 1, 0);
    grid->addWidget(m_qualityEdit, 1, 1);
    grid->addWidget(m_bitrateRadio, 2, 0);
    grid->addWidget(m_bitrateEdit, 2, 1);
    grid->setRowStretch(3, 1);
    connect(m_qualityRadio, &QRadioButton::clicked, this, [this] { OnRateModeClicked(); });
    connect(m_bitrateRadio, &QRadioButton::clicked, this, [this] { OnRateModeClicked(); });
}

bool CAACOPTDlg::UpdateData(bool save) {
    if (save) {
        m_profile = m_profileCombo->currentIndex();
        m_rateMode = m_bitrateRadio->isChecked() ? 1 : 0;
        // The quality edit is always read, but the bitrate edit is read only if quality read. A
        // quality value that does not read therefore also leaves m_bitrateKbps unchanged.
        const bool quality = ReadIntField(m_qualityEdit, m_quality);
        return quality && ReadIntField(m_bitrateEdit, m_bitrateKbps);
    }
    m_profileCombo->setCurrentIndex(m_profile);
    WriteIntField(m_qualityEdit, m_quality);
    WriteIntField(m_bitrateEdit, m_bitrateKbps);
    (m_rateMode == 1 ? m_bitrateRadio : m_qualityRadio)->setChecked(true);
    return true;
}

void CAACOPTDlg::OnRateModeClicked() {
    // The save pass refreshes m_rateMode from the radios before EnableRateEdits uses it; it also
    // reads both edits.
    UpdateData(true);
    EnableRateEdits();
}

void CAACOPTDlg::EnableRateEdits() {
    // Exactly one edit is enabled: mode 1 enables the bitrate edit and mode 0 the quality edit.
    m_bitrateEdit->setEnabled(m_rateMode == 1);
    m_qualityEdit->setEnabled(m_rateMode == 0);
}

CAACPARAMDlg::CAACPARAMDlg(QWidget* parent)
    : QWidget(parent),
      m_windowsCombo(Named(new QComboBox(this), kWindowsComboId)),
      m_tnsCheck(Named(new QCheckBox("TNS (Temporal Noise Shaping)", this), kTnsCheckId)) {
    setObjectName(QString::number(kTemplateId));
    m_windowsCombo->addItems({"Long and Short", "Long Only", "Short Only"});
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    form->addRow("Windows size", m_windowsCombo);
    form->addRow(m_tnsCheck);
}

bool CAACPARAMDlg::UpdateData(bool save) {
    if (save) {
        m_windows = m_windowsCombo->currentIndex();
        m_useTns = m_tnsCheck->isChecked() ? 1 : 0;
        // currentIndex is -1 only when no item is selected, which makes the page unreadable.
        return m_windows >= 0;
    }
    m_windowsCombo->setCurrentIndex(m_windows);
    m_tnsCheck->setChecked(m_useTns == 1);
    return true;
}

CAACDlg::CAACDlg()
    : CModuleDialog(kTemplateId, kCommandId, "AAC"), m_general(new CAACOPTDlg), m_parameters(new CAACPARAMDlg) {}

bool CAACDlg::OnInitDialog() {
    m_tab->AddTab(m_general, "General", nullptr);
    m_tab->AddTab(m_parameters, "Parameters", nullptr);
    InitModuleWithFormat("AAC is a lossy audio coder standardized by MPEG that has improved performance relative to "
                         "the well-known MPEG-1/2 Audio Layer 3 (aka, MP3) coder.",
                         "Wavelore_Module_AAC.pdf", FormatRequirement{2, 0x8000, 0}, "");
    return true;
}

void CAACDlg::ResetParameters() {
    m_general->m_profile = 0;
    m_general->m_quality = 100;
    m_general->m_bitrateKbps = 120;
    m_general->m_rateMode = 0;
    m_parameters->m_windows = 0;
    m_parameters->m_useTns = 1;
    // Both pages are written first, then General is read back so its members mirror the controls.
    // EnableRateEdits then uses the reset m_rateMode of 0, leaving only the quality edit enabled.
    m_general->UpdateData(false);
    m_parameters->UpdateData(false);
    m_general->UpdateData(true);
    m_general->EnableRateEdits();
}

void CAACDlg::OnApply() {
    WaitCursor wait;
    // A page that cannot be read has shown its box; Apply goes on with the values it holds.
    m_general->UpdateData(true);
    m_parameters->UpdateData(true);
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    // A null copy is reported as a failed allocation.
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    AacParams params;
    params.profile = m_general->m_profile;
    params.quality = m_general->m_quality;
    params.bitrateKbps = m_general->m_bitrateKbps;
    params.rateMode = m_general->m_rateMode;
    params.windows = m_parameters->m_windows;
    // The int flag becomes a bool, and only 1 counts as on, matching the 0 or 1 that UpdateData
    // stores.
    params.useTns = m_parameters->m_useTns == 1;
    AacOutputs out;
    std::string error;
    // RunAac takes ownership of the adjusted copy; the view's own signal is not handed over.
    if (!RunAac(std::move(input), params, out, error)) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.output), view);
    m_pMainFrame->ShowPendingOutputs();
}
