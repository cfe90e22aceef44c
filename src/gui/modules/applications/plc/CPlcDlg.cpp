/*
 * Builds the two pages of the Packet Loss Concealment module and runs it. Each page keeps its
 * settings in public members, and UpdateData moves them between those members and the controls, in
 * either direction. ResetParameters writes the defaults and then shows them on the pages. OnApply
 * first saves the Noise page and then the PLC page, copies both into PlcSettings with a fresh
 * seed, and runs RunPlcModule on an adjusted copy of the selected signal. It queues the noisy,
 * repaired and optional difference signals as outputs.
 */
#include "gui/modules/applications/plc/CPlcDlg.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/modules/applications/plc/PlcModule.h"
#include "core/signal/Wav.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {

// Gives the widget its numeric id as its object name and returns it, so a control can be created
// and tagged in one expression.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// A radio group in a box: one button per text, ids from firstId on.
void AddRadioGroup(QWidget* page, QVBoxLayout* layout, const QString& title, const QStringList& texts,
                   int firstId, QRadioButton** buttons) {
    auto* box = new QGroupBox(title, page);
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(page);
    // The caller's buttons array needs at least texts.size() slots. The ids inside the button
    // group run from 0 upward, while the object names run from firstId upward.
    for (int i = 0; i < texts.size(); ++i) {
        buttons[i] = Named(new QRadioButton(texts[i], box), firstId + i);
        group->addButton(buttons[i], i);
        column->addWidget(buttons[i]);
    }
    layout->addWidget(box);
}

// Digits with at most one decimal point.
void MakeDecimalOnly(QLineEdit* edit) {
    // The pattern also accepts an empty text or a lone ".". It has no sign or exponent, so
    // negative values cannot be typed.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*\\.?[0-9]*"), edit));
}

}  // namespace

CPlcParDlg::CPlcParDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    AddRadioGroup(this, layout, "Companding", {"A-Law", "µ-Law"}, kALawRadioId, m_laws);
    AddRadioGroup(this, layout, "Algorithm",
                  {"ITU-T G.711 Appendix I", "No OLA", "No Attenuation", "Copy Last Pitch Period Only"},
                  kAppendixIRadioId, m_modes);
    layout->addStretch(1);
}

bool CPlcParDlg::UpdateData(bool save) {
    if (!save) {
        // Any m_law other than 0 shows µ-law. An out-of-range m_mode, for example 7, shows the
        // first algorithm.
        m_laws[m_law == 0 ? 0 : 1]->setChecked(true);
        m_modes[m_mode >= 0 && m_mode < 4 ? m_mode : 0]->setChecked(true);
        return true;
    }
    // If A-law is not checked, the law is 1. If no mode button is checked, m_mode stays 0.
    m_law = m_laws[0]->isChecked() ? 0 : 1;
    m_mode = 0;
    for (int i = 0; i < 4; ++i)
        if (m_modes[i]->isChecked()) m_mode = i;
    return true;
}

CPlcNseDlg::CPlcNseDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_iid = Named(new QRadioButton("IID Noise", this), kIidRadioId);
    m_burst = Named(new QRadioButton("Burst Noise", this), kBurstRadioId);
    auto* group = new QButtonGroup(this);
    group->addButton(m_iid, 0);
    group->addButton(m_burst, 1);
    layout->addWidget(m_iid);
    layout->addWidget(m_burst);

    layout->addWidget(new QLabel("Noise Probability:", this));
    auto* probability = new QFormLayout;
    layout->addLayout(probability);
    m_probabilityEdit = AddEditRow(probability, kProbabilityEditId, "P =");

    m_burstGroup = Named(new QLabel("Burst Noise parameters:", this), kBurstGroupId);
    layout->addWidget(m_burstGroup);
    auto* burst = new QFormLayout;
    layout->addLayout(burst);
    m_muLabel = Named(new QLabel("µ =", this), kMuLabelId);
    m_muEdit = Named(new QLineEdit(this), kMuEditId);
    burst->addRow(m_muLabel, m_muEdit);
    m_sigmaLabel = Named(new QLabel("σ =", this), kSigmaLabelId);
    m_sigmaEdit = Named(new QLineEdit(this), kSigmaEditId);
    burst->addRow(m_sigmaLabel, m_sigmaEdit);
    MakeDecimalOnly(m_muEdit);
    MakeDecimalOnly(m_sigmaEdit);
    layout->addStretch(1);

    // A programmatic setChecked emits toggled only when the state changes. For that reason
    // UpdateData(false) also calls EnableBurstFields directly.
    connect(m_iid, &QRadioButton::toggled, this, [this](bool on) { EnableBurstFields(!on); });
}

