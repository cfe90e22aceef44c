// The SVP56 module, a placeholder: its Apply opens a mono copy of the selected
// signal with an empty report; the edit of its one page has no effect. No
// button or menu offers it; its command opens it when given.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QLineEdit;

class CSVP56MainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 261;
    static constexpr int kEditId = 1289;
    explicit CSVP56MainDlg(QWidget* parent = nullptr);
};

class CSVP56Dlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32928;
    static constexpr int kTemplateId = 260;

    CSVP56Dlg();
    void ResetParameters() override {}
    CSVP56MainDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CSVP56MainDlg* m_page;
};
