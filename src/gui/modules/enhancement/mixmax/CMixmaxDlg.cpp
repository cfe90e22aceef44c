/*
 * Builds the Denoising and Training pages of the MixMax module and runs one of the two jobs from
 * them. The Training page names an output model file and picks the frame size, mixture count,
 * iterations and window. The Denoising page names an input model file, sets the postprocessing low
 * and high values and a slider threshold, and offers a clean reference. The training page keeps a
 * pointer to the denoising page, so a file chosen for saving can fill an empty model name there.
 * OnApply saves both pages and picks the job from the selected tab. It checks the file name, and
 * for denoising the suppression values and the whole model file, then runs on a copy of the
 * adjusted input and queues that copy as the output.
 */
#include "gui/modules/enhancement/mixmax/CMixmaxDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/modules/enhancement/mixmax/MixmaxRun.h"
#include "core/signal/Wav.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "gui/views/WavView.h"

namespace {

// Filter shared by both file dialogs: .mmx files first, then all files.
const QString kModelFilter = "MMX file (*.mmx);;All files (*.*)";

// Sets the control's numeric id as its object name and returns it, so each control is created,
// named and stored in one expression.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// Adds a row with the edit, which takes the spare width, and a named Browse button. The caller
// connects the returned button.
QPushButton* BrowseRow(QVBoxLayout* column, QLineEdit* edit, int buttonId, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* button = Named(new QPushButton("Browse", parent), buttonId);
    row->addWidget(edit, 1);
    row->addWidget(button);
    column->addLayout(row);
    return button;
}

// Creates a named combo, fills it with the items and adds it to the form under the label.
QComboBox* AddCombo(QFormLayout* form, int id, const QString& label, const QStringList& items, QWidget* parent) {
    auto* combo = Named(new QComboBox(parent), id);
    combo->addItems(items);
    form->addRow(label, combo);
    return combo;
}

// Inclusive range as text: Numbers(1, 3) gives 1, 2, 3.
QStringList Numbers(int from, int to) {
    QStringList list;
    for (int i = from; i <= to; ++i) list << QString::number(i);
    return list;
}

// The program's file dialogs (scripted in tests), else Qt's.
QString AskOpen(QWidget* parent, const QString& title, const QString& folder) {
    // With no folder the dialog starts at the bare pattern, otherwise at the pattern inside the
    // folder.
    const QString start = folder.isEmpty() ? QString("*.mmx") : folder + "/*.mmx";
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (app && app->Dialogs()) return app->Dialogs()->GetOpenFileName(parent, title, start, kModelFilter);
    return QFileDialog::getOpenFileName(parent, title, start, kModelFilter);
}

QString AskSave(QWidget* parent, const QString& title, const QString& folder) {
    const QString start = folder.isEmpty() ? QString("*.mmx") : folder + "/*.mmx";
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (app && app->Dialogs()) return app->Dialogs()->GetSaveFileName(parent, title, start, kModelFilter, "mmx");
    // Qt's save dialog is built by hand to set the default suffix, so a name typed without an
    // extension gets .mmx.
    QFileDialog dialog(parent, title, start, kModelFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("mmx");
    // Cancel or an empty selection gives an empty string, which both callers treat as no choice.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                     : QString();
}

}  // namespace

// ---------------------------------------------------------------- Training page

CMixmaxTrainDlg::CMixmaxTrainDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(new QLabel("Output speech model file:", this));
    m_modelFileEdit = Named(new QLineEdit(this), kModelFileEditId);
    QPushButton* browse = BrowseRow(column, m_modelFileEdit, kBrowseButtonId, this);
    auto* form = new QFormLayout;
    m_frameSizeCombo =
        AddCombo(form, kFrameSizeComboId, "Frame size [samples]", {"16", "32", "64", "128", "256", "512", "1024"}, this);
    m_mixturesCombo = AddCombo(form, kMixturesComboId, "Number of mixtures", Numbers(1, 30), this);
    m_iterationsCombo = AddCombo(form, kIterationsComboId, "Number of iterations", Numbers(1, 20), this);
    m_windowCombo =
        AddCombo(form, kWindowComboId, "Window type", {"Bartlett", "Blackman", "Hamming", "Hann", "Rectangular"}, this);
    column->addLayout(form);
    column->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

bool CMixmaxTrainDlg::UpdateData(bool save) {
    if (save) {
        // Combo values are kept as their text, except the window, which is kept as an index.
        m_modelFile = m_modelFileEdit->text();
        m_frameSize = m_frameSizeCombo->currentText();
        m_mixtures = m_mixturesCombo->currentText();
        m_iterations = m_iterationsCombo->currentText();
        m_window = m_windowCombo->currentIndex();
        return true;
    }
    m_modelFileEdit->setText(m_modelFile);
    // Values are restored by text. A text not in the list gives -1, which clears the selection.
    m_frameSizeCombo->setCurrentIndex(m_frameSizeCombo->findText(m_frameSize));
    m_mixturesCombo->setCurrentIndex(m_mixturesCombo->findText(m_mixtures));
    m_iterationsCombo->setCurrentIndex(m_iterationsCombo->findText(m_iterations));
    m_windowCombo->setCurrentIndex(m_window);
    return true;
}

// Copies only the edit's text, so a typed name survives a reset of the other members.
void CMixmaxTrainDlg::ReadModelFile() { m_modelFile = m_modelFileEdit->text(); }

void CMixmaxTrainDlg::OnBrowse() {
    // Saves the page first so that the UpdateData(false) below writes back the user's current
    // choices rather than older member values.
    UpdateData(true);
    // The save dialog starts in the per-user model folder, which is created if it is missing.
    m_initialFolder = CMixmaxDlg::UserModelFolder();
    const QString path = AskSave(this, "Save MixMax parameter file", m_initialFolder);
    if (path.isEmpty()) return;
    m_modelFile = path;
    UpdateData(false);
    // Reads the denoising edit first so that a name typed there but not yet saved counts as
    // present and is not replaced.
    if (m_denoisingPage) {
        m_denoisingPage->ReadModelFile();
        if (m_denoisingPage->m_modelFile.isEmpty()) {
            m_denoisingPage->m_modelFile = path;
            m_denoisingPage->UpdateData(false);
        }
    }
}

// ---------------------------------------------------------------- Denoising page

CMixmaxReconstDlg::CMixmaxReconstDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(new QLabel("Speech model file:", this));
    m_modelFileEdit = Named(new QLineEdit(this), kModelFileEditId);
    QPushButton* browse = BrowseRow(column, m_modelFileEdit, kBrowseButtonId, this);

