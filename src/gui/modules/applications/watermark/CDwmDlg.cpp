/*
 * Builds the watermarking module's Signing and Detection tab pages and the dialog that runs one of
 * them on the selected signal. The pages keep their values in public members: UpdateData(true)
 * reads the controls into them and fails on an unreadable number, and UpdateData(false) writes
 * them back and refreshes which detection controls are enabled. OnApply saves both pages, then
 * signs or detects depending on the current tab; signing keeps its stored signal in
 * m_signedSignal, which a later detection receives. The file chooser behind Browse lives in one
 * process-wide slot that SetFileChooser can replace.
 */
#include "gui/modules/applications/watermark/CDwmDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/signal/Wav.h"
#include "gui/app/AppSettings.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {

// A narrow, named line edit used for every numeric field on the detection page.
QLineEdit* Edit(QWidget* parent, int id) {
    auto* e = NamedControl(new QLineEdit(parent), id);
    e->setMaximumWidth(70);
    return e;
}

// Returns false and leaves value untouched when ReadIntField fails; otherwise clamps before
// narrowing to int, so 5000000000 becomes 1000000000 instead of wrapping.
bool ReadInt(QLineEdit* edit, int& value) {
    int64_t v = 0;
    if (!ReadIntField(edit, v)) return false;
    // Far outside every range the module checks; the range boxes say more.
    value = static_cast<int>(std::clamp<int64_t>(v, -1000000000, 1000000000));
    return true;
}

QString DefaultChooseFile(QWidget* parent, const QString& folder) {
    QString start = folder;
    if (!start.isEmpty() && !start.endsWith('/')) start += '/';
    start += "*.wav";
    const QString title = "Select a Signed Wav file", filter = "WAV file (*.wav);;All files (*.*)";
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (app && app->Dialogs()) return app->Dialogs()->GetOpenFileName(parent, title, start, filter);
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

// A function-local static, created on first use and shared by every detection page and by
// SetFileChooser.
CDwmDetectDlg::FileChooser& ChooserSlot() {
    static CDwmDetectDlg::FileChooser chooser = DefaultChooseFile;
    return chooser;
}

// Empty when no application instance exists, which opens the chooser at "*.wav".
QString SamplesDir() {
    CWaveloreApp* app = CWaveloreApp::Instance();
    return app ? app->Settings().samplesDir : QString();
}

}  // namespace

// ---- Signing ----

CDwmSignDlg::CDwmSignDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_keyEdit = AddEditRow(form, kKeyEditId, "Public key:");
    m_gainEdit = AddEditRow(form, kGainEditId, "Watermark gain [dB]:");
}

// The key is read before the gain and && stops at the first failure, so a bad key leaves the gain
// member unread and unchanged.
bool CDwmSignDlg::UpdateData(bool save) {
    if (!save) {
        WriteIntField(m_keyEdit, m_publicKey);
        WriteIntField(m_gainEdit, m_gainDb);
        return true;
    }
    return ReadInt(m_keyEdit, m_publicKey) && ReadInt(m_gainEdit, m_gainDb);
}

// ---- Detection ----

CDwmDetectDlg::FileChooser CDwmDetectDlg::SetFileChooser(FileChooser chooser) {
    // Returns the previous chooser so a caller can restore it; passing an empty chooser puts the
    // default back.
    FileChooser previous = ChooserSlot();
    ChooserSlot() = chooser ? std::move(chooser) : FileChooser(DefaultChooseFile);
    return previous;
}

