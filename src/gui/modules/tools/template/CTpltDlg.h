// The Template module: a demonstration of the module framework (three pages,
// progress with interruption, a display track, a difference signal, segment
// sets with curve and text graphs). No button or menu offers it; its command
// opens it when given.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "gui/framework/CModuleDialog.h"

class QLineEdit;
class QRadioButton;

// "Invert".
class CTpltInvertDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 138;
    static constexpr int kInvertRadioId = 1011;
    static constexpr int kDontInvertRadioId = 1012;
    explicit CTpltInvertDlg(QWidget* parent = nullptr);
    bool UpdateData(bool save);
    int m_invert = 0;  // 0 "Invert", 1 "Don't Invert"

private:
    QRadioButton* m_invertRadio;
    QRadioButton* m_keepRadio;
};

// "Amplify" and "Shift": one whole number each.
class CTpltNumberPage : public QWidget {
    Q_OBJECT
public:
    CTpltNumberPage(int templateId, const QString& group, int editId, QWidget* parent = nullptr);
    bool UpdateData(bool save);
    int64_t m_value = 0;

private:
    QLineEdit* m_edit;
};

class CTpltAmplifyDlg : public CTpltNumberPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 132;
    static constexpr int kPercentEditId = 1010;
    explicit CTpltAmplifyDlg(QWidget* parent = nullptr)
        : CTpltNumberPage(kTemplateId, "Set Amplifing", kPercentEditId, parent) {}
};

class CTpltShift : public CTpltNumberPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 249;
    static constexpr int kShiftEditId = 1279;
    explicit CTpltShift(QWidget* parent = nullptr) : CTpltNumberPage(kTemplateId, "Set Shift", kShiftEditId, parent) {}
};

class CTpltDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32779;
    static constexpr int kTemplateId = 130;

    CTpltDlg();
    void ResetParameters() override;
    // Replaces the look for pressed keys during the amplification (tests).
    void SetKeyProbe(std::function<bool()> probe) { m_keyProbe = std::move(probe); }

    CTpltInvertDlg* InvertPage() const { return m_invert; }
    CTpltAmplifyDlg* AmplifyPage() const { return m_amplify; }
    CTpltShift* ShiftPage() const { return m_shift; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CTpltInvertDlg* m_invert;
    CTpltAmplifyDlg* m_amplify;
    CTpltShift* m_shift;
    std::function<bool()> m_keyProbe;
};