    auto* group = new QGroupBox("Postprocessing", this);
    auto* grid = new QGridLayout(group);
    m_postCheck = Named(new QCheckBox("Enable", group), kPostprocessingCheckId);
    m_lowLabel = Named(new QLabel("Low", group), kLowLabelId);
    m_lowEdit = Named(new QLineEdit(group), kLowEditId);
    m_highLabel = Named(new QLabel("High", group), kHighLabelId);
    m_highEdit = Named(new QLineEdit(group), kHighEditId);
    m_thresholdTitle = Named(new QLabel("Frequency Threshold", group), kThresholdTitleId);
    m_slider = Named(new QSlider(Qt::Horizontal, group), kSliderId);
    // The slider range 0 to 100 maps to 0 to 4000 Hz in steps of 40, and the label's first text
    // matches the top.
    m_slider->setRange(0, 100);
    m_thresholdLabel = Named(new QLabel("4000Hz", group), kThresholdLabelId);
    grid->addWidget(m_postCheck, 0, 0, 1, 4);
    grid->addWidget(m_lowLabel, 1, 0);
    grid->addWidget(m_lowEdit, 1, 1);
    grid->addWidget(m_highLabel, 1, 2);
    grid->addWidget(m_highEdit, 1, 3);
    grid->addWidget(m_thresholdTitle, 2, 0, 1, 4);
    grid->addWidget(m_slider, 3, 0, 1, 3);
    grid->addWidget(m_thresholdLabel, 3, 3);
    column->addWidget(group);

    column->addWidget(new QLabel("Original (clean) signal:", this));
    m_cleanCombo = Named(new QComboBox(this), kCleanSignalComboId);
    column->addWidget(m_cleanCombo);
    m_cleanSignal = new CExtraWavCtrl(m_cleanCombo, true);
    m_cleanSignal->setParent(this);
    column->addStretch(1);

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_postCheck, &QCheckBox::clicked, this, [this] { OnPostprocessing(); });
    connect(m_slider, &QSlider::valueChanged, this, [this] { OnSliderDraw(); });
}