CDwmDetectDlg::CDwmDetectDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    m_keyEdit = Edit(this, kKeyEditId);
    m_gainEdit = Edit(this, kGainEditId);
    m_sourceCombo = NamedControl(new QComboBox(this), kSourceListId);
    // Index 0 uses the current signal and index 1 a file, which EnableDependents tests to enable
    // the path and Browse.
    m_sourceCombo->addItems({"Use current signed signal", "Load signed signal from file:"});
    m_pathEdit = NamedControl(new QLineEdit(this), kPathEditId);
    m_browse = NamedControl(new QPushButton("Browse", this), kBrowseButtonId);
    m_partialEdit = Edit(this, kPartialEditId);
    m_similarityCheck = NamedControl(new QCheckBox("Similarity", this), kSimilarityCheckId);
    m_similarityEdit = Edit(this, kSimilarityEditId);
    m_combineCombo = NamedControl(new QComboBox(this), kCombineListId);
    // The combine index stored is 0 for AND and 1 for OR.
    m_combineCombo->addItems({"AND", "OR"});
    m_correlationCheck = NamedControl(new QCheckBox("Correlation", this), kCorrelationCheckId);
    m_correlationEdit = Edit(this, kCorrelationEditId);
    m_lmsCheck = NamedControl(new QCheckBox("LMS", this), kLmsCheckId);
    m_lmsLengthLabel = NamedControl(new QLabel("Window length [samples]", this), kLmsLengthLabelId);
    m_lmsLengthEdit = Edit(this, kLmsLengthEditId);
    m_lmsShiftLabel = NamedControl(new QLabel("filter:    Shift [samples]", this), kLmsShiftLabelId);
    m_lmsShiftEdit = Edit(this, kLmsShiftEditId);
    m_xcorrCheck = NamedControl(new QCheckBox("Cross Correlation", this), kXcorrCheckId);
    m_xcorrLabel = NamedControl(new QLabel("Window length [samples]", this), kXcorrLabelId);
    m_xcorrEdit = Edit(this, kXcorrEditId);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    auto* top = new QFormLayout;
    top->addRow("Public key", m_keyEdit);
    top->addRow("Watermark gain [dB]", m_gainEdit);
    column->addLayout(top);
    column->addWidget(m_sourceCombo);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_pathEdit, 1);
    pathRow->addWidget(m_browse);
    column->addLayout(pathRow);
    auto* partialRow = new QHBoxLayout;
    partialRow->addWidget(new QLabel("Partial detection", this));
    partialRow->addWidget(m_partialEdit);
    partialRow->addWidget(new QLabel("%", this));
    partialRow->addStretch(1);
    column->addLayout(partialRow);

    auto* group = NamedControl(new QGroupBox("Decision Threshold", this), 1171);
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_similarityCheck, 0, 0);
    grid->addWidget(m_similarityEdit, 0, 1);
    grid->addWidget(new QLabel("%", group), 0, 2);
    grid->addWidget(m_combineCombo, 1, 0);
    grid->addWidget(m_correlationCheck, 2, 0);
    grid->addWidget(m_correlationEdit, 2, 1);
    grid->addWidget(new QLabel("%", group), 2, 2);
    column->addWidget(group);

    // Each filter's box, with its fields indented below it.
    auto* filters = new QGridLayout;
    // The empty first column indents each filter's fields under its box, which spans all three
    // columns.
    filters->setColumnMinimumWidth(0, 16);
    filters->addWidget(m_lmsCheck, 0, 0, 1, 3);
    filters->addWidget(m_lmsLengthLabel, 1, 1);
    filters->addWidget(m_lmsLengthEdit, 1, 2);
    filters->addWidget(m_lmsShiftLabel, 2, 1);
    filters->addWidget(m_lmsShiftEdit, 2, 2);
    filters->addWidget(m_xcorrCheck, 3, 0, 1, 3);
    filters->addWidget(m_xcorrLabel, 4, 1);
    filters->addWidget(m_xcorrEdit, 4, 2);
    column->addLayout(filters);
    column->addStretch(1);

    // Each handler reads the page's controls first.
    for (QCheckBox* box : {m_similarityCheck, m_correlationCheck, m_lmsCheck, m_xcorrCheck})
        connect(box, &QCheckBox::clicked, this, [this] {
            UpdateData(true);
            EnableDependents();
        });
    // activated fires only on a user choice, not on setCurrentIndex, so loading the page does not
    // run this handler.
    connect(m_sourceCombo, &QComboBox::activated, this, [this] {
        UpdateData(true);
        EnableDependents();
    });
    connect(m_browse, &QPushButton::clicked, this, &CDwmDetectDlg::OnBrowse);
}

