// The PCM module: requantises the selected signal to 1 .. 16 bits per sample.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QComboBox;

// The "Quantization" page: the number of bits per sample.
class CPcmBtrtDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 146;
    static constexpr int kBitsComboId = 1130;

    explicit CPcmBtrtDlg(QWidget* parent = nullptr);
    // save: controls to members; otherwise members to controls.
    bool UpdateData(bool save);
    QComboBox* BitsCombo() const { return m_bits; }

    int m_bitsIndex = -1;  // bits per sample minus 1

private:
    QComboBox* m_bits;
};

class CPcmDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32792;
    static constexpr int kTemplateId = 145;

    CPcmDlg();
    void ResetParameters() override;
    CPcmBtrtDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CPcmBtrtDlg* m_page;
};