void CPlcNseDlg::EnableBurstFields(bool enable) {
    for (QWidget* w : {static_cast<QWidget*>(m_burstGroup), static_cast<QWidget*>(m_muLabel),
                       static_cast<QWidget*>(m_muEdit), static_cast<QWidget*>(m_sigmaLabel),
                       static_cast<QWidget*>(m_sigmaEdit)})
        w->setEnabled(enable);
}

bool CPlcNseDlg::UpdateData(bool save) {
    if (!save) {
        (m_model == 0 ? m_iid : m_burst)->setChecked(true);
        WriteDoubleField(m_probabilityEdit, m_probability);
        WriteDoubleField(m_muEdit, m_mu);
        WriteDoubleField(m_sigmaEdit, m_sigma);
        EnableBurstFields(m_model != 0);
        return true;
    }
    // All three fields are parsed before any member changes, so one bad field leaves every member
    // as it was. The || stops at the first failure.
    double p = 0, mu = 0, sigma = 0;
    if (!ReadDoubleField(m_probabilityEdit, p) || !ReadDoubleField(m_muEdit, mu) ||
        !ReadDoubleField(m_sigmaEdit, sigma))
        return false;
    m_model = m_iid->isChecked() ? 0 : 1;
    m_probability = p;
    m_mu = mu;
    m_sigma = sigma;
    return true;
}

CPlcDlg::CPlcDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Packet Loss Conceal."),
      m_plc(new CPlcParDlg),
      m_noise(new CPlcNseDlg),
      m_seedSource(PlcSeedNow) {}

bool CPlcDlg::OnInitDialog() {
    m_tab->AddTab(m_plc, "PLC", nullptr);
    m_tab->AddTab(m_noise, "Noise", nullptr);
    InitModuleWithFormat("Packet Loss Concealment - A technique used to mask the effects of lost or discarded "
                         "packets.\r\n\r\nThis module implements the PLC algorithm described in ITU-T "
                         "recommendation G.711 Appendix I.",
                         "Wavelore_Module_PacketLossConcealment.pdf", FormatRequirement{1, 0x8000, 8000}, "");
    return true;
}

// These values equal the member initializers. The UpdateData(false) calls push them into the
// controls.
void CPlcDlg::ResetParameters() {
    m_plc->m_law = 1;
    m_plc->m_mode = 0;
    m_noise->m_model = 1;
    m_noise->m_probability = 0.1;
    m_noise->m_mu = 3;
    m_noise->m_sigma = 1;
    m_plc->UpdateData(false);
    m_noise->UpdateData(false);
}

void CPlcDlg::OnApply() {
    WaitCursor wait;
    // With no main frame, no selected view or no signal, Apply does nothing and shows no message.
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    // The Noise page is saved first. If it fails, the PLC page is not read.
    if (!m_noise->UpdateData(true) || !m_plc->UpdateData(true)) return;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        // The wait cursor is ended before the error box is shown.
        wait.End();
        ShowModuleError(kPlcAllocFailed);
        return;
    }
    PlcSettings settings;
    settings.law = m_plc->m_law;
    settings.mode = m_plc->m_mode;
    settings.model = m_noise->m_model;
    settings.probability = m_noise->m_probability;
    settings.mu = m_noise->m_mu;
    settings.sigma = m_noise->m_sigma;
    // An empty seed source, for example one set through SetSeedSource, falls back to the clock
    // seed.
    settings.seed = m_seedSource ? m_seedSource() : PlcSeedNow();
    PlcOutputs out;
    std::string error;
    if (!RunPlcModule(*input, settings, out, error)) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(out.report);
    // Outputs are queued in the order noisy, repaired, then difference. The difference is queued
    // only when the module produced one.
    m_pMainFrame->AddPendingOutput(std::move(out.noisy), view);
    m_pMainFrame->AddPendingOutput(std::move(out.fixed), view);
    if (out.difference) m_pMainFrame->AddPendingOutput(std::move(out.difference), view);
    m_pMainFrame->ShowPendingOutputs();
}
