// The Quality Evaluation module (Tools menu): measures a test signal, chosen
// in the module's combo box, against the signal selected in the Tree Bar with
// SNR (plain or segmental), log-spectral distance, PESQ or PEAQ. Its report
// shows only in its report box; it opens no signal.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class CExtraWavCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The "SNR" page.
class CQevalSnrDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 199;
    static constexpr int kSegmentalCheckId = 1205;
    static constexpr int kSegmentLabelId = 1206;
    static constexpr int kSegmentEditId = 1207;
    static constexpr int kOverlapEditId = 1208;
    static constexpr int kOverlapLabelId = 1209;

    explicit CQevalSnrDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    // The segment controls follow the "Segmental SNR" box.
    void EnableSegmentControls();

    bool m_segmental = true;
    int64_t m_segmentMs = 32;
    int64_t m_overlap = 0;

private:
    QCheckBox* m_segmentalCheck;
    QLabel* m_segmentLabel;
    QLineEdit* m_segmentEdit;
    QLineEdit* m_overlapEdit;
    QLabel* m_overlapLabel;
};

// The "LSD" page.
class CQevalSpecDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 200;
    static constexpr int kSegmentEditId = 1212;
    static constexpr int kOverlapEditId = 1213;

    explicit CQevalSpecDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    int64_t m_segmentMs = 32;
    int64_t m_overlap = 0;

private:
    QLineEdit* m_segmentEdit;
    QLineEdit* m_overlapEdit;
};

// The "PESQ" page: no parameters.
class CQevalPesqDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 201;
    explicit CQevalPesqDlg(QWidget* parent = nullptr);
    bool UpdateData(bool) { return true; }
};

// The "PEAQ" page.
class CQevalPeaqDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 202;
    static constexpr int kOffsetEditId = 1208;
    static constexpr int kLevelEditId = 1209;

    explicit CQevalPeaqDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    int64_t m_offset = 0;
    double m_level = 92.0;

private:
    QLineEdit* m_offsetEdit;
    QLineEdit* m_levelEdit;
};

class CQevalDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32875;
    static constexpr int kTemplateId = 198;
    static constexpr int kTestSignalComboId = 1130;

    CQevalDlg();
    ~CQevalDlg() override;
    void ResetParameters() override;
    // Apply is enabled for a selected signal that the chosen measure accepts.
    void OnSignalSelected(Wav* wav) override;

    CExtraWavCtrl* TestSignalCtrl() const { return m_testCtrl; }
    CQevalSnrDlg* SnrPage() const { return m_snr; }
    CQevalSpecDlg* LsdPage() const { return m_lsd; }
    CQevalPeaqDlg* PeaqPage() const { return m_peaq; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_combo;
    CExtraWavCtrl* m_testCtrl;
    CQevalSnrDlg* m_snr;
    CQevalSpecDlg* m_lsd;
    CQevalPesqDlg* m_pesq;
    CQevalPeaqDlg* m_peaq;
};
