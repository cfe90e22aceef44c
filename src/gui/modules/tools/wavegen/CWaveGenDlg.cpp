/*
 * Builds the Wave Generator's four tab pages and the module dialog that turns their fields into a
 * new generated signal. Each page copies between its widgets and its public members:
 * UpdateData(false) fills the widgets, and UpdateData(true) validates the widgets and stores them.
 * Each page's Shown signal makes the dialog re-evaluate the Apply button. OnApply reads every
 * page, fills WaveGenParams, calls GenerateWave and opens the result as a document. On the
 * Interactive tab it also enters a mode in which list edits and input-window clicks add, move or
 * remove sines in m_sum, and ShowSum rewrites the signal from them. LeaveInteractiveMode ends that
 * mode.
 */
#include "gui/modules/tools/wavegen/CWaveGenDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "core/signal/WavLimits.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/RegisteredMessages.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/PageFields.h"
#include "gui/modules/tools/wavegen/CMFWMainDlg.h"
#include "gui/views/WavView.h"

namespace {

// Turns a control id into its decimal text, used as the control's object name; for example 1291
// becomes "1291".
QString Id(int id) { return QString::number(id); }

// Adds a labelled edit row through AddEditRow, tagged with the id, and returns the row's line edit
// so the page can keep it.
QLineEdit* Edit(QFormLayout* form, int id, const QString& label) { return AddEditRow(form, id, label); }

// Creates a radio button owned by parent and tagged with the id. The caller must still put it in a
// layout and a button group, and the group is what makes the radios exclusive.
QRadioButton* Radio(QWidget* parent, int id, const QString& text) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(Id(id));
    return r;
}

// Creates a combo box tagged with the id and fills it. Adding items to the empty box makes the
// first item the current one until UpdateData selects another.
QComboBox* DropDown(QWidget* parent, int id, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(Id(id));
    c->addItems(items);
    return c;
}

// The boxes of the format texts: an OK button and the program's name.
void FormatBox(const char* text) { Notify(text, BoxIcon::Warning, "Wavelore"); }

}  // namespace

// ---------------------------------------------------------------- pages

CWaveGenPage::CWaveGenPage(int templateId, QWidget* parent) : QWidget(parent) { setObjectName(Id(templateId)); }

// The base handler runs first, then Shown is emitted, so the dialog's UpdateApplyState runs each
// time the tab control makes this page visible.
void CWaveGenPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit Shown();
}

// Three edit rows come first, then the four waveform radios. A radio's group id is its array
// index, and its control id is kSinusoidRadioId plus that index; for example Square is index 2
// with id 1306 + 2 = 1308.
CWaveGenPeriodDlg::CWaveGenPeriodDlg(QWidget* parent) : CWaveGenPage(kTemplateId, parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_frequencyEdit = Edit(form, kFrequencyEditId, "Frequency [Hz]");
    m_phaseEdit = Edit(form, kPhaseEditId, "Initial phase (*PI)");
    m_amplitudeEdit = Edit(form, kAmplitudeEditId, "Amplitude");
    auto* group = new QButtonGroup(this);
    // The array order is the contract: index i is the radio's position, its group id and the value
    // stored in m_waveform.
    const char* names[] = {"Sinusoid", "Triangle", "Square", "Saw tooth"};
    for (int i = 0; i < 4; ++i) {
        m_radios[i] = Radio(this, kSinusoidRadioId + i, names[i]);
        group->addButton(m_radios[i], i);
        form->addRow(m_radios[i]);
    }
}

