/*
 * Sets up a quality-evaluation dialog with SNR, LSD, PESQ and PEAQ tabs and a test-signal list
 * placed above the tabs. The selected view's signal is the reference, and the test signal comes
 * from the list through CExtraWavCtrl. Apply is enabled only while QevalAcceptsReference approves
 * the selected signal for the current tab. That check runs again on each tab change, and a left
 * click on the disabled button shows the reason. OnApply saves the SNR, LSD and PEAQ pages, copies
 * their values into QevalParams with the tab index as method, and runs RunQualityEvaluation. Only
 * PEAQ gets a progress window; the result becomes the report or an error box.
 */
#include "gui/modules/tools/quality/CQevalDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PageFields.h"
#include "core/modules/tools/quality/QualityEvaluation.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

namespace {

// Both helpers set the object name to the numeric id as text.
QLabel* NamedLabel(const QString& text, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    return label;
}

QLineEdit* NamedEdit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

// Starts the progress window with its title at the first percentage.
class LazyProgress : public ProgressSink {
public:
    // Holds a reference to the dialog, so the dialog has to outlive the sink. In OnApply the
    // dialog is declared first and therefore destroyed last.
    LazyProgress(CProgressDlg& dialog, QString title) : m_dialog(dialog), m_title(std::move(title)) {}
    // The first percentage starts the window and later ones only update it. A measure that never
    // reports a percentage never shows the window.
    void SetPercent(int percent) override {
        if (!m_started) {
            m_dialog.Start(m_title);
            m_started = true;
        }
        m_dialog.SetPercent(percent);
    }

private:
    CProgressDlg& m_dialog;
    QString m_title;
    bool m_started = false;
};

}  // namespace

CQevalSnrDlg::CQevalSnrDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_segmentalCheck = new QCheckBox("Segmental SNR", this);
    m_segmentalCheck->setObjectName(QString::number(kSegmentalCheckId));
    form->addRow(m_segmentalCheck);
    m_segmentLabel = NamedLabel("Segment length [ms]", kSegmentLabelId, this);
    m_segmentEdit = NamedEdit(kSegmentEditId, this);
    form->addRow(m_segmentLabel, m_segmentEdit);
    m_overlapLabel = NamedLabel("Overlap [%]", kOverlapLabelId, this);
    m_overlapEdit = NamedEdit(kOverlapEditId, this);
    form->addRow(m_overlapLabel, m_overlapEdit);
    // The numbers are saved first. m_segmental is then set directly because UpdateData(true)
    // returns before reaching it when a number fails to parse.
    connect(m_segmentalCheck, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        m_segmental = m_segmentalCheck->isChecked();
        EnableSegmentControls();
    });
}

bool CQevalSnrDlg::UpdateData(bool save) {
    if (!save) {
        m_segmentalCheck->setChecked(m_segmental);
        WriteIntField(m_segmentEdit, m_segmentMs);
        WriteIntField(m_overlapEdit, m_overlap);
        return true;
    }
    int64_t ms = 0, overlap = 0;
    if (!ReadIntField(m_segmentEdit, ms) || !ReadIntField(m_overlapEdit, overlap)) return false;
    m_segmental = m_segmentalCheck->isChecked();
    m_segmentMs = ms;
    m_overlap = overlap;
    return true;
}

void CQevalSnrDlg::EnableSegmentControls() {
    // Both labels and both edits follow m_segmental, so non-segmental SNR greys out the whole
    // segment setup.
    for (QWidget* w : {static_cast<QWidget*>(m_segmentLabel), static_cast<QWidget*>(m_segmentEdit),
                       static_cast<QWidget*>(m_overlapEdit), static_cast<QWidget*>(m_overlapLabel)})
        w->setEnabled(m_segmental);
}

CQevalSpecDlg::CQevalSpecDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_segmentEdit = AddEditRow(form, kSegmentEditId, "Segment length [ms]");
    m_overlapEdit = AddEditRow(form, kOverlapEditId, "Overlap [%]");
}

bool CQevalSpecDlg::UpdateData(bool save) {
    if (!save) {
        WriteIntField(m_segmentEdit, m_segmentMs);
        WriteIntField(m_overlapEdit, m_overlap);
        return true;
    }
    int64_t ms = 0, overlap = 0;
    if (!ReadIntField(m_segmentEdit, ms) || !ReadIntField(m_overlapEdit, overlap)) return false;
    m_segmentMs = ms;
    m_overlap = overlap;
    return true;
}

CQevalPesqDlg::CQevalPesqDlg(QWidget* parent) : QWidget(parent) { setObjectName(QString::number(kTemplateId)); }

CQevalPeaqDlg::CQevalPeaqDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    m_offsetEdit = AddEditRow(form, kOffsetEditId, "Samples offset [samples]");
    m_levelEdit = AddEditRow(form, kLevelEditId, "Sound Pressure Level [dB]");
}

bool CQevalPeaqDlg::UpdateData(bool save) {
    if (!save) {
        WriteIntField(m_offsetEdit, m_offset);
        // The level is shown with one decimal, so 92 appears as "92.0".
        m_levelEdit->setText(QString::number(m_level, 'f', 1));
        return true;
    }
    int64_t offset = 0;
    double level = 0;
    if (!ReadIntField(m_offsetEdit, offset) || !ReadDoubleField(m_levelEdit, level)) return false;
    m_offset = offset;
    m_level = level;
    return true;
}

