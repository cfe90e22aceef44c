// The Power Spectrum Estimation module: periodogram, Bartlett, Welch and
// minimum variance spectra of the selected signal, shown as a graph per
// time segment of its converted copy.
#pragma once

#include <QString>
#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The "Estimation" page.
class CPseWelchDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 254;
    static constexpr int kFrameLengthEditId = 1285;
    static constexpr int kOverlapEditId = 1286;
    static constexpr int kWindowComboId = 1130;
    static constexpr int kOrderEditId = 1302;
    static constexpr int kCalculateMvCheckId = 1301;
    static constexpr int kEstimatorComboId = 1290;

    explicit CPseWelchDlg(QWidget* parent = nullptr);
    // save: controls to members, refusing a value out of its range with a box
    // (false); otherwise members to controls. Quiet reading keeps the member
    // of a field that does not read, without a box.
    bool UpdateData(bool save, bool quiet = false);
    // The estimator combo's selection changed.
    void OnEstimatorChange();
    // The "Calculate MV" box was clicked.
    void OnCalculateMv();
    // The selected signal's length in whole milliseconds.
    void SetSignalLength(int milliseconds);

    float m_frameLengthMs = 30;
    float m_overlapPercent = 50;
    QString m_windowType = "Rectangular";
    int m_order = 25;
    bool m_calculateMv = false;
    int m_estimator = 2;  // Welch
    bool m_mvToggle = false;
    int m_signalLengthMs = 0;

private:
    QLineEdit* m_frameEdit;
    QLineEdit* m_overlapEdit;
    QComboBox* m_windowCombo;
    QLineEdit* m_orderEdit;
    QCheckBox* m_mvCheck;
    QComboBox* m_estimatorCombo;
};

class CPseDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32923;
    static constexpr int kTemplateId = 253;

    CPseDlg();
    // The page keeps its values: there is nothing to reset.
    void ResetParameters() override {}
    void OnSignalSelected(Wav* wav) override;
    CPseWelchDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CPseWelchDlg* m_page;
};
