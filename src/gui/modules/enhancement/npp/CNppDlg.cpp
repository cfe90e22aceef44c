/*
 * Builds the four tab pages of the NPP module (General, VAD, Eta, qk) and runs the noise
 * pre-processor on the selected signal. Each page keeps its settings in public members and moves
 * them to or from its controls with UpdateData: false fills the controls, true reads and checks
 * them. ResetParameters sets the defaults and then pushes them into every page, and OnApply reads
 * the pages back in a fixed order before anything runs. The two slider values are stored as
 * integers from 0 to 1000 and are divided by 1000 only when the run parameters are built.
 */
#include "gui/modules/enhancement/npp/CNppDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/framework/PendingKeyWatcher.h"
#include "gui/views/WavView.h"

namespace {

constexpr int kSliderMax = 1000;
constexpr double kQkLow = 0.001, kQkHigh = 1.0;

// Turns a slider position into the label text, for example 930 becomes "0.930" and 66 becomes
// "0.066".
QString SliderText(int position) { return QString::asprintf("%.3f", position / 1000.0); }

// A slider page body: caption, slider with its end labels and the two
// captions under it, and the value label.
QSlider* AddSliderRow(QGridLayout* grid, int row, const QString& caption, int sliderId, QLabel*& value,
                      int valueId, QWidget* parent) {
    // Uses three grid rows from row: the caption and value label, then the slider between its "0"
    // and "1" labels, then the captions. This is why the Eta page stretches row 3 and the qk page
    // puts its next form at row 4.
    grid->addWidget(new QLabel(caption, parent), row, 0);
    value = new QLabel(parent);
    value->setObjectName(QString::number(valueId));
    grid->addWidget(value, row, 2);
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::number(sliderId));
    grid->addWidget(new QLabel("0", parent), row + 1, 0);
    grid->addWidget(slider, row + 1, 1);
    grid->addWidget(new QLabel("1", parent), row + 1, 2);
    // The two captions at either end of one row, apart however narrow the page.
    auto* captions = new QHBoxLayout;
    captions->addWidget(new QLabel("More of current frame", parent));
    captions->addStretch(1);
    captions->addWidget(new QLabel("More of history frames", parent));
    grid->addLayout(captions, row + 2, 0, 1, 3);
    return slider;
}

// A number of the qk page within 0.001 .. 1; otherwise a box and false.
bool ReadQkField(QLineEdit* edit, double& value) {
    double v = 0;
    // Both limits are inclusive, so 0.001 and 1 are accepted and 0.0009 is refused. The member is
    // only written once the value passes.
    if (!ReadDoubleField(edit, v)) return false;
    if (v < kQkLow || v > kQkHigh) {
        Notify("Please enter a number between 0.001 and 1.", BoxIcon::Warning, "Wavelore");
        edit->setFocus();
        return false;
    }
    value = v;
    return true;
}

// Shows the progress window at the first percentage of the run.
class NppProgress : public ProgressSink {
public:
    explicit NppProgress(CProgressDlg& dialog) : m_dialog(dialog) {}
    void SetPercent(int percent) override {
        // The progress window opens lazily, on the first reported percentage, so a run that never
        // reports shows no window. The sink holds a reference to the dialog, so the dialog must
        // outlive it, as it does in OnApply.
        if (!m_started) {
            m_dialog.Start("NPP Module Progress:");
            m_started = true;
        }
        m_dialog.SetPercent(percent);
    }

private:
    CProgressDlg& m_dialog;
    bool m_started = false;
};

}  // namespace

// ---------------------------------------------------------------- General