// With save false, the members are copied into the widgets and the call always succeeds. With save
// true, all three edits are parsed into locals and committed only if every parse succeeds, so a
// failed read leaves the members unchanged.
bool CWaveGenPeriodDlg::UpdateData(bool save) {
    if (!save) {
        WriteDoubleField(m_frequencyEdit, m_frequency);
        WriteDoubleField(m_phaseEdit, m_phase);
        WriteDoubleField(m_amplitudeEdit, m_amplitude);
        // The clamp keeps a stray m_waveform from indexing past the four radios; 7 checks Saw
        // tooth, -1 checks Sinusoid.
        m_radios[std::clamp(m_waveform, 0, 3)]->setChecked(true);
        return true;
    }
    double frequency = 0, phase = 0, amplitude = 0;
    // Short-circuit: parsing stops at the first edit that fails, and false is returned before
    // anything is stored.
    if (!ReadDoubleField(m_frequencyEdit, frequency) || !ReadDoubleField(m_phaseEdit, phase) ||
        !ReadDoubleField(m_amplitudeEdit, amplitude))
        return false;
    m_frequency = frequency;
    m_phase = phase;
    m_amplitude = amplitude;
    // If no radio is checked, m_waveform keeps its previous value.
    for (int i = 0; i < 4; ++i)
        if (m_radios[i]->isChecked()) m_waveform = i;
    return true;
}

// Rows run Gaussian radio, mean, deviation, Uniform radio, min, max, so each kind sits above the
// edits it uses. The group ids are the NoiseKind values.
WaveGenNoiseDlg::WaveGenNoiseDlg(QWidget* parent) : CWaveGenPage(kTemplateId, parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_gaussian = Radio(this, kGaussianRadioId, "Gaussian");
    m_uniform = Radio(this, kUniformRadioId, "Uniform");
    auto* group = new QButtonGroup(this);
    group->addButton(m_gaussian, NoiseKindGaussian);
    group->addButton(m_uniform, NoiseKindUniform);
    form->addRow(m_gaussian);
    m_meanEdit = Edit(form, kMeanEditId, "Mean");
    m_stdDevEdit = Edit(form, kStdDevEditId, "Standard Deviation");
    form->addRow(m_uniform);
    m_minEdit = Edit(form, kMinEditId, "Min. Amplitude");
    m_maxEdit = Edit(form, kMaxEditId, "Max. Amplitude");
    // Only clicked is connected, and setChecked called from code emits no clicked. For that reason
    // UpdateData and showEvent call EnableKindFields themselves.
    connect(m_gaussian, &QRadioButton::clicked, this, &WaveGenNoiseDlg::EnableKindFields);
    connect(m_uniform, &QRadioButton::clicked, this, &WaveGenNoiseDlg::EnableKindFields);
}

// Same pattern as the Periodic page. Loading also refreshes which edits are enabled. Saving
// commits all four values only if every edit parses.
bool WaveGenNoiseDlg::UpdateData(bool save) {
    if (!save) {
        (m_kind == NoiseKindUniform ? m_uniform : m_gaussian)->setChecked(true);
        WriteDoubleField(m_meanEdit, m_mean);
        WriteDoubleField(m_stdDevEdit, m_stdDev);
        WriteIntField(m_minEdit, m_min);
        WriteIntField(m_maxEdit, m_max);
        // This is needed because the setChecked above fires no clicked signal to update the
        // enabled state.
        EnableKindFields();
        return true;
    }
    double mean = 0, stdDev = 0;
    int64_t lo = 0, hi = 0;
    // All four edits are parsed, even the disabled ones of the other kind, so an unparsable value
    // there still blocks saving.
    if (!ReadDoubleField(m_meanEdit, mean) || !ReadDoubleField(m_stdDevEdit, stdDev) || !ReadIntField(m_minEdit, lo) ||
        !ReadIntField(m_maxEdit, hi))
        return false;
    // Uniform unchecked, including neither radio checked, counts as Gaussian; this matches
    // EnableKindFields.
    m_kind = m_uniform->isChecked() ? NoiseKindUniform : NoiseKindGaussian;
    m_mean = mean;
    m_stdDev = stdDev;
    m_min = lo;
    m_max = hi;
    return true;
}

void WaveGenNoiseDlg::EnableKindFields() {
    // Gaussian is simply "uniform not checked", so the Gaussian fields are enabled even when no
    // radio is checked.
    const bool gaussian = !m_uniform->isChecked();
    m_meanEdit->setEnabled(gaussian);
    m_stdDevEdit->setEnabled(gaussian);
    m_minEdit->setEnabled(!gaussian);
    m_maxEdit->setEnabled(!gaussian);
}

// Enabling is refreshed before Shown is emitted, so the page is consistent whenever it appears.
void WaveGenNoiseDlg::showEvent(QShowEvent* event) {
    EnableKindFields();
    CWaveGenPage::showEvent(event);
}