CQevalDlg::CQevalDlg()
    : CModuleDialog(kTemplateId, kCommandId, "Quality Evaluation"),
      m_combo(new QComboBox(this)),
      m_snr(new CQevalSnrDlg),
      m_lsd(new CQevalSpecDlg),
      m_pesq(new CQevalPesqDlg),
      m_peaq(new CQevalPeaqDlg) {
    // The test-signal list is owned by this dialog, and CExtraWavCtrl works on it.
    m_combo->setObjectName(QString::number(kTestSignalComboId));
    m_testCtrl = new CExtraWavCtrl(m_combo, false);
    m_testCtrl->setParent(this);
    // "Test signal:" and its list stand between the title and the pages.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
        box->insertWidget(1, new QLabel("Test signal:", this));
        box->insertWidget(2, m_combo);
    }
}

CQevalDlg::~CQevalDlg() = default;

bool CQevalDlg::OnInitDialog() {
    m_tab->AddTab(m_snr, "SNR", "SNR - Signal to Noise Ratio (Segmental or non-Segmental)");
    m_tab->AddTab(m_lsd, "LSD", "LSD - Log Spectral Distance");
    m_tab->AddTab(m_pesq, "PESQ",
                  "PESQ - Perceptual Evaluation of Speech Quality measurement according to ITU-T recommendation P.862");
    m_tab->AddTab(m_peaq, "PEAQ",
                  "PEAQ - Perceptual Evaluation of Audio Quality measurement according to ITU-R recommendation "
                  "BS.1387-1");
    // PESQ has no fields, so only the other three pages are saved. Apply is then re-judged for the
    // new tab against the main frame's selected signal.
    connect(m_tab, &CXTabCtrl::tabSelChanged, this, [this] {
        m_snr->UpdateData(true);
        m_lsd->UpdateData(true);
        m_peaq->UpdateData(true);
        OnSignalSelected(m_pMainFrame ? m_pMainFrame->GetSelectedWav() : nullptr);
    });
    InitModule("This module comprises few objective audio and speech quality measures. These measures enable "
               "evaluation of the quality of a test signal compared to a reference signal.\r\n\r\n"
               "SNR - Signal to Noise Ratio (Segmental or non-Segmental)\r\n\r\n"
               "LSD - Log Spectral Distance.\r\n\r\n"
               "PESQ - Perceptual Evaluation of Speech Quality measurement according to ITU-T recommendation "
               "P.862.\r\n\r\n"
               "PEAQ - Perceptual Evaluation of Audio Quality measurement according to ITU-R recommendation "
               "BS.1387-1.",
               "Wavelore_Tool_QualityEvaluation.pdf",
               "PESQ - only 8 or 16 khz, 16 bit signal. PEAQ - only 44.1 khz or more signal", "");
    return true;
}

// The list is emptied before FillCombo refills it. SNR defaults to segmental, and both SNR and LSD
// default to 32 ms segments with 0% overlap. PEAQ defaults to offset 0 at 92 dB.
void CQevalDlg::ResetParameters() {
    m_combo->clear();
    m_testCtrl->FillCombo();
    m_snr->m_segmental = true;
    m_snr->m_segmentMs = 32;
    m_snr->m_overlap = 0;
    m_lsd->m_segmentMs = 32;
    m_lsd->m_overlap = 0;
    m_peaq->m_offset = 0;
    m_peaq->m_level = 92.0;
    m_snr->UpdateData(false);
    m_snr->EnableSegmentControls();
    m_lsd->UpdateData(false);
    m_peaq->UpdateData(false);
}

void CQevalDlg::OnSignalSelected(Wav* wav) {
    // A null signal always disables Apply; otherwise the current tab's method decides.
    m_applyButton->setEnabled(wav && QevalAcceptsReference(wav, m_tab->GetCurSel()));
}

bool CQevalDlg::eventFilter(QObject* watched, QEvent* event) {
    // Left presses on Apply while it is disabled are consumed and answered with the current tab's
    // reason. Every other event goes to the base filter.
    if (watched == m_applyButton && !m_applyButton->isEnabled() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShowModuleError(QevalDisabledMessage(m_tab->GetCurSel()));
        return true;
    }
    return CModuleDialog::eventFilter(watched, event);
}

void CQevalDlg::OnApply() {
    WaitCursor wait;
    WavView* view = m_pMainFrame ? m_pMainFrame->GetSelectedView() : nullptr;
    // Unlike the other modules, the view is checked before the pages are read.
    if (!view || !view->GetWav()) return;
    if (!m_snr->UpdateData(true) || !m_lsd->UpdateData(true) || !m_peaq->UpdateData(true)) return;
    // The test signal is owned here and is released when OnApply returns.
    std::unique_ptr<Wav> test = m_testCtrl->GetSelectedWav(this);
    if (!test) return;
    QevalParams params;
    params.method = m_tab->GetCurSel();
    params.segmental = m_snr->m_segmental;
    params.snrSegmentMs = m_snr->m_segmentMs;
    params.snrOverlap = m_snr->m_overlap;
    params.lsdSegmentMs = m_lsd->m_segmentMs;
    params.lsdOverlap = m_lsd->m_overlap;
    params.peaqOffset = m_peaq->m_offset;
    params.peaqLevelDb = m_peaq->m_level;

    std::string report, error;
    bool ok;
    // Only PEAQ reports progress. The window and sink are destroyed at the end of this branch,
    // before any error box.
    if (params.method == QevalPeaq) {
        // The progress window shows once the measure starts (not for a refusal).
        CProgressDlg progress(window());
        LazyProgress sink(progress, "Calculating PEAQ:");
        ok = RunQualityEvaluation(*view->GetWav(), *test, params, &sink, report, error);
    } else {
        ok = RunQualityEvaluation(*view->GetWav(), *test, params, nullptr, report, error);
    }
    if (!ok) {
        // The cursor is ended before the error box is shown.
        wait.End();
        ShowModuleError(error);
        return;
    }
    SetReport(report);
}
