// The Amplitude Adjustment module (Tools menu): a louder or quieter copy of
// the selected signal, amplified by a percentage or normalised to a peak.
#pragma once

#include <QWidget>

#include "gui/framework/CModuleDialog.h"
#include "core/modules/tools/amplitude/AmplitudeAdjust.h"

class QLineEdit;
class QRadioButton;

// The "Amplitude" page.
class CGainMainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 240;
    static constexpr int kAmplifyRadioId = 1265;
    static constexpr int kNormalizeRadioId = 1266;
    static constexpr int kPercentEditId = 1267;
    static constexpr int kTargetEditId = 1268;

    explicit CGainMainDlg(QWidget* parent = nullptr);
    // save: controls to members (false, after a box, when a number is not
    // valid); otherwise members to controls.
    bool UpdateData(bool save);
    // Enables the edit of the chosen mode and disables the other.
    void EnableModeEdits();

    int m_mode = GainAmplify;
    int64_t m_percent = 50;
    int64_t m_target = 10000;

private:
    void OnModeClicked();

    QRadioButton* m_amplify;
    QRadioButton* m_normalize;
    QLineEdit* m_percentEdit;
    QLineEdit* m_targetEdit;
};

class CGainDlg : public CModuleDialog {
    Q_OBJECT
public:
    static constexpr int kCommandId = 32904;
    static constexpr int kTemplateId = 239;

    CGainDlg();
    void ResetParameters() override;
    CGainMainDlg* Page() const { return m_page; }
    // Replaces the look for pressed keys during the gain loop (tests); an
    // empty probe restores the event-loop watcher.
    void SetKeyProbe(PendingKeyProbe probe) { m_keyProbe = std::move(probe); }

protected:
    bool OnInitDialog() override;
    void OnApply() override;

private:
    CGainMainDlg* m_page;
    PendingKeyProbe m_keyProbe;
};
