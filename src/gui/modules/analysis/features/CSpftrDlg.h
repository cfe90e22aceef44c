// The Speech Features module: short-time energy, zero crossings, voice
// activity, voicing and pitch by four methods, shown as tracks, lag graphs
// and a text per frame.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
struct SpeechFeatureParams;

// The "Frame" page.
class CSpftrFrameDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 221;
    static constexpr int kFrameLengthEditId = 1258;
    static constexpr int kOverlapEditId = 1259;

    explicit CSpftrFrameDlg(QWidget* parent = nullptr);
    // save: controls to members (false, after a box, when a number does not read).
    bool UpdateData(bool save);

    // The page's state between exchanges with its two edits, which UpdateData moves in either
    // direction. The defaults are 30 ms frames with no overlap.
    float m_frameLengthMs = 30;
    float m_overlapPercent = 0;

private:
    QLineEdit* m_frameEdit;
    QLineEdit* m_overlapEdit;
};

// The "VAD" page.
class CSpftrSprecDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 222;
    static constexpr int kEnergyCheckId = 1251;
    static constexpr int kZcrCheckId = 1252;
    static constexpr int kEnergyEditId = 1253;
    static constexpr int kZcrEditId = 1254;
    static constexpr int kLogicComboId = 1255;
    static constexpr int kMedianComboId = 1291;

    explicit CSpftrSprecDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    // Clicks on the two feature boxes.
    void OnEnergyClicked();
    void OnZcrClicked();

    // Defaults for the voice activity page: both features are on, with an energy threshold of
    // 0.001 and a zero-crossing threshold of 45. The two combo members start at 0 and 1 less than
    // nothing else; they hold whole-number selections.
    bool m_useEnergy = true;
    float m_energyThreshold = 0.001f;
    bool m_useZcr = true;
    float m_zcrThreshold = 45;
    int m_logic = 0;
    int m_medianIndex = 0;

private:
    // Kept private: the public click handlers and UpdateData are the page's entry points.
    void EnableLogic();

    QCheckBox* m_energyCheck;
    QCheckBox* m_zcrCheck;
    QLineEdit* m_energyEdit;
    QLineEdit* m_zcrEdit;
    QComboBox* m_logicCombo;
    QComboBox* m_medianCombo;
};

// The "Voiced/Unvoiced" page.
class CSpftrMainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 219;
    static constexpr int kZcrCheckId = 1261;
    static constexpr int kEnergyCheckId = 1262;
    static constexpr int kCorrelationCheckId = 1263;
    static constexpr int kAutocorrelationCheckId = 1264;
    static constexpr int kCrossCorrelationCheckId = 1265;
    static constexpr int kCepstrumCheckId = 1266;
    static constexpr int kAmdfCheckId = 1267;
    static constexpr int kFeatureLogicComboId = 1268;
    static constexpr int kMethodLogicComboId = 1269;
    static constexpr int kAutocorrelationRatioEditId = 1270;
    static constexpr int kCrossCorrelationRatioEditId = 1271;
    static constexpr int kCepstrumRatioEditId = 1272;
    static constexpr int kEnergyEditId = 1273;
    static constexpr int kZcrEditId = 1274;

    explicit CSpftrMainDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    void OnZcrClicked();
    void OnEnergyClicked();
    void OnCorrelationClicked();
    // A click on a method box (0 autocorrelation .. 3 AMDF).
    void OnMethodClicked(int method);
    // Every enable rule of the page, from the boxes as they are.
    void EnableAll();

    // Defaults for the voicing page: every feature and method is on, the energy threshold is 0.03,
    // the zero-crossing threshold is 45, and each of the three ratios is 0.35. AMDF has a box but
    // no ratio member.
    bool m_useEnergy = true;
    float m_energyThreshold = 0.03f;
    bool m_useZcr = true;
    float m_zcrThreshold = 45;
    bool m_useCorrelation = true;
    int m_featureLogic = 1;
    bool m_useAutocorrelation = true;
    float m_autocorrelationRatio = 0.35f;
    bool m_useCrossCorrelation = true;
    float m_crossCorrelationRatio = 0.35f;
    bool m_useCepstrum = true;
    float m_cepstrumRatio = 0.35f;
    bool m_useAmdf = true;
    int m_methodLogic = 0;

private:
    void EnableFeatureLogic();

    QCheckBox* m_zcrCheck;
    QCheckBox* m_energyCheck;
    QCheckBox* m_correlationCheck;
    // Four method boxes but only three ratio edits, one per ratio member, because AMDF takes no
    // ratio.
    QCheckBox* m_methodChecks[4];
    QLineEdit* m_ratioEdits[3];
    QLineEdit* m_energyEdit;
    QLineEdit* m_zcrEdit;
    QComboBox* m_featureLogicCombo;
    QComboBox* m_methodLogicCombo;
};

// The "Correlation" page.
class CSpftrPitchrecDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 217;
    static constexpr int kCenterClipEditId = 1250;
    static constexpr int kMinPitchEditId = 1266;
    static constexpr int kMaxPitchEditId = 1267;

    explicit CSpftrPitchrecDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    // Defaults: clipping at 65 percent and a pitch search range of 50 to 400 Hz.
    float m_centerClipPercent = 65;
    float m_minPitchHz = 50;
    float m_maxPitchHz = 400;

private:
    QLineEdit* m_clipEdit;
    QLineEdit* m_minEdit;
    QLineEdit* m_maxEdit;
};

// The module dialog for speech features holds its four pages. The accessors expose each page's
// public members directly, and Params() gathers them into one analysis parameter set.
class CSpftrDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32886;
    static constexpr int kTemplateId = 209;

    CSpftrDlg();
    // Overrides the framework hook that puts the pages back to their starting values.
    void ResetParameters() override;

    CSpftrFrameDlg* FramePage() const { return m_frame; }
    CSpftrSprecDlg* VadPage() const { return m_vad; }
    CSpftrMainDlg* VoicingPage() const { return m_voicing; }
    CSpftrPitchrecDlg* CorrelationPage() const { return m_correlation; }
    // The pages' values as analysis parameters.
    SpeechFeatureParams Params() const;

protected:
    // Framework hooks: OnInitDialog sets the dialog up, and OnApply runs the analysis on the
    // selected signal.
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CSpftrFrameDlg* m_frame;
    CSpftrSprecDlg* m_vad;
    CSpftrMainDlg* m_voicing;
    CSpftrPitchrecDlg* m_correlation;
};
