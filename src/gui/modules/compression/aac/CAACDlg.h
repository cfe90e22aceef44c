// The AAC module: codes the selected signal (as stereo 16-bit) with the AAC
// encoder and back, and shows the decoded signal with its window sequence,
// window types and spectra.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The "General" page: profile, quality or average bit rate.
class CAACOPTDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 266;
    static constexpr int kQualityEditId = 1287;
    static constexpr int kProfileComboId = 1288;
    static constexpr int kBitrateEditId = 1289;
    static constexpr int kQualityRadioId = 1294;
    static constexpr int kBitrateRadioId = 1295;

    explicit CAACOPTDlg(QWidget* parent = nullptr);
    // save: controls to members (an edit that holds no number shows the
    // usual box and keeps its member; the result is then false); otherwise
    // members to controls.
    bool UpdateData(bool save);
    // Click on either radio button: reads the page and enables the edit of the mode.
    void OnRateModeClicked();
    void EnableRateEdits();

    int m_profile = -1;      // 0 Main, 1 Low Complexity, 2 Long Term Prediction
    int m_quality = 0;
    int m_bitrateKbps = 0;   // units of 1024 bit/s
    int m_rateMode = 0;      // 0 quality, 1 average bit rate

private:
    QComboBox* m_profileCombo;
    QRadioButton* m_qualityRadio;
    QRadioButton* m_bitrateRadio;
    QLineEdit* m_qualityEdit;
    QLineEdit* m_bitrateEdit;
};

// The "Parameters" page: window sizes and TNS.
class CAACPARAMDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 265;
    static constexpr int kWindowsComboId = 1160;
    static constexpr int kTnsCheckId = 1285;

    explicit CAACPARAMDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    int m_useTns = 0;
    int m_windows = -1;  // 0 long and short, 1 long only, 2 short only

private:
    QComboBox* m_windowsCombo;
    QCheckBox* m_tnsCheck;
};

class CAACDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32925;
    static constexpr int kTemplateId = 267;

    CAACDlg();
    void ResetParameters() override;
    CAACOPTDlg* GeneralPage() const { return m_general; }
    CAACPARAMDlg* ParametersPage() const { return m_parameters; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CAACOPTDlg* m_general;
    CAACPARAMDlg* m_parameters;
};
