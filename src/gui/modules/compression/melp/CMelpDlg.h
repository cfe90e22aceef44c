// The MELP module: runs the 2.4 kbit/s MELP coder over the selected signal
// with six features that can be switched off and shows the synthesized
// speech with its per-frame graphs, the pitch, the band voicing and the
// excitation.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QCheckBox;

// The "Features in use" page: one check box per coder feature (1 on).
class CMELPOPTIONSDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 252;
    static constexpr int kQuantizationId = 1279;
    static constexpr int kAperiodicPulsesId = 1280;
    static constexpr int kFourierModelingId = 1281;
    static constexpr int kTwoGainsId = 1282;
    static constexpr int kPulseDispersionId = 1283;
    static constexpr int kSpectralEnhancementId = 1284;

    explicit CMELPOPTIONSDlg(QWidget* parent = nullptr);
    // save: check boxes to members; otherwise members to check boxes.
    bool UpdateData(bool save);

    int m_quantization = 0;
    int m_aperiodicPulses = 0;
    int m_fourierModeling = 0;
    int m_pulseDispersion = 0;
    int m_spectralEnhancement = 0;
    int m_twoGains = 0;

private:
    QCheckBox* Box(int id) const;
};

// The display choices. The page is never shown: every display is made on
// every Apply.
class CMelpButtonsDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 250;
    static constexpr int kAnalysisWindowId = 1240;
    static constexpr int kPitchId = 1278;
    static constexpr int kVoicingId = 1238;
    static constexpr int kExcitationId = 1241;
    static constexpr int kShowMeasuresId = 1242;

    int m_analysisWindow = 0;
    int m_pitch = 0;
    int m_voicing = 0;
    int m_excitation = 0;
    int m_showMeasures = 0;
};

class CMelpDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32917;
    static constexpr int kTemplateId = 251;

    CMelpDlg();
    ~CMelpDlg() override;
    void ResetParameters() override;
    CMELPOPTIONSDlg* FeaturesPage() const { return m_options; }
    const CMelpButtonsDlg& Displays() const { return m_buttons; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CMELPOPTIONSDlg* m_options;
    CMelpButtonsDlg m_buttons;
};
