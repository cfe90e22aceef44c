// The OM-LSA module: denoises a mono signal (8 or 16 bits, any rate) with the
// optimally modified log-spectral amplitude estimator and shows the spectra
// and the two probabilities per frame; with a clean reference the report
// gives segmental SNR, LSD and PESQ.
#pragma once

#include <QWidget>

#include "core/modules/enhancement/omlsa/Omlsa.h"
#include "gui/framework/CModuleDialog.h"

class CExtraWavCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The "OM-LSA" page.
class COmlsaEnhancementDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 248;
    static constexpr int kWindowComboId = 1130;
    static constexpr int kCleanSignalComboId = 1270;
    static constexpr int kFrameLengthEditId = 1273;
    static constexpr int kOverlapEditId = 1278;
    static constexpr int kGainFloorEditId = 1281;
    static constexpr int kAutoAprioriCheckId = 1283;
    static constexpr int kAprioriEditId = 1285;
    static constexpr int kAutoNoiseCheckId = 1287;
    static constexpr int kNoiseEditId = 1289;

    explicit COmlsaEnhancementDlg(QWidget* parent = nullptr);
    ~COmlsaEnhancementDlg() override;
    // save: controls to members (false after a box when a number is not
    // valid); otherwise members to controls and the edits' enabled state.
    bool UpdateData(bool save);
    // The smoothing constants of the checked auto boxes from frame length,
    // overlap and rate; a box for an impossible length or overlap.
    void UpdateAutoSmoothing();
    void OnAutoApriori();
    void OnAutoNoise();
    // Text change of the frame length or overlap edit.
    void OnLengthChange();

    CExtraWavCtrl* CleanSignal() const { return m_cleanSignal; }
    QComboBox* CleanSignalCombo() const { return m_cleanCombo; }

    double m_frameLength = 0;
    double m_overlap = 0;
    double m_aprioriSmoothing = 0;
    bool m_autoApriori = false;
    bool m_autoNoise = false;
    double m_noiseSmoothing = 0;
    int m_window = -1;  // 0 Bartlett, 1 Blackman, 2 Hamming, 3 Hann
    double m_gainFloor = 0;
    double m_sampleRate = 0;  // rate of the signal last selected, -1 for none

private:
    void EnableSmoothingEdits();

    QLineEdit* m_frameLengthEdit;
    QLineEdit* m_overlapEdit;
    QLineEdit* m_aprioriEdit;
    QCheckBox* m_autoAprioriCheck;
    QCheckBox* m_autoNoiseCheck;
    QLineEdit* m_noiseEdit;
    QComboBox* m_windowCombo;
    QLineEdit* m_gainFloorEdit;
    QComboBox* m_cleanCombo;
    CExtraWavCtrl* m_cleanSignal;
};

class COmlsaDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32918;
    static constexpr int kTemplateId = 247;

    COmlsaDlg();
    void ResetParameters() override;
    // A new rate recomputes the automatic smoothing constants.
    void OnSignalSelected(Wav* wav) override;
    // Replaces the look for pressed keys during the run (tests); an empty
    // probe restores the event-loop watcher.
    void SetKeyProbe(OmlsaKeyProbe probe) { m_keyProbe = std::move(probe); }
    COmlsaEnhancementDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    COmlsaEnhancementDlg* m_page;
    OmlsaKeyProbe m_keyProbe;
};
