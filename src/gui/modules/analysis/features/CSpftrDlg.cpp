/*
 * Builds the Speech Features dialog from four tab pages (frame, VAD, voiced/unvoiced, correlation)
 * and runs the analysis on the selected signal. Each page keeps its values in members;
 * UpdateData(false) writes them to the controls, and UpdateData(true) reads them back, stopping at
 * the first bad field. ResetParameters sets the members, writes every page, then reruns the click
 * handlers that enable controls from the ticked boxes. OnApply saves all pages, checks the
 * parameters, runs the computation on an adjusted input made from the selected view, and queues
 * the pitch, energy and zero-crossing signals as pending outputs.
 */
#include "gui/modules/analysis/features/CSpftrDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/modules/analysis/features/SpeechFeatures.h"
#include "core/signal/Wav.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {


// Creates a control parented to the page and named by its id, like AddEditRow; the caller's layout
// places it.
QCheckBox* Check(QWidget* parent, int id, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    return box;
}

QLineEdit* Edit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

QComboBox* Combo(QWidget* parent, int id, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->addItems(items);
    return combo;
}

// Index 0 is AND and 1 is OR. The logic members store the combo index, so this order fixes their
// meaning; for example, the default feature logic 1 means OR.
const QStringList kLogic = {"AND", "OR"};

}  // namespace

// ---------------------------------------------------------------- Frame

CSpftrFrameDlg::CSpftrFrameDlg(QWidget* parent) : QWidget(parent) {
    // The page takes the dialog's template id as its object name, the same way each control takes
    // its own id.
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_frameEdit = AddEditRow(form, kFrameLengthEditId, "Frame Length [ms]");
    m_overlapEdit = AddEditRow(form, kOverlapEditId, "Overlap [%]");
}

bool CSpftrFrameDlg::UpdateData(bool save) {
    // && stops at the first refused field, so only one box appears. A frame length already read
    // keeps its new value even if the overlap is refused.
    if (save) return ReadFloatField(m_frameEdit, m_frameLengthMs) && ReadFloatField(m_overlapEdit, m_overlapPercent);
    WriteFloatField(m_frameEdit, m_frameLengthMs);
    WriteFloatField(m_overlapEdit, m_overlapPercent);
    return true;
}

// ---------------------------------------------------------------- VAD

CSpftrSprecDlg::CSpftrSprecDlg(QWidget* parent)
    : QWidget(parent),
      m_energyCheck(Check(this, kEnergyCheckId, "Energy threshold")),
      m_zcrCheck(Check(this, kZcrCheckId, "Zero Crossings Rate threshold")),
      m_energyEdit(Edit(this, kEnergyEditId)),
      m_zcrEdit(Edit(this, kZcrEditId)),
      m_logicCombo(Combo(this, kLogicComboId, kLogic)),
      m_medianCombo(Combo(this, kMedianComboId, {"None", "3", "5", "7", "9", "11"})) {
    setObjectName(QString::number(kTemplateId));
    // Only the ZCR threshold edit is limited to digits, so it takes whole numbers such as 45,
    // while the energy threshold accepts 0.001.
    MakeDigitsOnly(m_zcrEdit);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(m_energyCheck, 0, 0);
    grid->addWidget(m_energyEdit, 0, 1);
    grid->addWidget(m_zcrCheck, 1, 0);
    grid->addWidget(m_zcrEdit, 1, 1);
    grid->addWidget(new QLabel("Thresholds logic", this), 2, 0);
    grid->addWidget(m_logicCombo, 2, 1);
    grid->addWidget(new QLabel("Median Filter", this), 3, 0);
    grid->addWidget(m_medianCombo, 3, 1);
    grid->setRowStretch(4, 1);
    // clicked is emitted for user clicks, not for setChecked, so after UpdateData(false) the
    // enabling must be done by calling these handlers directly.
    connect(m_energyCheck, &QCheckBox::clicked, this, [this](bool) { OnEnergyClicked(); });
    connect(m_zcrCheck, &QCheckBox::clicked, this, [this](bool) { OnZcrClicked(); });
}