// The combos hold the literal texts that are stored in m_bits and m_channels. OnApply and
// LeaveInteractiveMode later map these texts through BitsFromText and ChannelsFromText.
CWaveGenSettingsDlg::CWaveGenSettingsDlg(QWidget* parent) : CWaveGenPage(kTemplateId, parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_durationEdit = Edit(form, kDurationEditId, "Duration [sec]");
    m_bitsCombo = DropDown(this, kBitsComboId, {"8", "16"});
    form->addRow("Bits per Channel", m_bitsCombo);
    m_rateEdit = Edit(form, kRateEditId, "Sample Rate [Hz]");
    m_channelsCombo = DropDown(this, kChannelsComboId, {"Mono", "Stereo"});
    form->addRow("Num of Channels", m_channelsCombo);
    m_dcShiftEdit = Edit(form, kDcShiftEditId, "DC Shift");
}

// On save, the checks run in the order duration, rate, DC shift, and false is returned at the
// first failure. The members are assigned only after every check passes.
bool CWaveGenSettingsDlg::UpdateData(bool save) {
    if (!save) {
        WriteDoubleField(m_durationEdit, m_duration);
        // setCurrentText changes the selection only when the text matches an item, such as "16".
        // Any other text leaves the combo as it was.
        m_bitsCombo->setCurrentText(m_bits);
        WriteIntField(m_rateEdit, m_sampleRate);
        m_channelsCombo->setCurrentText(m_channels);
        WriteIntField(m_dcShiftEdit, m_dcShift);
        return true;
    }
    double duration = 0;
    int64_t rate = 0, shift = 0;
    if (!ReadDoubleField(m_durationEdit, duration)) return false;
    // The bounds are inclusive: 0 and 30 pass. A value such as 30.5 shows the error and puts the
    // focus back on the duration edit.
    if (duration < 0 || duration > kMaxDuration) {
        ShowModuleError("Please enter a number between 0 and 30.");
        m_durationEdit->setFocus();
        return false;
    }
    // Only a rate the WAV reader accepts: the signal is to open again once saved.
    if (!ReadIntField(m_rateEdit, rate) || !CheckIntRange(m_rateEdit, rate, kMinWavSampleRate, kMaxWavSampleRate))
        return false;
    // The DC shift must only parse as an integer; this step checks no range.
    if (!ReadIntField(m_dcShiftEdit, shift)) return false;
    m_duration = duration;
    // The visible text is stored, not the index, so the stored text is always one of the combo's
    // items.
    m_bits = m_bitsCombo->currentText();
    m_sampleRate = rate;
    m_channels = m_channelsCombo->currentText();
    m_dcShift = shift;
    return true;
}

// The dialog disables these edits when interactive mode starts and enables them when it ends,
// because m_sum was built with the rate and DC shift in force at that Apply.
void CWaveGenSettingsDlg::EnableRateAndShift(bool enable) {
    m_rateEdit->setEnabled(enable);
    m_dcShiftEdit->setEnabled(enable);
}

// ---------------------------------------------------------------- the module dialog

CWaveGenDlg::CWaveGenDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Wave Generator"),
      m_periodic(new CWaveGenPeriodDlg),
      m_random(new WaveGenNoiseDlg),
      m_interactivePage(new CMFWMainDlg),
      m_general(new CWaveGenSettingsDlg),
      m_seedSource(WaveGenSeedNow) {}

CWaveGenDlg::~CWaveGenDlg() {
    // A dialog that goes without being cancelled leaves the signal as it is
    // and its input window to the view.
    m_interactive = false;
}

