// The tab control of module dialogs: switches the page widgets of its tabs,
// can disable single tabs (drawn grey, never shown), keeps one tooltip per
// tab and tells its owner after every tab change by the user.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QTabBar;

class CXTabCtrl : public QWidget {
    Q_OBJECT
public:
    // Position of the pages inside the control.
    static constexpr int kPageX = 4;
    static constexpr int kPageY = 28;

    explicit CXTabCtrl(QWidget* parent = nullptr);

    // Appends a tab showing page (which becomes a child of this control; the
    // control does not own it). Only the first page added is visible. A null
    // tooltip gives the tab an empty one.
    void AddTab(QWidget* page, const QString& title, const char* tooltip);
    // Out-of-range indices throw std::invalid_argument.
    void EnableTab(int index, bool enable);
    bool IsTabEnabled(int index) const;
    // True at once for the current tab, false for a disabled one; otherwise
    // switches pages. Emits no tabSelChanged.
    bool SelectTab(int index);
    // Gives every tab its tooltip text; does nothing on a second call.
    void SetUpToolTips(QWidget* parent);

    int GetCurSel() const;
    int GetItemCount() const;
    QWidget* GetPage(int index) const;
    QTabBar* TabBar() const { return m_bar; }
    const QString& ToolTipTexts() const { return m_toolTipTexts; }

    QSize sizeHint() const override;
    // At least as wide as all the tabs side by side.
    QSize minimumSizeHint() const override;
    // The width this control needs to show its widest page whole.
    int PagesMinimumWidth() const;

signals:
    // Sent after every tab change by the user, also when a disabled tab was
    // clicked and the previous one stays selected.
    void tabSelChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCurrentChanged(int index);
    void CheckIndex(int index) const;
    void PlacePage(QWidget* page);
    void ShowOnly(int index);
    void PaintTabState(int index);

    QTabBar* m_bar;
    std::vector<bool> m_enabled;
    std::vector<QPointer<QWidget>> m_pages;
    int m_previous = -1;
    bool m_internalChange = false;
    bool m_toolTipsSet = false;
    QString m_toolTipTexts;
};