bool CSpftrSprecDlg::UpdateData(bool save) {
    if (!save) {
        m_energyCheck->setChecked(m_useEnergy);
        WriteFloatField(m_energyEdit, m_energyThreshold);
        m_zcrCheck->setChecked(m_useZcr);
        WriteFloatField(m_zcrEdit, m_zcrThreshold);
        m_logicCombo->setCurrentIndex(m_logic);
        m_medianCombo->setCurrentIndex(m_medianIndex);
        return true;
    }
    // Both thresholds are read whether or not their boxes are ticked. If either is refused, the
    // boxes and combos keep their old members.
    if (!ReadFloatField(m_energyEdit, m_energyThreshold) || !ReadFloatField(m_zcrEdit, m_zcrThreshold)) return false;
    m_useEnergy = m_energyCheck->isChecked();
    m_useZcr = m_zcrCheck->isChecked();
    m_logic = m_logicCombo->currentIndex();
    m_medianIndex = m_medianCombo->currentIndex();
    return true;
}

void CSpftrSprecDlg::OnEnergyClicked() {
    m_energyEdit->setEnabled(m_energyCheck->isChecked());
    EnableLogic();
}

void CSpftrSprecDlg::OnZcrClicked() {
    m_zcrEdit->setEnabled(m_zcrCheck->isChecked());
    EnableLogic();
}

// The logic combo is enabled only when both thresholds take part; with one or none ticked it is
// disabled.
void CSpftrSprecDlg::EnableLogic() {
    m_logicCombo->setEnabled(m_energyCheck->isChecked() && m_zcrCheck->isChecked());
}

// ---------------------------------------------------------------- Voiced/Unvoiced

CSpftrMainDlg::CSpftrMainDlg(QWidget* parent)
    : QWidget(parent),
      m_zcrCheck(Check(this, kZcrCheckId, "Zero crossings rate")),
      m_energyCheck(Check(this, kEnergyCheckId, "Energy")),
      m_correlationCheck(Check(this, kCorrelationCheckId, "Correlation")),
      m_methodChecks{Check(this, kAutocorrelationCheckId, "Auto-correlation"),
                     Check(this, kCrossCorrelationCheckId, "Cross-correlation"),
                     Check(this, kCepstrumCheckId, "Cepstrum"), Check(this, kAmdfCheckId, "AMDF")},
      m_ratioEdits{Edit(this, kAutocorrelationRatioEditId), Edit(this, kCrossCorrelationRatioEditId),
                   Edit(this, kCepstrumRatioEditId)},
      m_energyEdit(Edit(this, kEnergyEditId)),
      m_zcrEdit(Edit(this, kZcrEditId)),
      m_featureLogicCombo(Combo(this, kFeatureLogicComboId, kLogic)),
      m_methodLogicCombo(Combo(this, kMethodLogicComboId, kLogic)) {
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(m_energyCheck, 0, 0);
    grid->addWidget(m_energyEdit, 0, 1);
    grid->addWidget(m_zcrCheck, 1, 0);
    grid->addWidget(m_zcrEdit, 1, 1);
    grid->addWidget(m_correlationCheck, 2, 0);
    grid->addWidget(new QLabel("Features logic", this), 3, 0);
    grid->addWidget(m_featureLogicCombo, 3, 1);
    grid->addWidget(new QLabel("Ratios", this), 4, 1);
    // The four method boxes go in the order autocorrelation, cross-correlation, cepstrum, AMDF.
    // Only the first three get a ratio edit beside them, under the Ratios label, so AMDF has none.
    for (int m = 0; m < 4; ++m) {
        grid->addWidget(m_methodChecks[m], 5 + m, 0);
        if (m < 3) grid->addWidget(m_ratioEdits[m], 5 + m, 1);
    }
    grid->addWidget(new QLabel("Methods logic", this), 9, 0);
    grid->addWidget(m_methodLogicCombo, 9, 1);
    grid->setRowStretch(10, 1);
    connect(m_zcrCheck, &QCheckBox::clicked, this, [this](bool) { OnZcrClicked(); });
    connect(m_energyCheck, &QCheckBox::clicked, this, [this](bool) { OnEnergyClicked(); });
    connect(m_correlationCheck, &QCheckBox::clicked, this, [this](bool) { OnCorrelationClicked(); });
    for (int m = 0; m < 4; ++m)
        connect(m_methodChecks[m], &QCheckBox::clicked, this, [this, m](bool) { OnMethodClicked(m); });
}

