// The Time and Frequency Scrambling module: scrambles a mono 8000 Hz signal
// in frequency and/or time, optionally adds channel noise, descrambles it
// again and shows the descrambled, scrambled and difference signals with a
// graph window per frame.
#pragma once

#include <QWidget>

#include "core/modules/applications/scrambling/Scrambling.h"
#include "gui/framework/CModuleDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// The "General" page: domains, block and frame sizes, window, channel noise.
class CScr2dDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 161;
    static constexpr int kFramesPerBlockListId = 1081;
    static constexpr int kFrameLengthListId = 1082;
    static constexpr int kWindowListId = 1084;
    static constexpr int kNoiseCheckId = 1095;
    static constexpr int kSnrLabelId = 1096;
    static constexpr int kSnrListId = 1097;
    static constexpr int kFrequencyCheckId = 1100;
    static constexpr int kTimeCheckId = 1101;

    explicit CScr2dDlg(QWidget* parent = nullptr);
    // save: controls to members (false when a list has no choice); otherwise
    // members to controls, with the SNR controls enabled as "Noise" says.
    bool UpdateData(bool save);

    int m_frequency = 0;
    int m_time = 0;
    int m_framesPerBlockIndex = -1;  // frames per block = index + 10
    int m_frameLengthIndex = -1;     // 20, 40, 80, 100 ms
    int m_windowIndex = -1;
    int m_noise = 0;
    int m_snrIndex = -1;  // the SNR in dB

    QComboBox* m_snrCombo;
    QLabel* m_snrLabel;

signals:
    // The "Frequency" or "Time" box was clicked: the owner flips that tab.
    void toggleFrequencyTab();
    void toggleTimeTab();

private:
    void OnNoise();

    QCheckBox* m_frequencyCheck;
    QCheckBox* m_timeCheck;
    QComboBox* m_framesCombo;
    QComboBox* m_lengthCombo;
    QComboBox* m_windowCombo;
    QCheckBox* m_noiseCheck;
};

// The "Frequency" page.
class CScrFreqDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 158;
    static constexpr int kBandSplitLabelId = 1074;
    static constexpr int kMaskingRadioId = 1075;
    static constexpr int kFilteringRadioId = 1076;
    static constexpr int kInversionCheckId = 1080;
    static constexpr int kDummyCheckId = 1081;
    static constexpr int kBandsListId = 1082;
    static constexpr int kBandsLabelId = 1083;

    explicit CScrFreqDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);

    int m_bandsIndex = -1;  // 1, 2, 4, 8 bands
    int m_bandSplit = -1;   // 0 masking, 1 filtering
    int m_frequencyInversion = 0;
    int m_dummyInsertion = 0;

private:
    QComboBox* m_bandsCombo;
    QRadioButton* m_masking;
    QRadioButton* m_filtering;
    QCheckBox* m_inversionCheck;
    QCheckBox* m_dummyCheck;
};

// The "Time" page.
class CScrTimeDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 155;
    static constexpr int kAnotherKeyCheckId = 1065;
    static constexpr int kInversionCheckId = 1066;
    static constexpr int kScrambleCheckId = 1067;

    explicit CScrTimeDlg(QWidget* parent = nullptr);
    // Also enables "Descramble with another key" exactly while "Scramble in
    // Time" is checked.
    bool UpdateData(bool save);

    int m_timeInversion = 0;
    int m_scrambleInTime = 0;
    QCheckBox* m_anotherKeyButton;  // read by its check state

private:
    QCheckBox* m_inversionCheck;
    QCheckBox* m_scrambleCheck;
};

class CScrDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32805;
    static constexpr int kTemplateId = 154;
    static constexpr int kTimeTab = 1;
    static constexpr int kFrequencyTab = 2;

    CScrDlg();
    void ResetParameters() override;

    CScr2dDlg* m_generalPage;
    CScrFreqDlg* m_frequencyPage;
    CScrTimeDlg* m_timePage;
    // Seeds the scrambler's random choices (the system clock by default).
    ScramblerClock m_clock;

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    void FlipTab(int index);
    ScramblingSettings Settings() const;
};
