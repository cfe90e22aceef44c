// The MP3 module: codes the selected signal as MPEG audio Layer III and back
// and shows the decoded signal and its difference from the input. Its
// command is never offered in the menus or toolbars; the module works when
// the command is given to the main frame directly.
#pragma once

#include <QString>
#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QCheckBox;
class QComboBox;

// The "Enc" page: bit rate (not passed on: the coder always runs at 32
// kbit/s) and channel mode.
class CMp3EncDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 207;
    static constexpr int kModeComboId = 1130;
    static constexpr int kModeLabelId = 1210;
    static constexpr int kBitRateLabelId = 1196;
    static constexpr int kGroupId = 1198;
    static constexpr int kBitRateComboId = 1223;

    explicit CMp3EncDlg(QWidget* parent = nullptr);
    // save: controls to members, false when no mode is chosen; otherwise
    // members to controls.
    bool UpdateData(bool save);

    int m_bitRateIndex = -1;
    QString m_modeText;

private:
    QComboBox* m_bitRateCombo;
    QComboBox* m_modeCombo;
};

// The "Display" page: three check boxes bound to nothing.
class CMp3DispDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 208;
    static constexpr int kGroupId = 1224;

    explicit CMp3DispDlg(QWidget* parent = nullptr);
};

class CMp3Dlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32884;
    static constexpr int kTemplateId = 194;

    CMp3Dlg();
    void ResetParameters() override;
    CMp3EncDlg* EncPage() const { return m_enc; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CMp3DispDlg* m_display;
    CMp3EncDlg* m_enc;
};