// Reads the controls rather than the members, so it is correct even before a save. The AND/OR list
// is enabled only when both similarity and correlation are checked, and the path and Browse only
// for source index 1.
void CDwmDetectDlg::EnableDependents() {
    const bool lms = m_lmsCheck->isChecked(), xcorr = m_xcorrCheck->isChecked();
    const bool sim = m_similarityCheck->isChecked(), cor = m_correlationCheck->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_lmsLengthEdit), static_cast<QWidget*>(m_lmsShiftEdit),
                       static_cast<QWidget*>(m_lmsLengthLabel), static_cast<QWidget*>(m_lmsShiftLabel)})
        w->setEnabled(lms);
    m_xcorrEdit->setEnabled(xcorr);
    m_xcorrLabel->setEnabled(xcorr);
    m_similarityEdit->setEnabled(sim);
    m_correlationEdit->setEnabled(cor);
    m_combineCombo->setEnabled(sim && cor);
    const bool file = m_sourceCombo->currentIndex() == 1;
    m_pathEdit->setEnabled(file);
    m_browse->setEnabled(file);
}

// Load ends with EnableDependents because setChecked and setCurrentIndex do not run the click and
// activation handlers.
bool CDwmDetectDlg::UpdateData(bool save) {
    if (!save) {
        WriteIntField(m_keyEdit, m_publicKey);
        WriteIntField(m_gainEdit, m_gainDb);
        m_sourceCombo->setCurrentIndex(m_sourceIndex);
        m_pathEdit->setText(m_path);
        WriteIntField(m_partialEdit, m_partialPercent);
        m_similarityCheck->setChecked(m_useSimilarity != 0);
        WriteIntField(m_similarityEdit, m_similarityThreshold);
        m_combineCombo->setCurrentIndex(m_combineIndex);
        m_correlationCheck->setChecked(m_useCorrelation != 0);
        WriteIntField(m_correlationEdit, m_correlationThreshold);
        m_lmsCheck->setChecked(m_useLms != 0);
        WriteIntField(m_lmsLengthEdit, m_lmsLength);
        WriteIntField(m_lmsShiftEdit, m_lmsShift);
        m_xcorrCheck->setChecked(m_useCrossCorrelation != 0);
        WriteIntField(m_xcorrEdit, m_xcorrLength);
        EnableDependents();
        return true;
    }
    // Non-numeric choices are always stored; the numeric chain stops at the first unreadable
    // field, leaving that field and all later ones at their old values.
    m_sourceIndex = m_sourceCombo->currentIndex();
    m_path = m_pathEdit->text();
    m_useSimilarity = m_similarityCheck->isChecked();
    m_combineIndex = m_combineCombo->currentIndex();
    m_useCorrelation = m_correlationCheck->isChecked();
    m_useLms = m_lmsCheck->isChecked();
    m_useCrossCorrelation = m_xcorrCheck->isChecked();
    return ReadInt(m_keyEdit, m_publicKey) && ReadInt(m_gainEdit, m_gainDb) &&
           ReadInt(m_partialEdit, m_partialPercent) && ReadInt(m_similarityEdit, m_similarityThreshold) &&
           ReadInt(m_correlationEdit, m_correlationThreshold) && ReadInt(m_lmsLengthEdit, m_lmsLength) &&
           ReadInt(m_lmsShiftEdit, m_lmsShift) && ReadInt(m_xcorrEdit, m_xcorrLength);
}

// Saves first, ignoring the result, so a typed path is in m_path; a cancelled chooser returns
// empty and keeps that path.
void CDwmDetectDlg::OnBrowse() {
    UpdateData(true);
    // Starts in the samples folder from the app settings and calls whatever chooser the slot
    // currently holds.
    const QString path = ChooserSlot()(this, SamplesDir());
    if (path.isEmpty()) return;
    m_path = path;
    m_pathEdit->setText(path);
}

// ---- the module ----

CDwmDlg::CDwmDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Digital Watermarking"),
      m_signPage(new CDwmSignDlg),
      m_detectPage(new CDwmDetectDlg) {}

CDwmDlg::~CDwmDlg() = default;

bool CDwmDlg::OnInitDialog() {
    // Each initialisation forgets the signal stored by an earlier signing, so detection then gets
    // no stored signal until signing runs again.
    m_signedSignal.reset();
    m_tab->AddTab(m_signPage, "Signing", nullptr);
    m_tab->AddTab(m_detectPage, "Detection", nullptr);
    InitModuleWithFormat("Digital Watermarking - A data hiding technique that embeds data called a watermark into a "
                         "multimedia (audio, in this case) signal that can be detected or extracted later to make an "
                         "assertion about the signal.",
                         "Wavelore_Module_DigitalWatermarking.pdf", FormatRequirement{1, 0x8000, 44100}, QString());
    return true;
}