CNppMainDlg::CNppMainDlg(QWidget* parent)
    : QWidget(parent),
      m_cleanCombo(new QComboBox(this)),
      m_2400(new QRadioButton("2400 Kbps", this)),
      m_1200(new QRadioButton("1200 Kbps", this)),
      m_windowCombo(new QComboBox(this)) {
    setObjectName(QString::number(kTemplateId));
    m_cleanCombo->setObjectName(QString::number(kCleanSignalComboId));
    m_2400->setObjectName(QString::number(k2400RadioId));
    m_1200->setObjectName(QString::number(k1200RadioId));
    m_windowCombo->setObjectName(QString::number(kWindowComboId));
    m_windowCombo->addItems({"Tukey", "Bartlett", "Rectangular"});
    // The clean-signal helper works through the combo and is parented to the page like the other
    // controls.
    m_cleanSignal = new CExtraWavCtrl(m_cleanCombo, false);
    m_cleanSignal->setParent(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(m_2400, 0, 0);
    grid->addWidget(m_1200, 0, 1);
    grid->addWidget(new QLabel("Window type", this), 1, 0);
    grid->addWidget(m_windowCombo, 1, 1);
    grid->addWidget(new QLabel("Original (clean) signal", this), 2, 0, 1, 2);
    grid->addWidget(m_cleanCombo, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
}

CNppMainDlg::~CNppMainDlg() = default;

bool CNppMainDlg::UpdateData(bool save) {
    if (save) {
        // If neither radio is checked the rate becomes -1, and a combo with no current item gives
        // -1. Either one makes the save fail without a message box, so OnApply then stops
        // silently.
        m_rate = m_2400->isChecked() ? 0 : (m_1200->isChecked() ? 1 : -1);
        m_window = m_windowCombo->currentIndex();
        return m_rate >= 0 && m_window >= 0;
    }
    // Any rate other than 0 or 1 leaves the radios as they were.
    if (m_rate == 1) m_1200->setChecked(true);
    else if (m_rate == 0) m_2400->setChecked(true);
    m_windowCombo->setCurrentIndex(m_window);
    return true;
}

// ---------------------------------------------------------------- VAD

CNppVADDlg::CNppVADDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_gammaEdit = AddEditRow(form, kGammaEditId, "Mean gamma threshold");
    m_gammaMaxEdit = AddEditRow(form, kGammaMaxEditId, "Mean gamma max threshold");
}

bool CNppVADDlg::UpdateData(bool save) {
    if (!save) {
        WriteDoubleField(m_gammaEdit, m_gammaThreshold);
        WriteDoubleField(m_gammaMaxEdit, m_gammaMaxThreshold);
        return true;
    }
    double gamma = 0, gammaMax = 0;
    // The max field is read first, so it gets the first error if both are bad. The values go into
    // locals, so neither member changes unless both parse. No range is checked.
    if (!ReadDoubleField(m_gammaMaxEdit, gammaMax) || !ReadDoubleField(m_gammaEdit, gamma)) return false;
    m_gammaThreshold = gamma;
    m_gammaMaxThreshold = gammaMax;
    return true;
}

// ---------------------------------------------------------------- Eta

CNppEtaDlg::CNppEtaDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    m_slider = AddSliderRow(grid, 0, "Alpha Eta:", kSliderId, m_valueLabel, kValueLabelId, this);
    grid->setRowStretch(3, 1);
    connect(m_slider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
}

bool CNppEtaDlg::UpdateData(bool save) {
    if (save) {
        m_alphaEta = m_slider->value();
        m_alphaEtaText = m_valueLabel->text();
        return true;
    }
    // Blocks valueChanged while the slider is set, so that loading does not re-enter OnHScroll and
    // overwrite the label with text rebuilt from the slider.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(m_alphaEta);
    m_valueLabel->setText(m_alphaEtaText);
    return true;
}

void CNppEtaDlg::OnHScroll() {
    // Saving picks up the new slider position, the text is then rebuilt from it, and loading
    // writes that text to the label. The stored text is always the label's text, not a value
    // recomputed on save.
    UpdateData(true);
    m_alphaEtaText = SliderText(m_alphaEta);
    UpdateData(false);
}

// ---------------------------------------------------------------- qk

CNppQKDlg::CNppQKDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    auto* form = new QFormLayout;
    m_gammaQEdit = new QLineEdit(this);
    m_gammaQEdit->setObjectName(QString::number(kGammaQEditId));
    form->addRow("Gamma q threshold", m_gammaQEdit);
    grid->addLayout(form, 0, 0, 1, 3);
    m_slider = AddSliderRow(grid, 1, "Alpha q:", kSliderId, m_valueLabel, kValueLabelId, this);
    auto* lower = new QFormLayout;
    m_maxQkEdit = new QLineEdit(this);
    m_maxQkEdit->setObjectName(QString::number(kMaxQkEditId));
    m_minQkEdit = new QLineEdit(this);
    m_minQkEdit->setObjectName(QString::number(kMinQkEditId));
    m_estimatorCombo = new QComboBox(this);
    m_estimatorCombo->setObjectName(QString::number(kEstimatorComboId));
    m_estimatorCombo->addItems({"MM-LSA", "OM-LSA MCRA"});
    lower->addRow("max qk", m_maxQkEdit);
    lower->addRow("min qk", m_minQkEdit);
    lower->addRow("Estimator", m_estimatorCombo);
    grid->addLayout(lower, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    connect(m_slider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
}

bool CNppQKDlg::UpdateData(bool save) {
    if (!save) {
        // Same blocking as the Eta page, so setValue does not re-enter OnHScroll.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(m_alphaQ);
        m_valueLabel->setText(m_alphaQText);
        WriteDoubleField(m_gammaQEdit, m_gammaQThreshold);
        WriteDoubleField(m_maxQkEdit, m_maxQk);
        WriteDoubleField(m_minQkEdit, m_minQk);
        m_estimatorCombo->setCurrentIndex(m_estimator);
        return true;
    }
    double gammaQ = 0, maxQk = 0, minQk = 0;
    // Reads max qk, then min qk, then gamma q, and stops at the first bad one. The members change
    // only after all three pass.
    if (!ReadQkField(m_maxQkEdit, maxQk) || !ReadQkField(m_minQkEdit, minQk) ||
        !ReadDoubleField(m_gammaQEdit, gammaQ))
        return false;
    m_maxQk = maxQk;
    m_minQk = minQk;
    m_gammaQThreshold = gammaQ;
    m_alphaQ = m_slider->value();
    m_alphaQText = m_valueLabel->text();
    m_estimator = m_estimatorCombo->currentIndex();
    // If the estimator combo has no selection the save fails, but the other values have already
    // been stored by then.
    return m_estimator >= 0;
}

void CNppQKDlg::OnHScroll() {
    // Only the slider and its label change here: an edit being typed is not read.
    m_alphaQ = m_slider->value();
    m_alphaQText = SliderText(m_alphaQ);
    m_valueLabel->setText(m_alphaQText);
}

// ---------------------------------------------------------------- module

CNppDlg::CNppDlg()
    : CModuleDialog(kTemplateId, kCommandId, "MELPe-NPP"),
      m_main(new CNppMainDlg),
      m_vad(new CNppVADDlg),
      m_eta(new CNppEtaDlg),
      m_qk(new CNppQKDlg) {}

bool CNppDlg::OnInitDialog() {
    m_tab->AddTab(m_main, "General", nullptr);
    m_tab->AddTab(m_vad, "VAD", nullptr);
    m_tab->AddTab(m_eta, "Eta", nullptr);
    m_tab->AddTab(m_qk, "qk", nullptr);
    InitModuleWithFormat(
        "NPP (Noise Pre-Processing) - A noise reduction preprocessing technique developed in conjunction with the "
        "MELP speech coder. The algorithm is based on short time spectral amplitude estimation, soft decision gain "
        "modification, tracking of the a priori probability of speech absence, and Minimum Statistics noise power "
        "estimation.",
        "Wavelore_Module_MELPe-NPP.pdf", FormatRequirement{1, 0x8000, 8000}, "");
    return true;
}

void CNppDlg::ResetParameters() {
    // The combo is cleared first so that FillCombo starts from an empty list.
    m_main->CleanSignalCombo()->clear();
    m_main->CleanSignal()->FillCombo();
    m_main->m_rate = 0;
    m_main->m_window = 0;
    m_vad->m_gammaThreshold = 1.41;
    m_vad->m_gammaMaxThreshold = 35.35;
    m_main->m_showVad = m_main->m_showSpectra = m_main->m_showQk = m_main->m_showPesq =
        m_main->m_showCoefficients = 1;
    // The ranges are set before UpdateData(false). Otherwise setValue(930) would be clamped by
    // QSlider's default maximum of 99.
    m_eta->Slider()->setRange(0, kSliderMax);
    m_eta->m_alphaEta = 930;
    m_qk->Slider()->setRange(0, kSliderMax);
    m_qk->m_alphaQ = 66;
    m_qk->m_gammaQThreshold = 0.58;
    m_qk->m_estimator = 0;
    m_qk->m_maxQk = 0.999;
    m_qk->m_minQk = 0.001;
    // The label texts come from the default positions: "0.930" for Eta and "0.066" for qk.
    m_eta->m_alphaEtaText = SliderText(m_eta->m_alphaEta);
    m_qk->m_alphaQText = SliderText(m_qk->m_alphaQ);
    m_main->UpdateData(false);
    m_vad->UpdateData(false);
    m_eta->UpdateData(false);
    m_qk->UpdateData(false);
}

void CNppDlg::OnApply() {
    WaitCursor wait;
    // The pages are read in order and the first failure stops Apply, so any earlier pages keep the
    // values they just saved.
    if (!m_main->UpdateData(true) || !m_vad->UpdateData(true) || !m_eta->UpdateData(true) ||
        !m_qk->UpdateData(true))
        return;
    // The comparison is strict and written as a negation, so equal limits such as 0.5 and 0.5 are
    // refused, and so is a NaN.
    if (!(m_qk->m_maxQk > m_qk->m_minQk)) {
        // The wait cursor is ended before each message box in this method.
        wait.End();
        Notify(kNppQkOrder, BoxIcon::Warning, "Wavelore");
        return;
    }
    // A QPointer becomes null if the view is destroyed, and it is checked again after the run.
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    // The clean reference is optional: none while the list shows no choice.
    const QComboBox* combo = m_main->CleanSignalCombo();
    const bool chosen = combo->count() > 0 && combo->itemText(0) != CExtraWavCtrl::kMakeChoice;
    std::unique_ptr<Wav> reference = chosen ? m_main->CleanSignal()->GetSelectedWav(this) : nullptr;
    // If a reference was chosen but could not be loaded, Apply stops without running.
    if (chosen && !reference) return;

    NppRunParams params;
    // A rate of 1 means 1200 and anything else means 2400. Slider positions are scaled back, so
    // 930 gives an alpha eta of 0.93 and 66 gives an alpha q of 0.066.
    params.settings.rate = m_main->m_rate == 1 ? 1200 : 2400;
    params.settings.window = m_main->m_window;
    params.settings.estimator = m_qk->m_estimator == 0 ? NppEstimator::MmLsa : NppEstimator::OmLsaMcra;
    params.settings.gammaThreshold = m_vad->m_gammaThreshold;
    params.settings.gammaMaxThreshold = m_vad->m_gammaMaxThreshold;
    params.settings.alphaEta = m_eta->m_alphaEta / 1000.0;
    params.settings.gammaQThreshold = m_qk->m_gammaQThreshold;
    params.settings.qMax = m_qk->m_maxQk;
    params.settings.qMin = m_qk->m_minQk;
    params.settings.alphaQ = m_qk->m_alphaQ / 1000.0;
    params.showVad = m_main->m_showVad;
    params.showSpectra = m_main->m_showSpectra;
    params.showQk = m_main->m_showQk;
    params.showPesq = m_main->m_showPesq;
    params.showCoefficients = m_main->m_showCoefficients;

    PendingKeyWatcher watcher;
    // A probe set through SetKeyProbe takes priority. Otherwise the lambda captures the local
    // watcher by reference, and the watcher lives until the end of this method, beyond the run.
    NppKeyProbe probe = m_keyProbe ? m_keyProbe : NppKeyProbe([&watcher] { return watcher.Probe(); });
    NppOutputs out;
    NppOutcome outcome;
    {
        // The inner scope closes the progress window before results or message boxes appear. The
        // sink is declared after the dialog, so it is destroyed first.
        CProgressDlg progressDialog(window());
        NppProgress progress(progressDialog);
        outcome = RunNpp(*input, std::move(reference), params, &progress, probe, out);
    }
    // The input copy is freed before the outputs are handed over.
    input.reset();
    if (outcome == NppOutcome::Failed) {
        wait.End();
        // A qk-order error from the run is shown as the same warning the pre-check shows. Any
        // other error goes through the module error display.
        if (out.error == kNppQkOrder) Notify(out.error, BoxIcon::Warning, "Wavelore");
        else ShowModuleError(out.error);
        return;
    }
    // A stopped run, or a view or main frame that has gone away, adds nothing.
    if (outcome == NppOutcome::Stopped || !view || !m_pMainFrame) return;
    SetReport(out.report);
    // Both the cleaned signal and the voice-activity signal are attached to the source view, then
    // shown together.
    m_pMainFrame->AddPendingOutput(std::move(out.cleaned), view);
    m_pMainFrame->AddPendingOutput(std::move(out.vad), view);
    m_pMainFrame->ShowPendingOutputs();
}
