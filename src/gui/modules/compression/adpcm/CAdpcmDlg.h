// The ADPCM module: codes the selected signal with G.726 (over G.711) or IMA
// ADPCM and shows the reconstructed signal, the prediction error with the
// coder's adaptation tracks, and the difference signal.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QComboBox;
class QLabel;
class QRadioButton;

// The "ADPCM" page: method, G.711 law and G.726 bits per code.
class CAdpcmG726Dlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 165;
    static constexpr int kALawRadioId = 1110;
    static constexpr int kMuLawRadioId = 1111;
    static constexpr int kBitsComboId = 1113;
    static constexpr int kMethodComboId = 1130;
    static constexpr int kBitsLabelId = 1285;

    explicit CAdpcmG726Dlg(QWidget* parent = nullptr);
    // save: controls to members; otherwise members to controls (and the
    // enabled state of the G.726 controls). False when a choice is missing.
    bool UpdateData(bool save);
    // Selection change of the method: the law and bit controls are enabled
    // exactly for G.726.
    void OnMethodChange();

    int m_bitsIndex = -1;  // bits per code minus 2
    int m_law = -1;        // 0 A-law, 1 µ-law
    int m_method = -1;     // 0 G.726, 1 IMA

private:
    void EnableG726Controls(bool enable);

    QComboBox* m_methodCombo;
    QRadioButton* m_aLaw;
    QRadioButton* m_muLaw;
    QLabel* m_bitsLabel;
    QComboBox* m_bitsCombo;
};

class CAdpcmDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32810;
    static constexpr int kTemplateId = 163;

    CAdpcmDlg();
    void ResetParameters() override;
    CAdpcmG726Dlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CAdpcmG726Dlg* m_page;
};
