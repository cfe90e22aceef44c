// The WSOLA module: changes the duration of the selected mono signal
// without changing its pitch, and shows each segment's match in graph
// windows of an unchanged copy.
#pragma once

#include <QWidget>
#include <cstdint>

#include "gui/framework/CModuleDialog.h"

class QLabel;
class QLineEdit;

// The "WSOLA" page: ratio, window, segment and search lengths.
class CWsolaAllDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 212;
    static constexpr int kRatioEditId = 1216;
    static constexpr int kWindowEditId = 1217;
    static constexpr int kSegmentEditId = 1218;
    static constexpr int kDeltaMaxEditId = 1219;
    static constexpr int kDeltaLabelId = 1244;

    explicit CWsolaAllDlg(QWidget* parent = nullptr);
    // save: controls to members (false, after a box, when an edit holds no
    // number); otherwise members to controls.
    bool UpdateData(bool save);

    float m_ratio = 2.0f;
    int64_t m_windowMs = 10;
    int64_t m_segmentMs = 20;
    int64_t m_deltaMaxMs = 3;

private:
    QLineEdit* m_ratioEdit;
    QLineEdit* m_windowEdit;
    QLineEdit* m_segmentEdit;
    QLineEdit* m_deltaMaxEdit;
};

class CWsolaDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32887;
    static constexpr int kTemplateId = 211;

    CWsolaDlg();
    void ResetParameters() override;
    CWsolaAllDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CWsolaAllDlg* m_page;
};
