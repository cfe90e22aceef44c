// The Resampling module: changes the selected signal's rate by up / down.
#pragma once

#include <QWidget>

#include "core/modules/applications/resampling/ResampleModule.h"
#include "gui/framework/CModuleDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The "Resampling" page: ratios, filter length (automatic or typed) and window.
class CMultiAllDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 214;
    static constexpr int kUpEditId = 1244;
    static constexpr int kDownEditId = 1245;
    static constexpr int kLengthEditId = 1246;
    static constexpr int kAutoLengthCheckId = 1249;
    static constexpr int kWindowComboId = 1130;

    explicit CMultiAllDlg(QWidget* parent = nullptr);
    // save: controls to members (false, after a box, when a number is not
    // valid); otherwise members to controls and the length edit's state.
    bool UpdateData(bool save);
    // With the automatic length on, recomputes it from the ratios and shows it.
    void RecomputeLength();
    // Beeps given for ratio texts that are not whole numbers (tests read it).
    int BeepCount() const { return m_beeps; }

    int64_t m_up = 7;
    int64_t m_down = 8;
    int64_t m_length = 160;
    int m_window = 2;
    bool m_autoLength = true;

private:
    void OnAutoLengthClicked();
    void OnRatioChanged();

    QLineEdit* m_upEdit;
    QLineEdit* m_downEdit;
    QLineEdit* m_lengthEdit;
    QCheckBox* m_autoCheck;
    QComboBox* m_windowCombo;
    bool m_showing = false;
    int m_beeps = 0;
};

class CMultiDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32890;
    static constexpr int kTemplateId = 213;

    CMultiDlg();
    void ResetParameters() override;
    CMultiAllDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CMultiAllDlg* m_page;
};