// The order of the AddTab calls fixes the indices that GetCurSel returns, and those indices are
// compared with WaveGenInteractive and WaveGenGeneral elsewhere.
bool CWaveGenDlg::OnInitDialog() {
    m_tab->AddTab(m_periodic, "Periodic", "Periodical waves");
    m_tab->AddTab(m_random, "Random", "Random wave");
    m_tab->AddTab(m_interactivePage, "Interactive", "Sine waves superposition generator");
    m_tab->AddTab(m_general, "General", "General");
    // Every page's Shown signal re-evaluates Apply, so the button follows tab changes.
    for (CWaveGenPage* page : {static_cast<CWaveGenPage*>(m_periodic), static_cast<CWaveGenPage*>(m_random),
                               static_cast<CWaveGenPage*>(m_interactivePage), static_cast<CWaveGenPage*>(m_general)})
        connect(page, &CWaveGenPage::Shown, this, &CWaveGenDlg::UpdateApplyState);
    // The page is hidden while the tab control switches pages; the mode ends
    // once that is over.
    connect(m_interactivePage, &CMFWMainDlg::Hidden, this,
            [this] { LeaveInteractiveMode(Leave::Normal, false); }, Qt::QueuedConnection);
    // A list edit is mirrored twice: into m_sum through AddSine, and as a point in the input
    // window. SineEntry is ordered amplitude, frequency, phase, while the view takes frequency
    // first.
    connect(m_interactivePage, &CMFWMainDlg::EntryAdded, this, [this](SineEntryChange c) {
        if (!ModeAlive()) return;
        AddSine({c.amplitude, c.frequency, c.phase});
        if (m_pInteractiveView) m_pInteractiveView->AddInputPoint(c.frequency, c.amplitude);
    });
    // Replacing needs the old values, both to find the sine to swap in m_sum and to find the point
    // to move in the window.
    connect(m_interactivePage, &CMFWMainDlg::EntryUpdated, this, [this](SineEntryChange c) {
        if (!ModeAlive()) return;
        ReplaceSine({c.amplitude, c.frequency, c.phase}, {c.oldAmplitude, c.oldFrequency, c.oldPhase});
        if (m_pInteractiveView) m_pInteractiveView->MoveInputPoint(c.frequency, c.amplitude, c.oldFrequency, c.oldAmplitude);
    });
    // Deleting a row removes the matching sine and the matching window point, unless the mode or
    // its view has gone.
    connect(m_interactivePage, &CMFWMainDlg::EntryDeleted, this, [this](SineEntryChange c) {
        if (!ModeAlive()) return;
        RemoveSine({c.amplitude, c.frequency, c.phase});
        if (m_pInteractiveView) m_pInteractiveView->RemoveInputPoint(c.frequency, c.amplitude);
    });
    InitModuleWithFormat("This module enables synthetic signal generation. Periodic and random signals are "
                         "supported, as well as an interactive frequency-domain signal generation.",
                         "Wavelore_Tool_WaveGenerator.pdf", FormatRequirement{0, 0, 0}, "");
    return true;
}

// The defaults are set into the page members first, because UpdateData(false) reads those members
// to fill the widgets. The values equal the members' initialisers.
void CWaveGenDlg::ResetParameters() {
    m_periodic->m_frequency = 1000;
    m_periodic->m_phase = 0;
    m_periodic->m_amplitude = 20000;
    m_periodic->m_waveform = WaveSinusoid;
    m_random->m_kind = NoiseKindGaussian;
    m_random->m_mean = 0;
    m_random->m_stdDev = 5000;
    m_random->m_min = -20000;
    m_random->m_max = 20000;
    m_general->m_duration = 5;
    m_general->m_bits = "16";
    m_general->m_sampleRate = 8000;
    m_general->m_channels = "Mono";
    m_general->m_dcShift = 0;
    // This restores the list's amplitude ceiling, which OnApply passes to the list and the input
    // window.
    m_listMaxAmplitude = kListMaxAmplitude;
    m_periodic->UpdateData(false);
    m_random->UpdateData(false);
    m_general->UpdateData(false);
    UpdateApplyState();
}

bool CWaveGenDlg::ReadPages() {
    // The pages are read in the order Random, Periodic, General, and && stops at the first page
    // that refuses, so later pages stay unread.
    return m_random->UpdateData(true) && m_periodic->UpdateData(true) && m_general->UpdateData(true);
}

// In interactive mode, Apply is enabled only on the Interactive tab, where it ends the mode and
// generates again. Otherwise it is enabled on every tab except General.
void CWaveGenDlg::UpdateApplyState() {
    const int tab = m_tab->GetCurSel();
    m_applyButton->setEnabled(m_interactive ? tab == WaveGenInteractive : tab != WaveGenGeneral);
}

