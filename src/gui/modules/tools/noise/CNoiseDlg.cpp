/*
 * Builds four noise pages as tabs of the noise dialog: Gaussian and uniform pages holding only an
 * SNR, a periodic page and a file page. In OnApply the current tab picks the noise kind. All four
 * pages are read first, so an unparsable number on any page, even a hidden one, stops Apply. The
 * file page's open dialog and its start folder come from two function-local static slots shared by
 * every instance. Static setters replace them, and passing null restores the defaults. A finished
 * run queues both the noisy copy and the noise itself as pending outputs of the selected view.
 */
#include "gui/modules/tools/noise/CNoiseDlg.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/app/AppSettings.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "core/modules/tools/noise/NoiseAddition.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

namespace {

// The "NoiseDir" setting of the running program.
QString DefaultNoiseDir() {
    // Without a running application instance the folder is an empty string.
    CWaveloreApp* app = CWaveloreApp::Instance();
    return app ? app->Settings().noiseDir : QString();
}

// The program's file dialog, starting at "*.wav" in folder.
QString DefaultChooseFile(QWidget* parent, const QString& folder) {
    QString start = folder;
    if (!start.isEmpty() && !start.endsWith('/')) start += '/';
    start += "*.wav";
    const QString title = "Select an Audio", filter = "WAV file (*.wav);;All files (*.*)";
    CWaveloreApp* app = CWaveloreApp::Instance();
    // The application's dialog service is preferred; QFileDialog is used only when there is no
    // application or no service.
    if (app && app->Dialogs()) return app->Dialogs()->GetOpenFileName(parent, title, start, filter);
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

// The static is initialised on the first call and then shared by every file page in the process.
CNoiseGenDlg::FileChooser& ChooserSlot() {
    static CNoiseGenDlg::FileChooser chooser = DefaultChooseFile;
    return chooser;
}

std::function<QString()>& NoiseDirSlot() {
    static std::function<QString()> source = DefaultNoiseDir;
    return source;
}

}  // namespace

CNoiseSnrPage::CNoiseSnrPage(int templateId, int snrEditId, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(templateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_snrEdit = AddEditRow(form, snrEditId, "SNR [dB]");
}

bool CNoiseSnrPage::UpdateData(bool save) {
    if (!save) {
        WriteDoubleField(m_snrEdit, m_snr);
        return true;
    }
    // Unlike the other pages, the number is read straight into m_snr, and the result is the parse
    // result.
    return ReadDoubleField(m_snrEdit, m_snr);
}

CNoiseTriangleDlg::CNoiseTriangleDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_snrEdit = AddEditRow(form, kSnrEditId, "SNR [dB]");
    m_frequencyEdit = AddEditRow(form, kFrequencyEditId, "Frequency [Hz]");
    m_phaseEdit = AddEditRow(form, kPhaseEditId, "Initial phase (*PI)");
    m_triangle = new QRadioButton("Triangle", this);
    m_triangle->setObjectName(QString::number(kTriangleRadioId));
    m_sinusoid = new QRadioButton("Sinusoid", this);
    m_sinusoid->setObjectName(QString::number(kSinusoidRadioId));
    auto* group = new QButtonGroup(this);
    // The ids 0 and 1 match the values of m_shape.
    group->addButton(m_triangle, 0);
    group->addButton(m_sinusoid, 1);
    form->addRow(m_triangle);
    form->addRow(m_sinusoid);
}

bool CNoiseTriangleDlg::UpdateData(bool save) {
    if (!save) {
        WriteDoubleField(m_snrEdit, m_snr);
        WriteDoubleField(m_frequencyEdit, m_frequency);
        WriteDoubleField(m_phaseEdit, m_phase);
        (m_shape == 1 ? m_sinusoid : m_triangle)->setChecked(true);
        return true;
    }
    // All three numbers are parsed into locals first, so a failure leaves every member, including
    // m_shape, unchanged.
    double snr = 0, frequency = 0, phase = 0;
    if (!ReadDoubleField(m_snrEdit, snr) || !ReadDoubleField(m_frequencyEdit, frequency) ||
        !ReadDoubleField(m_phaseEdit, phase))
        return false;
    m_snr = snr;
    m_frequency = frequency;
    m_phase = phase;
    m_shape = m_sinusoid->isChecked() ? 1 : 0;
    return true;
}

CNoiseGenDlg::FileChooser CNoiseGenDlg::SetFileChooser(FileChooser chooser) {
    // The old chooser is copied out before the slot is replaced. Passing it back later restores
    // it.
    FileChooser previous = ChooserSlot();
    ChooserSlot() = chooser ? std::move(chooser) : FileChooser(DefaultChooseFile);
    return previous;
}

void CNoiseGenDlg::SetNoiseDirSource(std::function<QString()> source) {
    // Unlike SetFileChooser, this does not return the previous source.
    NoiseDirSlot() = source ? std::move(source) : std::function<QString()>(DefaultNoiseDir);
}

CNoiseGenDlg::CNoiseGenDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_snrEdit = AddEditRow(form, kSnrEditId, "SNR [dB]");
    layout->addWidget(new QLabel("Insert from file:", this));
    auto* row = new QHBoxLayout;
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QString::number(kPathEditId));
    auto* browse = new QPushButton("Browse", this);
    browse->setObjectName(QString::number(kBrowseButtonId));
    row->addWidget(m_pathEdit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(browse, &QPushButton::clicked, this, &CNoiseGenDlg::OnBrowse);
}