bool CSpftrMainDlg::UpdateData(bool save) {
    // These arrays line up with m_ratioEdits and m_methodChecks by index, so one loop moves each
    // control to or from its own member.
    float* ratios[] = {&m_autocorrelationRatio, &m_crossCorrelationRatio, &m_cepstrumRatio};
    bool* methods[] = {&m_useAutocorrelation, &m_useCrossCorrelation, &m_useCepstrum, &m_useAmdf};
    if (!save) {
        m_energyCheck->setChecked(m_useEnergy);
        WriteFloatField(m_energyEdit, m_energyThreshold);
        m_zcrCheck->setChecked(m_useZcr);
        WriteFloatField(m_zcrEdit, m_zcrThreshold);
        m_correlationCheck->setChecked(m_useCorrelation);
        m_featureLogicCombo->setCurrentIndex(m_featureLogic);
        for (int m = 0; m < 4; ++m) m_methodChecks[m]->setChecked(*methods[m]);
        for (int m = 0; m < 3; ++m) WriteFloatField(m_ratioEdits[m], *ratios[m]);
        m_methodLogicCombo->setCurrentIndex(m_methodLogic);
        return true;
    }
    // As on the VAD page, all number fields are read before any box or combo is stored, and the
    // first refused field ends the save.
    if (!ReadFloatField(m_energyEdit, m_energyThreshold) || !ReadFloatField(m_zcrEdit, m_zcrThreshold)) return false;
    for (int m = 0; m < 3; ++m)
        if (!ReadFloatField(m_ratioEdits[m], *ratios[m])) return false;
    m_useEnergy = m_energyCheck->isChecked();
    m_useZcr = m_zcrCheck->isChecked();
    m_useCorrelation = m_correlationCheck->isChecked();
    m_featureLogic = m_featureLogicCombo->currentIndex();
    for (int m = 0; m < 4; ++m) *methods[m] = m_methodChecks[m]->isChecked();
    m_methodLogic = m_methodLogicCombo->currentIndex();
    return true;
}

void CSpftrMainDlg::EnableFeatureLogic() {
    // Each ticked box adds 1. For example, ZCR and energy ticked with correlation unticked gives
    // 2, which enables the features logic; a single feature leaves it disabled.
    const int ticked = m_zcrCheck->isChecked() + m_energyCheck->isChecked() + m_correlationCheck->isChecked();
    m_featureLogicCombo->setEnabled(ticked >= 2);
}

void CSpftrMainDlg::OnZcrClicked() {
    m_zcrEdit->setEnabled(m_zcrCheck->isChecked());
    EnableFeatureLogic();
}

void CSpftrMainDlg::OnEnergyClicked() {
    m_energyEdit->setEnabled(m_energyCheck->isChecked());
    EnableFeatureLogic();
}

void CSpftrMainDlg::OnCorrelationClicked() {
    const bool on = m_correlationCheck->isChecked();
    // The method boxes change their enabled state before the loop below, because OnMethodClicked
    // reads it. Unticking correlation therefore greys the ratio edits while the method boxes keep
    // their ticks.
    for (QCheckBox* box : m_methodChecks) box->setEnabled(on);
    m_methodLogicCombo->setEnabled(on);
    EnableFeatureLogic();
    // Only indices 0 to 2 have ratio edits. Each call also recounts the ticked methods for the
    // logic combo while correlation is ticked.
    for (int m = 0; m < 3; ++m) OnMethodClicked(m);
}

void CSpftrMainDlg::OnMethodClicked(int method) {
    if (method < 3)
        m_ratioEdits[method]->setEnabled(m_methodChecks[method]->isChecked() && m_methodChecks[method]->isEnabled());
    // With correlation unticked, the method logic stays disabled as OnCorrelationClicked left it.
    // Otherwise it needs two ticked methods, e.g. autocorrelation and AMDF.
    if (m_correlationCheck->isChecked()) {
        int ticked = 0;
        for (QCheckBox* box : m_methodChecks) ticked += box->isChecked();
        m_methodLogicCombo->setEnabled(ticked >= 2);
    }
}