// The generator needs no input signal, so a selection only re-evaluates Apply and the Wav argument
// is ignored.
void CWaveGenDlg::OnSignalSelected(Wav*) { UpdateApplyState(); }

// The call is forced, so invalid page fields cannot keep the mode on when the dialog is
// deactivated.
void CWaveGenDlg::OnDeactivate() { LeaveInteractiveMode(Leave::Normal, true); }

// The mode ends before the base class cancels, while the pages and the view are still in place.
void CWaveGenDlg::OnCancel() {
    LeaveInteractiveMode(Leave::Normal, true);
    CModuleDialog::OnCancel();
}

WavView* CWaveGenDlg::InteractiveView() const { return m_pInteractiveView; }

// Both tests are needed: m_interactive can still be true after the QPointer to the view became
// null, or after the view switched to another signal.
bool CWaveGenDlg::ModeAlive() const { return m_interactive && InteractiveWav(); }

Wav* CWaveGenDlg::InteractiveWav() const {
    // The view owns the signal: without the view there is no signal.
    return m_pInteractiveView && m_pInteractiveView->GetWav() == m_pInteractiveWav ? m_pInteractiveWav : nullptr;
}

// In order, this ends interactive mode (without forcing, so invalid fields keep the mode on and
// abort), reads the pages and skips General. It then maps texts to channels and bits, copies the
// page members into WaveGenParams, generates, opens the result and, on Interactive, starts the
// mode.
void CWaveGenDlg::OnApply() {
    // The busy cursor lasts until return, and each message box first calls wait.End() so the box
    // is not shown under it.
    WaitCursor wait;
    if (m_interactive && !LeaveInteractiveMode(Leave::Normal, false)) return;
    if (!ReadPages()) return;
    const int tab = m_tab->GetCurSel();
    // General holds only shared settings; Apply there stops after the pages have been read.
    if (tab == WaveGenGeneral) return;
    WaveGenParams p;
    p.tab = tab;
    p.channels = ChannelsFromText(m_general->m_channels.toStdString());
    p.bits = BitsFromText(m_general->m_bits.toStdString());
    // A zero from either mapping means the combo text was not recognised.
    if (p.channels == 0) {
        wait.End();
        FormatBox("Only Mono or Stereo supported");
        return;
    }
    if (p.bits == 0) {
        wait.End();
        FormatBox("Invalid sample lenght");
        return;
    }
    p.frequency = m_periodic->m_frequency;
    p.phase = m_periodic->m_phase;
    p.amplitude = m_periodic->m_amplitude;
    p.waveform = m_periodic->m_waveform;
    p.noiseKind = m_random->m_kind;
    p.mean = m_random->m_mean;
    p.stdDev = m_random->m_stdDev;
    p.minAmplitude = m_random->m_min;
    p.maxAmplitude = m_random->m_max;
    p.duration = m_general->m_duration;
    p.sampleRate = m_general->m_sampleRate;
    p.dcShift = m_general->m_dcShift;
    p.listMaxAmplitude = m_listMaxAmplitude;
    // Only the Random tab draws a seed. It comes from the source set through SetSeedSource or, if
    // that function is empty, from WaveGenSeedNow.
    if (tab == WaveGenRandom) p.seed = m_seedSource ? m_seedSource() : WaveGenSeedNow();

    WaveGenOutput out;
    const std::string error = GenerateWave(p, out);
    if (!error.empty()) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    SineSum sum;
    // The sum is sized for the signal's frames before any document opens, so an allocation failure
    // leaves no new document behind.
    if (tab == WaveGenInteractive && !sum.Reset(out.wav->m_frames, p.sampleRate, p.dcShift)) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    m_reportText = out.report;
    SetReport(m_reportText);

    CWaveloreApp* app = CWaveloreApp::Instance();
    // OpenGeneratedSignal receives the released signal. Without an app instance nothing takes it,
    // so it is deleted here.
    Wav* wav = out.wav.release();
    WavDoc* doc = app ? app->OpenGeneratedSignal(wav) : nullptr;
    if (!app) delete wav;
    // With no document, source frame or view there is nothing to zoom or attach to, and Apply ends
    // after the report.
    WavView* view = doc && doc->SourceFrame() ? doc->SourceFrame()->View() : nullptr;
    if (!view) return;

    if (tab == WaveGenInteractive) {
        // This is the Nyquist limit; for example a rate of 8000 Hz caps both the list and the
        // input window at 4000 Hz.
        const int maxFrequency = static_cast<int>(p.sampleRate / 2);
        m_interactivePage->DeleteAllRows();
        m_interactivePage->List()->SetLimits(m_listMaxAmplitude, maxFrequency);
        m_general->EnableRateAndShift(false);
        m_interactivePage->EnableEntryButtons(true);
        // The view and its signal are recorded as a pair, so InteractiveWav can later tell whether
        // the view still shows this signal.
        m_sum = std::move(sum);
        m_pInteractiveView = view;
        m_pInteractiveWav = view->GetWav();
        view->OpenInputWnd(this, "Please press this window for interactive signal generation.", "Frequency",
                           "Amplitude", maxFrequency, 0, m_listMaxAmplitude, 0);
        // The flag is set last, so UpdateApplyState right after it sees the mode on and keeps
        // Apply only on Interactive.
        m_interactive = true;
        UpdateApplyState();
    } else if (out.zoomSamples >= 0) {
        SendRegisteredMessage(view, WM_EXTERN_ZOOM_IN, static_cast<uintptr_t>(out.zoomSamples), 0);
    }
}

