// The Kalman filtering module: denoises a mono 16-bit signal with a Kalman
// filter whose speech model EM re-estimates frame by frame. The noise model
// is estimated from the beginning of the signal or typed in; with a clean
// reference the report gives segmental SNR, LSD and PESQ.
#pragma once

#include <QWidget>

#include "core/modules/enhancement/kalman/KemRun.h"
#include "gui/framework/CModuleDialog.h"

class CExtraWavCtrl;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The "General" page.
class CKemMainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 269;
    static constexpr int kFrameLengthEditId = 1302;
    static constexpr int kLpcOrderEditId = 1304;
    static constexpr int kIterationsEditId = 1305;
    static constexpr int kCleanSignalComboId = 1293;

    explicit CKemMainDlg(QWidget* parent = nullptr);
    // save: controls to members, then the range checks (false after a box);
    // otherwise members to controls.
    bool UpdateData(bool save);

    CExtraWavCtrl* CleanSignal() const { return m_cleanSignal; }
    QComboBox* CleanSignalCombo() const { return m_cleanCombo; }

    int m_lpcOrder = 10;
    int m_frameLength = 25;  // ms
    int m_iterations = 5;

private:
    QLineEdit* m_frameLengthEdit;
    QLineEdit* m_lpcOrderEdit;
    QLineEdit* m_iterationsEdit;
    QComboBox* m_cleanCombo;
    CExtraWavCtrl* m_cleanSignal;
};

// The "Noise Estimation" page.
class CKemNoiseDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 270;
    static constexpr int kNoiseOrderEditId = 1308;
    static constexpr int kEstimateRadioId = 1292;
    static constexpr int kNoiseLengthEditId = 1307;
    static constexpr int kPredefinedRadioId = 1293;
    static constexpr int kPowerEditId = 1316;
    // coef 1 .. coef 6
    static constexpr int kCoefEditIds[6] = {1310, 1313, 1311, 1312, 1315, 1314};

    explicit CKemNoiseDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    // Enables the noise length or the power and the coefficients up to the order.
    void UpdateControls();
    void OnEstimateNoise();
    void OnPredefinedNoise();
    // Text change of the noise order.
    void OnNoiseOrderChange();

    int m_noiseOrder = 1;
    double m_power = 0;
    double m_coef[6] = {};
    double m_noiseLength = 100;  // ms
    bool m_estimateNoise = true;
    int m_noiseSource = 0;  // 0: estimate, 1: pre-defined

private:
    QLineEdit* m_noiseOrderEdit;
    QLineEdit* m_noiseLengthEdit;
    QLineEdit* m_powerEdit;
    QLineEdit* m_coefEdits[6];
    QRadioButton* m_estimateRadio;
    QRadioButton* m_predefinedRadio;
};

class CKemDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32931;
    static constexpr int kTemplateId = 268;

    CKemDlg();
    // Refills the reference list; the parameters keep their values.
    void ResetParameters() override;
    // Replaces the look for pressed keys during the run (tests); an empty
    // probe restores the event-loop watcher.
    void SetKeyProbe(KemKeyProbe probe) { m_keyProbe = std::move(probe); }
    CKemMainDlg* MainPage() const { return m_main; }
    CKemNoiseDlg* NoisePage() const { return m_noise; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CKemNoiseDlg* m_noise;
    CKemMainDlg* m_main;
    KemKeyProbe m_keyProbe;
};