bool CNoiseGenDlg::UpdateData(bool save) {
    if (!save) {
        WriteDoubleField(m_snrEdit, m_snr);
        m_pathEdit->setText(m_path);
        return true;
    }
    if (!ReadDoubleField(m_snrEdit, m_snr)) return false;
    // The path is taken as typed and is not checked here.
    m_path = m_pathEdit->text();
    return true;
}

void CNoiseGenDlg::OnBrowse() {
    // Saving first keeps a typed SNR. Its result is ignored, so Browse still opens when the SNR
    // does not parse.
    UpdateData(true);
    const QString path = ChooserSlot()(this, NoiseDirSlot()());
    // A cancelled dialog gives an empty path and leaves the current path untouched.
    if (path.isEmpty()) return;
    m_path = path;
    m_pathEdit->setText(path);
}

CNoiseDlg::CNoiseDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Noise & Inter. Addition"),
      m_gauss(new CNoiseGaussDlg),
      m_uniform(new CNoiseUniformDlg),
      m_periodic(new CNoiseTriangleDlg),
      m_file(new CNoiseGenDlg),
      m_seedSource(NoiseSeedNow) {}

bool CNoiseDlg::OnInitDialog() {
    // OnApply compares the selected tab index to NoiseGaussian, NoiseUniform and NoisePeriodic, so
    // this order has to agree with those values. Any other index is taken as the file tab.
    m_tab->AddTab(m_gauss, "Guassian", nullptr);
    m_tab->AddTab(m_uniform, "Uniform", nullptr);
    m_tab->AddTab(m_periodic, "Periodical", nullptr);
    m_tab->AddTab(m_file, "From file", nullptr);
    InitModule("This module facilitates an addition of noise or interference to a signal in order to simulate a "
               "noisy environment.",
               "Wavelore_Tool_NoiseAndInterferenceAddition.pdf", "This module requires a signal",
               "This module works on any kind of signal");
    return true;
}

// Every page gets an SNR of 10 dB. The periodic page gets 1000 Hz, phase 1.5 and the triangle
// shape, and the file path is cleared. Then all four pages are refreshed.
void CNoiseDlg::ResetParameters() {
    m_gauss->m_snr = 10;
    m_uniform->m_snr = 10;
    m_periodic->m_snr = 10;
    m_periodic->m_frequency = 1000;
    m_periodic->m_phase = 1.5;
    m_periodic->m_shape = 0;
    m_file->m_snr = 10;
    m_file->m_path.clear();
    m_gauss->UpdateData(false);
    m_uniform->UpdateData(false);
    m_periodic->UpdateData(false);
    m_file->UpdateData(false);
}

void CNoiseDlg::OnApply() {
    // The short-circuit stops at the first page that fails. Pages after it are not read.
    if (!m_gauss->UpdateData(true) || !m_uniform->UpdateData(true) || !m_periodic->UpdateData(true) ||
        !m_file->UpdateData(true))
        return;
    WaitCursor wait;
    QPointer<WavView> view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    if (!view || !view->GetWav()) return;
    NoiseParams params;
    params.kind = m_tab->GetCurSel();
    switch (params.kind) {
        case NoiseGaussian: params.snrDb = m_gauss->m_snr; break;
        case NoiseUniform: params.snrDb = m_uniform->m_snr; break;
        case NoisePeriodic:
            params.snrDb = m_periodic->m_snr;
            params.frequencyHz = m_periodic->m_frequency;
            params.phasePi = m_periodic->m_phase;
            params.shape = m_periodic->m_shape;
            break;
        // The fourth tab and any unexpected index both run as file noise.
        default:
            params.kind = NoiseFromFile;
            params.snrDb = m_file->m_snr;
            params.path = m_file->m_path.toStdString();
            break;
    }
    // An empty seed source falls back to the current time, so SetSeedSource with an empty function
    // restores the default.
    params.seed = m_seedSource ? m_seedSource() : NoiseSeedNow();
    NoiseOutputs out;
    std::string error;
    const NoiseOutcome outcome = RunNoiseAddition(*view->GetWav(), params, out, error);
    // This runs before the outcome is checked, so even a refused run writes phase 0 back into the
    // periodic page.
    if (out.phaseReset) {
        m_periodic->m_phase = 0;
        m_periodic->UpdateData(false);
    }
    if (outcome == NoiseOutcome::Refused) {
        wait.End();
        ShowModuleError(error);
        return;
    }
    // Only a finished run yields output. Any other outcome besides a refusal ends without a
    // report.
    if (outcome != NoiseOutcome::Done || !view) return;
    SetReport(out.report);
    m_pMainFrame->AddPendingOutput(std::move(out.noisy), view);
    m_pMainFrame->AddPendingOutput(std::move(out.noise), view);
    m_pMainFrame->ShowPendingOutputs();
}
