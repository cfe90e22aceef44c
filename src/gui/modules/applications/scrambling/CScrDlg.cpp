/*
 * Builds the scrambling module's General, Frequency and Time tab pages and the dialog that owns
 * them, then runs the scrambler on the selected signal. Each page keeps its choices in public int
 * members: UpdateData(true) copies the controls into them and UpdateData(false) pushes them back,
 * so ResetParameters sets the members first and refreshes afterwards. The General page's Frequency
 * and Time boxes emit signals that the dialog turns into flipping the matching tab on or off.
 * OnApply saves all three pages, Settings turns list indices into real values, and RunScrambling's
 * signals are queued on the main frame.
 */
#include "gui/modules/applications/scrambling/CScrDlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/signal/Wav.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {

// Creates a combo named by its id through NamedControl and fills it; the order of the items fixes
// what each index means when Settings reads it back.
QComboBox* List(QWidget* parent, int id, const QStringList& items) {
    auto* combo = NamedControl(new QComboBox(parent), id);
    combo->addItems(items);
    return combo;
}

// Both ends are inclusive: Numbers(10, 20) gives 11 items "10".."20", so index 0 means 10 frames
// and Settings adds 10, while Numbers(0, 15) gives 16 items whose index equals the SNR in dB.
QStringList Numbers(int from, int to) {
    QStringList items;
    for (int i = from; i <= to; ++i) items << QString::number(i);
    return items;
}

// Each table must stay in the order of its combo's items ("20".."100" ms and "1".."8" bands),
// because Settings indexes it with the combo's clamped index.
constexpr int kFrameMs[] = {20, 40, 80, 100};
constexpr int kBands[] = {1, 2, 4, 8};

}  // namespace

// ---- General ----

CScr2dDlg::CScr2dDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    m_frequencyCheck = NamedControl(new QCheckBox("Frequency", this), kFrequencyCheckId);
    m_timeCheck = NamedControl(new QCheckBox("Time", this), kTimeCheckId);
    m_framesCombo = List(this, kFramesPerBlockListId, Numbers(10, 20));
    m_lengthCombo = List(this, kFrameLengthListId, {"20", "40", "80", "100"});
    // The window index is passed to the settings unchanged, so this order is what windowIndex
    // means; ResetParameters picks index 2, "Rectangular".
    m_windowCombo = List(this, kWindowListId, {"Bartlett", "Blackman", "Rectangular", "Hamming", "Hann"});
    m_noiseCheck = NamedControl(new QCheckBox("Noise", this), kNoiseCheckId);
    m_snrLabel = NamedControl(new QLabel("Noise SNR [dB]", this), kSnrLabelId);
    m_snrCombo = List(this, kSnrListId, Numbers(0, 15));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(new QLabel("Scramble in :", this), 0, 0);
    auto* domains = new QHBoxLayout;
    domains->addWidget(m_frequencyCheck);
    domains->addWidget(m_timeCheck);
    grid->addLayout(domains, 0, 1);
    grid->addWidget(NamedControl(new QLabel("No. of frames per block", this), 1080), 1, 0);
    grid->addWidget(m_framesCombo, 1, 1);
    grid->addWidget(NamedControl(new QLabel("Frame length [ms]", this), 1083), 2, 0);
    grid->addWidget(m_lengthCombo, 2, 1);
    grid->addWidget(NamedControl(new QLabel("Window type", this), 1085), 3, 0);
    grid->addWidget(m_windowCombo, 3, 1);
    grid->addWidget(m_noiseCheck, 4, 0);
    grid->addWidget(m_snrLabel, 5, 0);
    grid->addWidget(m_snrCombo, 5, 1);
    grid->setRowStretch(6, 1);

    // Only user clicks emit clicked, not setChecked, so UpdateData(false) never flips a tab; these
    // boxes also store nothing, and their members change only on the next save.
    connect(m_frequencyCheck, &QCheckBox::clicked, this, [this] { emit toggleFrequencyTab(); });
    connect(m_timeCheck, &QCheckBox::clicked, this, [this] { emit toggleTimeTab(); });
    connect(m_noiseCheck, &QCheckBox::clicked, this, [this] { OnNoise(); });
}

// On save every member is written even when the result is false; false means some combo has index
// -1, that is, nothing selected.
bool CScr2dDlg::UpdateData(bool save) {
    if (save) {
        m_frequency = m_frequencyCheck->isChecked();
        m_time = m_timeCheck->isChecked();
        m_framesPerBlockIndex = m_framesCombo->currentIndex();
        m_frameLengthIndex = m_lengthCombo->currentIndex();
        m_windowIndex = m_windowCombo->currentIndex();
        m_noise = m_noiseCheck->isChecked();
        m_snrIndex = m_snrCombo->currentIndex();
        return m_framesPerBlockIndex >= 0 && m_frameLengthIndex >= 0 && m_windowIndex >= 0 && m_snrIndex >= 0;
    }
    m_frequencyCheck->setChecked(m_frequency != 0);
    m_timeCheck->setChecked(m_time != 0);
    m_framesCombo->setCurrentIndex(m_framesPerBlockIndex);
    m_lengthCombo->setCurrentIndex(m_frameLengthIndex);
    m_windowCombo->setCurrentIndex(m_windowIndex);
    m_noiseCheck->setChecked(m_noise != 0);
    m_snrCombo->setCurrentIndex(m_snrIndex);
    // The SNR list and its label follow the noise member on load, as OnNoise does on a click.
    m_snrCombo->setEnabled(m_noise != 0);
    m_snrLabel->setEnabled(m_noise != 0);
    return true;
}