void CSpftrMainDlg::EnableAll() {
    OnZcrClicked();
    OnEnergyClicked();
    OnCorrelationClicked();
    // Index 3 (AMDF) touches no ratio edit and only recounts the ticked methods.
    OnMethodClicked(3);
}

// ---------------------------------------------------------------- Correlation

CSpftrPitchrecDlg::CSpftrPitchrecDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_clipEdit = AddEditRow(form, kCenterClipEditId, "Center clipping - CL [%]");
    // AddEditRow parents these edits to the group box, because the group box is the widget this
    // form is set on.
    auto* group = new QGroupBox("Valid pitch frequencies", this);
    auto* range = new QFormLayout(group);
    m_minEdit = AddEditRow(range, kMinPitchEditId, "min [Hz]");
    m_maxEdit = AddEditRow(range, kMaxPitchEditId, "max [Hz]");
    layout->addWidget(group);
    layout->addStretch(1);
}

bool CSpftrPitchrecDlg::UpdateData(bool save) {
    if (save)
        return ReadFloatField(m_clipEdit, m_centerClipPercent) && ReadFloatField(m_minEdit, m_minPitchHz) &&
               ReadFloatField(m_maxEdit, m_maxPitchHz);
    WriteFloatField(m_clipEdit, m_centerClipPercent);
    WriteFloatField(m_minEdit, m_minPitchHz);
    WriteFloatField(m_maxEdit, m_maxPitchHz);
    return true;
}

// ---------------------------------------------------------------- module

CSpftrDlg::CSpftrDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Speech Features"),
      m_frame(new CSpftrFrameDlg),
      m_vad(new CSpftrSprecDlg),
      m_voicing(new CSpftrMainDlg),
      m_correlation(new CSpftrPitchrecDlg) {}

bool CSpftrDlg::OnInitDialog() {
    m_tab->AddTab(m_frame, "Frame", nullptr);
    m_tab->AddTab(m_vad, "VAD", nullptr);
    m_tab->AddTab(m_voicing, "Voiced/Unvoiced", nullptr);
    m_tab->AddTab(m_correlation, "Correlation", nullptr);
    InitModuleWithFormat("This module extracts basic speech signal properties\tsuch as the pitch period, zero "
                         "crossing rate, etc. These properties are used for making voiced/unvoiced decisions and "
                         "for implementing a VAD (Voice Activity Detector).",
                         "Wavelore_Module_SpeechFeatures.pdf", FormatRequirement{1, 0x8000, 0}, "");
    return true;
}

// Members are set first, then written into each page's controls. The enabling handlers run last
// because they read the boxes just written. The defaults are: 30 ms frames without overlap; VAD
// with AND and no median filter; voicing with OR over the features, AND over all four methods, and
// ratio 0.35.
void CSpftrDlg::ResetParameters() {
    m_frame->m_frameLengthMs = 30;
    m_frame->m_overlapPercent = 0;
    m_vad->m_useEnergy = true;
    m_vad->m_energyThreshold = 0.001f;
    m_vad->m_useZcr = true;
    m_vad->m_zcrThreshold = 45;
    m_vad->m_logic = 0;
    m_vad->m_medianIndex = 0;
    CSpftrMainDlg& v = *m_voicing;
    v.m_useEnergy = true;
    v.m_energyThreshold = 0.03f;
    v.m_useZcr = true;
    v.m_zcrThreshold = 45;
    v.m_useCorrelation = true;
    v.m_featureLogic = 1;
    v.m_useAutocorrelation = v.m_useCrossCorrelation = v.m_useCepstrum = v.m_useAmdf = true;
    v.m_autocorrelationRatio = v.m_crossCorrelationRatio = v.m_cepstrumRatio = 0.35f;
    v.m_methodLogic = 0;
    m_correlation->m_centerClipPercent = 65;
    m_correlation->m_minPitchHz = 50;
    m_correlation->m_maxPitchHz = 400;
    // These writes must come before the handlers below, which read the check boxes rather than the
    // members.
    m_frame->UpdateData(false);
    m_vad->UpdateData(false);
    m_voicing->UpdateData(false);
    m_correlation->UpdateData(false);
    // The controls follow the restored boxes.
    m_vad->OnEnergyClicked();
    m_vad->OnZcrClicked();
    m_voicing->EnableAll();
}