bool CMixmaxReconstDlg::UpdateData(bool save) {
    if (save) {
        double low = 0, high = 0;
        // Both values go through locals, so if either fails to read, no member changes and the
        // false return stops Apply.
        if (!ReadDoubleField(m_highEdit, high) || !ReadDoubleField(m_lowEdit, low)) return false;
        m_high = high;
        m_low = low;
        m_modelFile = m_modelFileEdit->text();
        m_postprocessing = m_postCheck->isChecked();
        // The threshold is kept in slider steps; multiplying by 40 gives Hz.
        m_threshold = m_slider->value();
        return true;
    }
    m_modelFileEdit->setText(m_modelFile);
    m_postCheck->setChecked(m_postprocessing);
    m_slider->setValue(m_threshold);
    WriteDoubleField(m_highEdit, m_high);
    WriteDoubleField(m_lowEdit, m_low);
    return true;
}

void CMixmaxReconstDlg::ReadModelFile() { m_modelFile = m_modelFileEdit->text(); }

// Covers every postprocessing control except the Enable check box, which has to stay usable to
// turn them back on.
void CMixmaxReconstDlg::EnablePostprocessing(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_slider, m_lowEdit, m_highEdit, m_thresholdLabel,
                                                      m_thresholdTitle, m_lowLabel, m_highLabel})
        w->setEnabled(enable);
}

void CMixmaxReconstDlg::ShowThreshold(int hz) { m_thresholdLabel->setText(QString::asprintf("%dHz", hz)); }

void CMixmaxReconstDlg::OnPostprocessing() {
    // Saves the whole page. If low or high fail to read, the members keep their old values, but
    // the controls still follow the check box.
    UpdateData(true);
    EnablePostprocessing(m_postCheck->isChecked());
}

void CMixmaxReconstDlg::OnSliderDraw() {
    m_threshold = m_slider->value();
    // For example, value 28 shows 1120Hz.
    ShowThreshold(40 * m_threshold);
}

void CMixmaxReconstDlg::OnBrowse() {
    // Opening starts in the application's model folder, not in the per-user folder that the
    // training page saves to.
    m_initialFolder = CMixmaxDlg::ModelFolder();
    const QString path = AskOpen(this, "Select a MixMax parameter file", m_initialFolder);
    if (path.isEmpty()) return;
    // Only the file member and its edit change; the rest of the page is neither saved nor
    // reloaded.
    m_modelFile = path;
    m_modelFileEdit->setText(m_modelFile);
}

// ---------------------------------------------------------------- the dialog

CMixmaxDlg::CMixmaxDlg()
    : CModuleDialog(kTemplateId, kCommandId, "MixMax"), m_reconst(new CMixmaxReconstDlg), m_train(new CMixmaxTrainDlg) {
    // Links the pages so that a training Browse can fill an empty denoising model name.
    m_train->m_denoisingPage = m_reconst;
}

QString CMixmaxDlg::ModelFolder() {
    // Uses the application's path when the app object exists, and otherwise the folder of the
    // executable.
    if (CWaveloreApp* app = CWaveloreApp::Instance()) return app->MakeAppPath("MixMax Module");
    return QCoreApplication::applicationDirPath() + "/MixMax Module";
}

QString CMixmaxDlg::UserModelFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Falls back to the home folder when no writable app data location is known.
    if (base.isEmpty()) base = QDir::homePath();
    const QString folder = base + "/MixMax Module";
    // mkpath creates the folder and any missing parents, and its result is not checked.
    QDir().mkpath(folder);
    return folder;
}

bool CMixmaxDlg::OnInitDialog() {
    // Denoising is tab 0 and Training is tab 1. OnApply reads tab 1 as training, so this order
    // must stay in step with it.
    m_tab->AddTab(m_reconst, "Denoising", nullptr);
    m_tab->AddTab(m_train, "Training", nullptr);
    InitModuleWithFormat("MixMax - Mixture-Maximum algorithm for speech denoising. The alogrithm estimates a clean "
                         "speech signal from the noisy one, using a speech model data that is constructed in the "
                         "training stage and noise statistics collected from the noisy speech signal.",
                         "Wavelore_Module_MixMax.pdf", FormatRequirement{1, 0x8000, 0}, "");
    return true;
}