// Unless forced, the pages are read first, and a refusal keeps the mode on. Then the list is
// cleared, the field locks are lifted and the mode fields are reset. When allowed, the signal is
// converted to the chosen channels and bits, and the input window is closed or detached.
bool CWaveGenDlg::LeaveInteractiveMode(Leave how, bool force) {
    if (!m_interactive) return true;
    if (!force && !ReadPages()) return false;
    m_interactivePage->DeleteAllRows();
    m_general->EnableRateAndShift(true);
    m_interactivePage->EnableEntryButtons(false);
    m_interactive = false;

    // These are captured before the pointers are cleared, because InteractiveWav reads them. A
    // view that is gone yields null here and skips the conversion.
    Wav* wav = InteractiveWav();
    QPointer<WavView> view = m_pInteractiveView;
    m_pInteractiveView = nullptr;
    m_pInteractiveWav = nullptr;
    // A fresh SineSum drops the old sum, and the next interactive Apply builds its own.
    m_sum = SineSum();
    // ViewGoing skips conversion and leaves the window alone, since the view and its signal are
    // being destroyed.
    if (how != Leave::ViewGoing && wav && view) {
        const int channels = ChannelsFromText(m_general->m_channels.toStdString());
        const int bits = BitsFromText(m_general->m_bits.toStdString());
        if (channels == 0) {
            FormatBox("Only Mono or Stereo supported");
        } else if (bits == 0) {
            FormatBox("Invalid sample length");
        } else {
            // Stereo conversion runs before 8-bit conversion. A failure in either shows the memory
            // error, but the view is still told that its samples changed.
            bool ok = channels == 1 || wav->ToStereo();
            if (ok && bits == 8) {
                ok = wav->To8Bit();
                // The pinned 16-bit peak means nothing at 8 bits.
                wav->m_peakFixed = false;
                wav->UpdatePeak();
            }
            if (!ok) ShowModuleError("Could not allocate memory for the new signal");
            view->SamplesChanged();
        }
        // With WindowClosing the window is already closing itself, so it is only detached; Normal
        // closes it from here.
        if (how == Leave::WindowClosing)
            view->DetachInputWnd();
        else
            view->CloseInputWnd();
    }
    // This runs on every exit from the mode, so Apply returns to the non-interactive rule.
    UpdateApplyState();
    return true;
}

// ---------------------------------------------------------------- the sum of sines

void CWaveGenDlg::AddSine(const SineEntry& sine) {
    // Each change is ignored once the mode or its view is gone, so m_sum never changes without a
    // signal to write into.
    if (!ModeAlive()) return;
    m_sum.Add(sine);
    // Adding only appends the new sine's lines to the report, while removal and replacement
    // rebuild the whole report from the list.
    const std::string lines = SineReportLines(sine);
    ShowSum(&lines);
}

