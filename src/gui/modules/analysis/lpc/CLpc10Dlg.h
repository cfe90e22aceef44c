// The LPC module: codes the selected speech with the LPC-10e coder by up to
// three methods of computing the prediction coefficients and opens, per
// method, the resynthesised signal with its per-frame graph windows.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"

class QCheckBox;

// The "LPC Coefficients" page: which methods run.
class CLpc10CoeffDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 215;
    static constexpr int kLpc10eId = 1235;
    static constexpr int kAutocorrelationId = 1236;
    static constexpr int kCovarianceId = 1237;

    explicit CLpc10CoeffDlg(QWidget* parent = nullptr);
    // save: check boxes to members; otherwise members to check boxes.
    bool UpdateData(bool save);
    // The member of method index 0, 1 or 2.
    bool IsMethodChosen(int method) const;

    bool m_useLpc10e = false;
    bool m_useAutocorrelation = false;
    bool m_useCovariance = false;

private:
    QCheckBox* m_lpc10e;
    QCheckBox* m_autocorrelation;
    QCheckBox* m_covariance;
};

class CLpc10Dlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32894;
    static constexpr int kTemplateId = 216;

    CLpc10Dlg();
    void ResetParameters() override;
    CLpc10CoeffDlg* Page() const { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CLpc10CoeffDlg* m_page;
};