// Signing uses kDefaultPublicKey and 0 dB; detection copies a default-constructed
// DetectionSettings, so its defaults are defined in one place, and the path is cleared. The
// members are written before both pages are refreshed.
void CDwmDlg::ResetParameters() {
    m_signPage->m_publicKey = kDefaultPublicKey;
    m_signPage->m_gainDb = 0;
    CDwmDetectDlg& d = *m_detectPage;
    const DetectionSettings defaults;
    d.m_publicKey = defaults.publicKey;
    d.m_gainDb = defaults.gainDb;
    d.m_sourceIndex = defaults.sourceIndex;
    d.m_path.clear();
    d.m_partialPercent = defaults.partialPercent;
    d.m_useSimilarity = defaults.useSimilarity;
    d.m_similarityThreshold = defaults.similarityThreshold;
    d.m_combineIndex = defaults.combineIndex;
    d.m_useCorrelation = defaults.useCorrelation;
    d.m_correlationThreshold = defaults.correlationThreshold;
    d.m_useLms = defaults.useLms;
    d.m_lmsLength = defaults.lmsLength;
    d.m_lmsShift = defaults.lmsShift;
    d.m_useCrossCorrelation = defaults.useCrossCorrelation;
    d.m_xcorrLength = defaults.xcorrLength;
    m_signPage->UpdateData(false);
    d.UpdateData(false);
}

void CDwmDlg::OnApply() {
    // Both pages must save cleanly, otherwise nothing runs and no message is shown.
    if (!m_signPage->UpdateData(true) || !m_detectPage->UpdateData(true)) return;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    WaitCursor wait;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    if (!input) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    // The stage callbacks capture the local progress dialog by reference, so they are valid only
    // during this call.
    CProgressDlg progress(window());
    WatermarkProgress stages;
    stages.start = [&progress](const std::string& title) { progress.Start(QString::fromStdString(title)); };
    stages.sink = &progress;
    stages.close = [&progress] { progress.hide(); };
    std::string error, report;

    // Index 1 is the Detection tab, the second one added; any other index signs.
    if (m_tab->GetCurSel() == 1) {
        const CDwmDetectDlg& d = *m_detectPage;
        DetectionSettings s;
        s.publicKey = d.m_publicKey;
        s.gainDb = d.m_gainDb;
        s.sourceIndex = d.m_sourceIndex;
        s.path = d.m_path.toStdString();
        s.partialPercent = d.m_partialPercent;
        s.useSimilarity = d.m_useSimilarity != 0;
        s.similarityThreshold = d.m_similarityThreshold;
        s.combineIndex = d.m_combineIndex;
        s.useCorrelation = d.m_useCorrelation != 0;
        s.correlationThreshold = d.m_correlationThreshold;
        s.useLms = d.m_useLms != 0;
        s.lmsLength = d.m_lmsLength;
        s.lmsShift = d.m_lmsShift;
        s.useCrossCorrelation = d.m_useCrossCorrelation != 0;
        s.xcorrLength = d.m_xcorrLength;
        DetectionOutputs out;
        // Receives a null pointer when no signing has run since OnInitDialog.
        if (!RunDetection(*input, s, m_signedSignal.get(), stages, out, error)) {
            wait.End();
            ShowModuleError(error);
            return;
        }
        report = out.report;
        // Detection queues the new watermarked signal, the new watermark and the suspect signal,
        // in that order.
        m_pMainFrame->AddPendingOutput(std::move(out.newWatermarked), view);
        m_pMainFrame->AddPendingOutput(std::move(out.newWatermark), view);
        m_pMainFrame->AddPendingOutput(std::move(out.suspect), view);
    } else {
        SigningOutputs out;
        if (!RunSigning(*input, SigningSettings{m_signPage->m_publicKey, m_signPage->m_gainDb}, stages, out, error)) {
            wait.End();
            ShowModuleError(error);
            return;
        }
        // A successful signing replaces any previously stored signal, which the next detection
        // then uses.
        m_signedSignal = std::move(out.stored);
        report = out.report;
        m_pMainFrame->AddPendingOutput(std::move(out.reference), view);
        m_pMainFrame->AddPendingOutput(std::move(out.watermarked), view);
        m_pMainFrame->AddPendingOutput(std::move(out.watermark), view);
    }
    // Outputs are shown before the report is set, on both paths.
    m_pMainFrame->ShowPendingOutputs();
    SetReport(report);
}
