/*
 * Shows one checkbox per MELP coder feature and runs the coder on the selected view's signal. The
 * kFeatureBoxes table ties each box's id and caption to an int member of CMELPOPTIONSDlg. The
 * constructor, UpdateData and ResetParameters all walk that same list, so a new feature needs one
 * table row plus its member. OnApply copies the members into melp::MelpFeatures and runs
 * RunMelpModule on an adjusted copy of the signal. It logs the coder's warnings and queues the
 * synthesized speech with the pitch, voicing and excitation outputs.
 */
#include "gui/modules/compression/melp/CMelpDlg.h"

#include <QCheckBox>
#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

#include "core/modules/compression/melp/MelpModule.h"
#include "core/signal/Wav.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/views/WavView.h"

namespace {

// Holds a checkbox's numeric id, its caption, and a pointer to the member that holds its 0 or 1
// state.
struct FeatureBox {
    int id;
    const char* text;
    int CMELPOPTIONSDlg::*member;
};

// In the order the page shows them.
const FeatureBox kFeatureBoxes[] = {
    {CMELPOPTIONSDlg::kQuantizationId, "Quantization", &CMELPOPTIONSDlg::m_quantization},
    {CMELPOPTIONSDlg::kAperiodicPulsesId, "Aperiodic pulses", &CMELPOPTIONSDlg::m_aperiodicPulses},
    {CMELPOPTIONSDlg::kPulseDispersionId, "Pulse dispersion", &CMELPOPTIONSDlg::m_pulseDispersion},
    {CMELPOPTIONSDlg::kSpectralEnhancementId, "Adaptive spectral enhancement",
     &CMELPOPTIONSDlg::m_spectralEnhancement},
    {CMELPOPTIONSDlg::kFourierModelingId, "Fourier excitation modeling", &CMELPOPTIONSDlg::m_fourierModeling},
    {CMELPOPTIONSDlg::kTwoGainsId, "Two gains for each frame", &CMELPOPTIONSDlg::m_twoGains},
};

}  // namespace

CMELPOPTIONSDlg::CMELPOPTIONSDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    for (const FeatureBox& f : kFeatureBoxes) {
        auto* box = new QCheckBox(f.text, this);
        // The id becomes the object name, which is how Box finds the checkbox again; no pointers
        // to the boxes are stored.
        box->setObjectName(QString::number(f.id));
        layout->addWidget(box);
    }
    layout->addStretch(1);
}

QCheckBox* CMELPOPTIONSDlg::Box(int id) const {
    // Searches only direct children, by the object name the constructor set from the table id.
    return findChild<QCheckBox*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool CMELPOPTIONSDlg::UpdateData(bool save) {
    for (const FeatureBox& f : kFeatureBoxes) {
        QCheckBox* box = Box(f.id);
        if (save)
            this->*f.member = box->isChecked() ? 1 : 0;
        else
            box->setChecked(this->*f.member != 0);
    }
    return true;
}

CMelpDlg::CMelpDlg() : CModuleDialog(kTemplateId, kCommandId, "MELP"), m_options(new CMELPOPTIONSDlg) {}

CMelpDlg::~CMelpDlg() = default;

bool CMelpDlg::OnInitDialog() {
    m_tab->AddTab(m_options, "Features in use", nullptr);
    InitModuleWithFormat(
        "MELP (Mixed Excitation Linear Prediction) - A speech coding technique that models the excitation as a "
        "combination of periodic and noise-like components. A typical MELP coder is based on the traditional LPC "
        "parametric model, but also includes four additional features: mixed pulse and noise excitation, aperiodic "
        "pulses, pulse dispersion, and adaptive spectral enhancement. This module implements the MELP-based US "
        "Federal Standard 1016 for 2.4 Kb/sec speech coding.",
        "Wavelore_Module_MELP.pdf", FormatRequirement{1, 0x8000, 8000}, "");
    return true;
}

void CMelpDlg::ResetParameters() {
    // Every feature is turned on, and the m_buttons flags are likewise all set to 1.
    for (const FeatureBox& f : kFeatureBoxes) m_options->*f.member = 1;
    m_buttons.m_analysisWindow = m_buttons.m_pitch = m_buttons.m_voicing = m_buttons.m_excitation =
        m_buttons.m_showMeasures = 1;
    m_options->UpdateData(false);
    // Brings the first tab back to the front after a reset.
    m_tab->SelectTab(0);
}

void CMelpDlg::OnApply() {
    if (!m_options->UpdateData(true)) return;
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    // A null copy is reported with the module's allocation message.
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        wait.End();
        ShowModuleError(kMelpAllocationError);
        return;
    }
    melp::MelpFeatures features;
    features.quantization = m_options->m_quantization != 0;
    features.aperiodicPulses = m_options->m_aperiodicPulses != 0;
    features.fourierModeling = m_options->m_fourierModeling != 0;
    features.twoGains = m_options->m_twoGains != 0;
    features.pulseDispersion = m_options->m_pulseDispersion != 0;
    features.spectralEnhancement = m_options->m_spectralEnhancement != 0;

    MelpModuleOutputs out;
    const bool ok = RunMelpModule(*input, features, out);
    // The input copy is released as soon as the coder returns, before any output is queued.
    input.reset();
    // Warnings are logged whether or not the run succeeded.
    for (const std::string& w : out.warnings) qDebug() << "MELP coder:" << QString::fromStdString(w);
    if (!ok) {
        wait.End();
        ShowModuleError(out.error);
        return;
    }
    // A QPointer turns null once the view it tracks is destroyed, so outputs are queued only for a
    // view that still exists.
    if (!view || !m_pMainFrame) return;
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.synthesized), view);
    m_pMainFrame->AddPendingOutput(std::move(out.pitch), view);
    m_pMainFrame->AddPendingOutput(std::move(out.voicing), view);
    m_pMainFrame->AddPendingOutput(std::move(out.excitation), view);
    m_pMainFrame->ShowPendingOutputs();
}