void CWaveGenDlg::RemoveSine(const SineEntry& sine) {
    if (!ModeAlive()) return;
    m_sum.Remove(sine);
    ShowSum(nullptr);
}

void CWaveGenDlg::ReplaceSine(const SineEntry& now, const SineEntry& before) {
    if (!ModeAlive()) return;
    m_sum.Replace(now, before);
    ShowSum(nullptr);
}

// A null appendLines rebuilds the report from the list and sets it as the signal's info. Non-null
// lines are appended to both the info and the dialog report.
void CWaveGenDlg::ShowSum(const std::string* appendLines) {
    Wav* wav = InteractiveWav();
    WavView* view = m_pInteractiveView;
    if (!wav || !view) return;
    // Every frame of the signal's 16-bit samples is overwritten with the current sum.
    m_sum.WriteTo(wav->Samples16(), wav->m_frames);
    if (appendLines) {
        wav->m_info += *appendLines;
        m_reportText += *appendLines;
    } else {
        m_reportText = m_interactivePage->BuildReport();
        wav->m_info = m_reportText;
    }
    SetReport(m_reportText);
    view->SamplesChanged();
    // The zoom follows the lowest frequency in the list; a negative result means no zoom.
    const int64_t n = InteractiveZoomSamples(wav->m_sampleRate, m_interactivePage->List()->GetMinFrequency(),
                                             wav->m_frames);
    if (n >= 0) SendRegisteredMessage(view, WM_EXTERN_ZOOM_IN, static_cast<uintptr_t>(n), 0);
    view->viewport()->update();
    CWaveloreApp* app = CWaveloreApp::Instance();
    // The interactive view is selected in the main frame after each change, so it stays in front
    // while sines are edited.
    if (app && app->MainFrame()) app->MainFrame()->SelectView(view);
}

// Registered messages carry two 16-bit values in lParam: the low word is the frequency and the
// high word the amplitude. For example 0x00C803E8 gives frequency 1000 and amplitude 200. Every
// message handled here reports a result of 0.
bool CWaveGenDlg::event(QEvent* e) {
    if (e->type() != RegisteredMessageEvent::Type()) return CModuleDialog::event(e);
    auto* m = static_cast<RegisteredMessageEvent*>(e);
    const unsigned id = m->message.id;
    const int frequency = LowWord(m->message.lParam), amplitude = HighWord(m->message.lParam);
    m->result = 0;
    if (id == WM_UPDATE_MODULE) {
        // A click in the input window; dropped when the mode or its view has gone.
        if (!ModeAlive()) return true;
        // The row first, so that the zoom counts the new frequency.
        m_interactivePage->AddListRow(amplitude, frequency, 0.0);
        // A click always adds a sine with phase 0.
        AddSine({amplitude, frequency, 0.0f});
    } else if (id == WM_DELETE_ENTRY) {
        if (!ModeAlive()) return true;
        // Every row with these values is removed, and one phase is returned per removed row. Each
        // phase gets its own RemoveSine, so m_sum loses every copy.
        const std::vector<float> phases = m_interactivePage->List()->RemoveEntries(amplitude, frequency);
        for (float phase : phases) RemoveSine({amplitude, frequency, phase});
        // Every row of these values is gone: so go the window's other points
        // that stand for them.
        for (size_t i = 1; i < phases.size() && m_pInteractiveView; ++i)
            m_pInteractiveView->RemoveInputPoint(frequency, amplitude);
    } else if (id == WM_INPUTWND_CLOSED) {
        // A non-zero wParam means the user closed the window, so it is only detached. Zero means
        // the view is going, so nothing is converted or touched.
        if (m_interactive) LeaveInteractiveMode(m->message.wParam ? Leave::WindowClosing : Leave::ViewGoing, true);
    } else if (id == WM_TAB_SETTINGS_TRUE) {
        // Apply stays disabled until a later tab change runs UpdateApplyState again.
        m_applyButton->setEnabled(false);
    } else {
        // Registered messages that are not handled here go to the base dialog.
        return CModuleDialog::event(e);
    }
    return true;
}
