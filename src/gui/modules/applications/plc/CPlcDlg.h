// The Packet Loss Concealment module: a G.711 channel that loses 10 ms
// packets by an IID or a burst model and conceals them with G.711 Appendix I
// or one of its variants; shows the received and the repaired signal with
// the concealment's tracks, and the difference signal.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "gui/framework/CModuleDialog.h"

class QLabel;
class QLineEdit;
class QRadioButton;

// The "PLC" page: G.711 law and concealment algorithm.
class CPlcParDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 205;
    static constexpr int kALawRadioId = 1220;
    static constexpr int kMuLawRadioId = 1221;
    static constexpr int kAppendixIRadioId = 1222;
    static constexpr int kNoOlaRadioId = 1223;
    static constexpr int kNoAttenuationRadioId = 1224;
    static constexpr int kLastPeriodRadioId = 1225;

    explicit CPlcParDlg(QWidget* parent = nullptr);
    // save: controls to members; otherwise members to controls.
    bool UpdateData(bool save);

    int m_law = 1;   // 0 A-law, 1 µ-law
    int m_mode = 0;  // PlcMode

private:
    QRadioButton* m_laws[2];
    QRadioButton* m_modes[4];
};

// The "Noise" page: loss model, probability and burst length.
class CPlcNseDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 206;
    static constexpr int kIidRadioId = 1227;
    static constexpr int kBurstRadioId = 1228;
    static constexpr int kProbabilityEditId = 1229;
    static constexpr int kBurstGroupId = 1232;
    static constexpr int kMuLabelId = 1233;
    static constexpr int kMuEditId = 1234;
    static constexpr int kSigmaLabelId = 1235;
    static constexpr int kSigmaEditId = 1236;

    explicit CPlcNseDlg(QWidget* parent = nullptr);
    // save: controls to members (false, with the box shown, when an edit
    // holds no number); otherwise members to controls.
    bool UpdateData(bool save);
    // The burst fields are enabled exactly for "Burst Noise".
    void EnableBurstFields(bool enable);

    int m_model = 1;  // 0 IID, 1 burst
    double m_probability = 0.1;
    double m_mu = 3;
    double m_sigma = 1;

private:
    QRadioButton* m_iid;
    QRadioButton* m_burst;
    QLineEdit* m_probabilityEdit;
    QLabel* m_burstGroup;
    QLabel* m_muLabel;
    QLineEdit* m_muEdit;
    QLabel* m_sigmaLabel;
    QLineEdit* m_sigmaEdit;
};

class CPlcDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32879;
    static constexpr int kTemplateId = 204;

    CPlcDlg();
    void ResetParameters() override;
    // Seed of the loss model; by default the clock at each Apply.
    void SetSeedSource(std::function<uint32_t()> source) { m_seedSource = std::move(source); }

    CPlcParDlg* PlcPage() const { return m_plc; }
    CPlcNseDlg* NoisePage() const { return m_noise; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CPlcParDlg* m_plc;
    CPlcNseDlg* m_noise;
    std::function<uint32_t()> m_seedSource;
};