// Saves the whole page, not only the noise box, so any other control the user changed is copied
// into its member too.
void CScr2dDlg::OnNoise() {
    UpdateData(true);
    m_snrCombo->setEnabled(m_noise != 0);
    m_snrLabel->setEnabled(m_noise != 0);
}

// ---- Frequency ----

CScrFreqDlg::CScrFreqDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    m_inversionCheck = NamedControl(new QCheckBox("Frequency Inversion", this), kInversionCheckId);
    m_bandsCombo = List(this, kBandsListId, {"1", "2", "4", "8"});
    m_masking = NamedControl(new QRadioButton("Masking", this), kMaskingRadioId);
    m_filtering = NamedControl(new QRadioButton("Filtering", this), kFilteringRadioId);
    m_dummyCheck = NamedControl(new QCheckBox("Dummy coefficients insertion", this), kDummyCheckId);
    // The group makes the two radios exclusive; its ids 0 and 1 are never read back, since the
    // band split is worked out from isChecked.
    auto* group = new QButtonGroup(this);
    group->addButton(m_masking, 0);
    group->addButton(m_filtering, 1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(m_inversionCheck, 0, 0, 1, 2);
    grid->addWidget(NamedControl(new QLabel("No. of bands", this), kBandsLabelId), 1, 0);
    grid->addWidget(m_bandsCombo, 1, 1);
    grid->addWidget(NamedControl(new QLabel("Band Split", this), kBandSplitLabelId), 2, 0);
    auto* split = new QHBoxLayout;
    split->addWidget(m_masking);
    split->addWidget(m_filtering);
    grid->addLayout(split, 2, 1);
    grid->addWidget(m_dummyCheck, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
}

bool CScrFreqDlg::UpdateData(bool save) {
    if (save) {
        m_bandsIndex = m_bandsCombo->currentIndex();
        // Gives -1 when neither radio is checked, as on a new page before any load, and that makes
        // the save return false.
        m_bandSplit = m_masking->isChecked() ? 0 : (m_filtering->isChecked() ? 1 : -1);
        m_frequencyInversion = m_inversionCheck->isChecked();
        m_dummyInsertion = m_dummyCheck->isChecked();
        return m_bandsIndex >= 0 && m_bandSplit >= 0;
    }
    m_bandsCombo->setCurrentIndex(m_bandsIndex);
    // A band split of -1 leaves both radios as they are rather than unchecking them.
    if (m_bandSplit == 1) m_filtering->setChecked(true);
    else if (m_bandSplit == 0) m_masking->setChecked(true);
    m_inversionCheck->setChecked(m_frequencyInversion != 0);
    m_dummyCheck->setChecked(m_dummyInsertion != 0);
    return true;
}

// ---- Time ----

CScrTimeDlg::CScrTimeDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    m_inversionCheck = NamedControl(new QCheckBox("Time Inversion", this), kInversionCheckId);
    m_scrambleCheck = NamedControl(new QCheckBox("Scramble in Time", this), kScrambleCheckId);
    m_anotherKeyButton = NamedControl(new QCheckBox("Descramble with another key", this), kAnotherKeyCheckId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(m_inversionCheck);
    column->addWidget(m_scrambleCheck);
    column->addWidget(m_anotherKeyButton);
    column->addStretch(1);
    // Saving on the click lets the another-key box be enabled from the member just stored.
    connect(m_scrambleCheck, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        m_anotherKeyButton->setEnabled(m_scrambleInTime != 0);
    });
}

// Save always succeeds; the another-key box has no member and Settings reads its check state
// directly.
bool CScrTimeDlg::UpdateData(bool save) {
    if (save) {
        m_timeInversion = m_inversionCheck->isChecked();
        m_scrambleInTime = m_scrambleCheck->isChecked();
        return true;
    }
    m_inversionCheck->setChecked(m_timeInversion != 0);
    m_scrambleCheck->setChecked(m_scrambleInTime != 0);
    m_anotherKeyButton->setEnabled(m_scrambleInTime != 0);
    return true;
}

// ---- the module ----

CScrDlg::CScrDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Scrambling"),
      m_generalPage(new CScr2dDlg),
      m_frequencyPage(new CScrFreqDlg),
      m_timePage(new CScrTimeDlg),
      m_clock(SystemScramblerClock()) {}