void CMixmaxDlg::ResetParameters() {
    // The two file names stay as they are.
    m_reconst->ReadModelFile();
    m_train->ReadModelFile();
    // Defaults: low 0.35, high 0.18, postprocessing on and a threshold of 28 steps, which is 1120
    // Hz.
    m_reconst->m_low = 0.35;
    m_reconst->m_high = 0.18;
    m_reconst->m_postprocessing = true;
    m_reconst->m_threshold = 28;
    m_reconst->EnablePostprocessing(true);
    m_reconst->CleanSignalCombo()->clear();
    m_reconst->CleanSignal()->FillCombo();
    m_reconst->ShowThreshold(40 * 28);
    // Training defaults: frame size 256, 5 iterations, 20 mixtures and window 4, which is
    // Rectangular.
    m_train->m_frameSize = "256";
    m_train->m_iterations = "5";
    m_train->m_mixtures = "20";
    m_train->m_window = 4;
    m_reconst->UpdateData(false);
    m_train->UpdateData(false);
}

void CMixmaxDlg::OnApply() {
    // Both pages are saved whichever job runs, so unreadable low or high values block training
    // too.
    if (!m_reconst->UpdateData(true) || !m_train->UpdateData(true)) return;
    const bool training = m_tab->GetCurSel() == 1;
    // Each job takes the file name from its own page.
    const QString path = training ? m_train->m_modelFile : m_reconst->m_modelFile;
    if (path.isEmpty()) {
        ShowModuleError("Please enter a name of a parameter file");
        return;
    }
    if (!training) {
        // Written as !(x > 0) so that NaN is refused along with zero and negative values. Together
        // with the next check, valid values lie in (0, 1].
        if (!(m_reconst->m_low > 0) || !(m_reconst->m_high > 0)) {
            ShowModuleError("Spectral suppression values must be above zero.");
            return;
        }
        if (m_reconst->m_low > 1 || m_reconst->m_high > 1) {
            ShowModuleError("Spectral suppression values must be below or equal to one.");
            return;
        }
    }

    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    std::unique_ptr<Wav> input = MakeAdjustedInput(view);
    // Both jobs run on this copy, and the copy becomes the output.
    auto copy = std::make_unique<Wav>();
    if (!input || !copy->CreateFrom(input.get(), false, WavKindDerived)) {
        wait.End();
        ShowModuleError("Could not allocate memory for the new signal");
        return;
    }
    const std::string modelPath = path.toStdString();
    std::string report, error;
    bool ok;
    // The training settings keep the combo values as text.
    if (training) {
        MixmaxTrainSettings settings;
        settings.path = modelPath;
        settings.frameSize = m_train->m_frameSize.toStdString();
        settings.mixtures = m_train->m_mixtures.toStdString();
        settings.iterations = m_train->m_iterations.toStdString();
        settings.window = m_train->m_window;
        CProgressDlg progress(window());
        progress.Start("Training:");
        // The progress dialog's block ends with the run, so the dialog closes before any error
        // box.
        ok = RunMixmaxTraining(*copy, settings, &progress, report, error);
    } else {
        // The whole file is checked (not only its header) before anything runs.
        MixmaxHeader header;
        MixmaxModel model;
        // A model file that fails to read stops denoising with the invalid-file message before any
        // reference is fetched.
        if (!MixmaxReadModel(modelPath, model, header)) {
            wait.End();
            ShowModuleError(kMixmaxInvalidModelFile);
            return;
        }
        MixmaxDenoiseParams params;
        params.postprocessing = m_reconst->m_postprocessing;
        // Slider steps to Hz: 28 becomes 1120.
        params.thresholdHz = 40 * m_reconst->m_threshold;
        params.low = m_reconst->m_low;
        params.high = m_reconst->m_high;
        // "<None>" gives no reference.
        std::unique_ptr<Wav> reference = m_reconst->CleanSignal()->GetSelectedWav(this);
        CProgressDlg progress(window());
        progress.Start("Reconstructing:");
        // Denoising reads from the input and writes into the copy. The reference may be null.
        ok = RunMixmaxDenoising(*copy, *input, reference.get(), modelPath, header, params, &progress, report, error);
    }
    if (!ok) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    // The view is checked again because QPointer becomes null if the view was destroyed during the
    // run.
    if (!view || !m_pMainFrame) return;
    m_pMainFrame->AddPendingOutput(std::move(copy), view);
    m_pMainFrame->ShowPendingOutputs();
    // The report is set only after the outputs are shown.
    SetReport(report);
}