// Only copies members, which hold what the last successful UpdateData(true) read, so every page
// must be saved first, as OnApply does.
SpeechFeatureParams CSpftrDlg::Params() const {
    SpeechFeatureParams p;
    p.frameLengthMs = m_frame->m_frameLengthMs;
    p.overlapPercent = m_frame->m_overlapPercent;
    p.vadUseEnergy = m_vad->m_useEnergy;
    p.vadEnergyThreshold = m_vad->m_energyThreshold;
    p.vadUseZcr = m_vad->m_useZcr;
    p.vadZcrThreshold = m_vad->m_zcrThreshold;
    p.vadLogic = m_vad->m_logic;
    p.medianIndex = m_vad->m_medianIndex;
    const CSpftrMainDlg& v = *m_voicing;
    p.vuUseEnergy = v.m_useEnergy;
    p.vuEnergyThreshold = v.m_energyThreshold;
    p.vuUseZcr = v.m_useZcr;
    p.vuZcrThreshold = v.m_zcrThreshold;
    p.useCorrelation = v.m_useCorrelation;
    p.featureLogic = v.m_featureLogic;
    p.useAutocorrelation = v.m_useAutocorrelation;
    p.autocorrelationRatio = v.m_autocorrelationRatio;
    p.useCrossCorrelation = v.m_useCrossCorrelation;
    p.crossCorrelationRatio = v.m_crossCorrelationRatio;
    p.useCepstrum = v.m_useCepstrum;
    p.cepstrumRatio = v.m_cepstrumRatio;
    p.useAmdf = v.m_useAmdf;
    p.methodLogic = v.m_methodLogic;
    p.centerClipPercent = m_correlation->m_centerClipPercent;
    p.minPitchHz = m_correlation->m_minPitchHz;
    p.maxPitchHz = m_correlation->m_maxPitchHz;
    return p;
}

void CSpftrDlg::OnApply() {
    WaitCursor wait;
    // The first page that refuses stops the rest; that page has already shown its box and focused
    // its field.
    if (!m_vad->UpdateData(true) || !m_correlation->UpdateData(true) || !m_frame->UpdateData(true) ||
        !m_voicing->UpdateData(true))
        return;
    const SpeechFeatureParams params = Params();
    // An empty text means the parameters are accepted; any other text is shown as the refusal.
    const std::string refusal = CheckSpeechFeatureParams(params);
    if (!refusal.empty()) {
        wait.End();
        ShowModuleError(refusal);
        return;
    }
    // The QPointer turns null if the view is destroyed while the computation runs, which the check
    // after the run relies on.
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        wait.End();
        ShowModuleError("Could not allocate memory for the fit signal");
        return;
    }
    SpeechFeatureOutputs out;
    try {
        // The progress box lives only inside the try block, so it is gone before any error box or
        // result window appears, on both the normal and the exception path.
        CProgressDlg progress(window());
        progress.Start("Please wait ");
        out = RunSpeechFeatures(*input, params, &progress);
    } catch (const SpeechFeatureError& e) {
        wait.End();
        ShowModuleError(e.what());
        return;
    }
    if (!view || !m_pMainFrame) return;
    // The report goes to the report box only.
    SetReport(out.report);
    // The results are queued in the order pitch, energy, zero crossings, each with the view as its
    // parent, and are then opened together.
    m_pMainFrame->AddPendingOutput(std::move(out.pitch), view);
    m_pMainFrame->AddPendingOutput(std::move(out.energy), view);
    m_pMainFrame->AddPendingOutput(std::move(out.zeroCrossings), view);
    m_pMainFrame->ShowPendingOutputs();
}