// The tabs are added as 0 General, 1 Time, 2 Frequency, which kTimeTab and kFrequencyTab rely on;
// changing this order flips the wrong tab.
bool CScrDlg::OnInitDialog() {
    m_tab->AddTab(m_generalPage, "General", "General parameters");
    m_tab->AddTab(m_timePage, "Time", "Time domain parameters");
    m_tab->AddTab(m_frequencyPage, "Frequency", "Frequency domain parameters");
    connect(m_generalPage, &CScr2dDlg::toggleFrequencyTab, this, [this] { FlipTab(kFrequencyTab); });
    connect(m_generalPage, &CScr2dDlg::toggleTimeTab, this, [this] { FlipTab(kTimeTab); });
    InitModuleWithFormat("Scrambling - A collection of techniques for obscuring a voice signal by manipulating its "
                         "time and/or frequency domain. Used for security purposes. ",
                         "Wavelore_Module_Scrambling.pdf", FormatRequirement{1, 0, 8000}, QString());
    return true;
}

// Toggles rather than copying the box's state, so a tab matches its box only if both start in
// agreement, as ResetParameters arranges by checking both boxes and enabling both tabs.
void CScrDlg::FlipTab(int index) { m_tab->EnableTab(index, !m_tab->IsTabEnabled(index)); }

// Defaults: both domains, 10 frames per block, 80 ms frames, window index 2, no noise, 15 dB SNR,
// 1 band, masking, both inversions on, no scrambling in time.
void CScrDlg::ResetParameters() {
    CScr2dDlg& g = *m_generalPage;
    g.m_frequency = 1;
    g.m_time = 1;
    g.m_framesPerBlockIndex = 0;
    g.m_frameLengthIndex = 2;
    g.m_windowIndex = 2;
    g.m_noise = 0;
    g.m_snrIndex = 15;
    CScrFreqDlg& f = *m_frequencyPage;
    f.m_bandsIndex = 0;
    f.m_bandSplit = 0;
    f.m_frequencyInversion = 1;
    f.m_dummyInsertion = 0;
    CScrTimeDlg& t = *m_timePage;
    t.m_timeInversion = 1;
    t.m_scrambleInTime = 0;
    // Set on the control itself because this choice lives only in the box.
    t.m_anotherKeyButton->setChecked(false);
    // Refreshing after the members are set also disables the SNR controls (noise off) and the
    // another-key box (scrambling in time off).
    g.UpdateData(false);
    f.UpdateData(false);
    t.UpdateData(false);
    m_tab->EnableTab(kTimeTab, true);
    m_tab->EnableTab(kFrequencyTab, true);
}

// Clamping keeps the table reads in range: frame length index 2 gives kFrameMs[2] = 80 ms, and an
// index of -1 would give 20 ms.
ScramblingSettings CScrDlg::Settings() const {
    const CScr2dDlg& g = *m_generalPage;
    const CScrFreqDlg& f = *m_frequencyPage;
    const CScrTimeDlg& t = *m_timePage;
    ScramblingSettings s;
    s.frequency = g.m_frequency != 0;
    s.time = g.m_time != 0;
    s.framesPerBlock = g.m_framesPerBlockIndex + 10;
    s.frameMs = kFrameMs[std::clamp(g.m_frameLengthIndex, 0, 3)];
    s.windowIndex = g.m_windowIndex;
    s.noise = g.m_noise != 0;
    s.snrDb = g.m_snrIndex;
    s.bands = kBands[std::clamp(f.m_bandsIndex, 0, 3)];
    s.bandSplit = f.m_bandSplit;
    s.frequencyInversion = f.m_frequencyInversion != 0;
    s.dummyInsertion = f.m_dummyInsertion != 0;
    s.timeInversion = t.m_timeInversion != 0;
    s.scrambleInTime = t.m_scrambleInTime != 0;
    s.anotherKey = t.m_anotherKeyButton->isChecked();
    return s;
}

// Every page must save cleanly, otherwise nothing runs and no message is shown; because of the
// short circuit, a failing page leaves later pages unsaved.
void CScrDlg::OnApply() {
    if (!m_generalPage->UpdateData(true) || !m_frequencyPage->UpdateData(true) || !m_timePage->UpdateData(true))
        return;
    // QPointer becomes null if the view is destroyed, so the check that follows sees a closed
    // view.
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    WaitCursor wait;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        // The wait is ended before each error box so the message is not shown under the busy
        // cursor.
        wait.End();
        ShowModuleError(kScrAllocFailed);
        return;
    }
    ScramblingOutputs out;
    std::string error;
    // Settings is built from the members just saved, and m_clock seeds the scrambler's random
    // choices.
    if (!RunScrambling(*input, Settings(), m_clock, out, error)) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    // The outputs are queued in the order descrambled, scrambled, then difference when one exists,
    // and are shown together afterwards.
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.descrambled), view);
    m_pMainFrame->AddPendingOutput(std::move(out.scrambled), view);
    if (out.difference) m_pMainFrame->AddPendingOutput(std::move(out.difference), view);
    m_pMainFrame->ShowPendingOutputs();
}
