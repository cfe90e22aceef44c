// The Companding module: G.711 A-law or µ-law coding of the selected signal.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QRadioButton;

// The "Companding" page: the law.
class CCmpndTypeDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 148;
    static constexpr int kALawRadioId = 1036;
    static constexpr int kMuLawRadioId = 1037;

    explicit CCmpndTypeDlg(QWidget* parent = nullptr);
    // save: controls to members; otherwise members to controls.
    bool UpdateData(bool save);

    int m_law = -1;  // 0 A-law, 1 µ-law

private:
    QRadioButton* m_aLaw;
    QRadioButton* m_muLaw;
};

class CCmpndDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32794;
    static constexpr int kTemplateId = 147;

    CCmpndDlg();
    void ResetParameters() override;
    CCmpndTypeDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CCmpndTypeDlg* m_page;
};
