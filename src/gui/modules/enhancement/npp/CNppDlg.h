// The MELPe-NPP module: the noise pre-processor of the MELPe coder on a mono
// 16-bit 8000 Hz signal. It makes the cleaned signal with its spectrum,
// absence-probability and gain graphs, and a signal that shows the voice
// activity decisions as tracks; with a clean reference it reports PESQ.
#pragma once

#include <QWidget>

#include "core/modules/enhancement/npp/NppRun.h"
#include "gui/framework/CModuleDialog.h"

class CExtraWavCtrl;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// The "General" page: rate, window, clean reference and the display switches.
class CNppMainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 227;
    static constexpr int kCleanSignalComboId = 1130;
    static constexpr int k2400RadioId = 1261;
    static constexpr int k1200RadioId = 1262;
    static constexpr int kWindowComboId = 1279;

    explicit CNppMainDlg(QWidget* parent = nullptr);
    ~CNppMainDlg() override;
    bool UpdateData(bool save);
    CExtraWavCtrl* CleanSignal() const { return m_cleanSignal; }
    QComboBox* CleanSignalCombo() const { return m_cleanCombo; }

    int m_rate = -1;    // 0 "2400 Kbps", 1 "1200 Kbps"
    int m_window = -1;  // 0 Tukey, 1 Bartlett, 2 Rectangular
    int m_showVad = 0;
    int m_showSpectra = 0;
    int m_showQk = 0;
    int m_showPesq = 0;
    int m_showCoefficients = 0;

private:
    QComboBox* m_cleanCombo;
    CExtraWavCtrl* m_cleanSignal;
    QRadioButton* m_2400;
    QRadioButton* m_1200;
    QComboBox* m_windowCombo;
};

// The "VAD" page: the thresholds of the noise-frame decision.
class CNppVADDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 230;
    static constexpr int kGammaEditId = 1259;
    static constexpr int kGammaMaxEditId = 1260;

    explicit CNppVADDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    double m_gammaMaxThreshold = 0;
    double m_gammaThreshold = 0;

private:
    QLineEdit* m_gammaEdit;
    QLineEdit* m_gammaMaxEdit;
};


// The "Eta" page: the weight of the previous frame in the a priori SNR.
class CNppEtaDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 236;
    static constexpr int kSliderId = 1276;
    static constexpr int kValueLabelId = 1277;

    explicit CNppEtaDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    // A slider move: the label shows the position / 1000.
    void OnHScroll();
    QSlider* Slider() const { return m_slider; }

    int m_alphaEta = 0;
    QString m_alphaEtaText;

private:
    QSlider* m_slider;
    QLabel* m_valueLabel;
};

// The "qk" page: the speech absence probability and the estimator.
class CNppQKDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 234;
    static constexpr int kSliderId = 1270;
    static constexpr int kMaxQkEditId = 1271;
    static constexpr int kMinQkEditId = 1272;
    static constexpr int kValueLabelId = 1273;
    static constexpr int kGammaQEditId = 1275;
    static constexpr int kEstimatorComboId = 1288;

    explicit CNppQKDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    void OnHScroll();
    QSlider* Slider() const { return m_slider; }

    double m_maxQk = 0;
    double m_minQk = 0;
    int m_alphaQ = 0;
    QString m_alphaQText;
    double m_gammaQThreshold = 0;
    int m_estimator = 0;  // 0 "MM-LSA", 1 "OM-LSA MCRA"

private:
    QSlider* m_slider;
    QLineEdit* m_maxQkEdit;
    QLineEdit* m_minQkEdit;
    QLabel* m_valueLabel;
    QLineEdit* m_gammaQEdit;
    QComboBox* m_estimatorCombo;
};

class CNppDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32903;
    static constexpr int kTemplateId = 245;

    CNppDlg();
    void ResetParameters() override;
    // Replaces the look for pressed keys during the run (tests); an empty
    // probe restores the event-loop watcher.
    void SetKeyProbe(NppKeyProbe probe) { m_keyProbe = std::move(probe); }

    CNppMainDlg* MainPage() const { return m_main; }
    CNppVADDlg* VadPage() const { return m_vad; }
    CNppEtaDlg* EtaPage() const { return m_eta; }
    CNppQKDlg* QkPage() const { return m_qk; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CNppMainDlg* m_main;
    CNppVADDlg* m_vad;
    CNppEtaDlg* m_eta;
    CNppQKDlg* m_qk;
    NppKeyProbe m_keyProbe;
};
