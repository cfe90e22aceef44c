/*
 * Checks the tab control with three plain pages, added by ThreeTabs with tooltips (the second has
 * none). Programmatic SelectTab refuses disabled tabs and emits nothing. A user change through the
 * tab bar bounces off a disabled tab, but tabSelChanged is emitted every time.
 */
#include "gui/framework/CXTabCtrl.h"

#include <QTabBar>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct ThreeTabs {
    CXTabCtrl tabs;
    QWidget* pages[3];
    ThreeTabs() {
        tabs.resize(240, 200);
        const char* tips[3] = {"first tip", nullptr, "third tip"};
        for (int i = 0; i < 3; ++i) {
            pages[i] = new QWidget;
            tabs.AddTab(pages[i], QString("Tab %1").arg(i), tips[i]);
        }
    }
    // Uses isHidden rather than isVisible because the tab control is never shown, so isVisible
    // would be false for every page.
    bool Shown(int i) const { return !pages[i]->isHidden(); }
    int notifications = 0;
    // Must be called before the actions whose notifications are counted; earlier emissions are not
    // seen.
    void CountNotifications() {
        QObject::connect(&tabs, &CXTabCtrl::tabSelChanged, [this] { ++notifications; });
    }
};

}  // namespace

TEST(CXTabCtrl, OnlyTheFirstPageShowsAndTooltipsFollowTheirTabs) {
    ThreeTabs t;
    EXPECT_TRUE(t.Shown(0));
    EXPECT_FALSE(t.Shown(1));
    EXPECT_FALSE(t.Shown(2));
    EXPECT_EQ(t.pages[0]->parentWidget(), &t.tabs);
    EXPECT_EQ(t.pages[1]->x(), CXTabCtrl::kPageX);
    // Each tip is followed by CRLF and the null tip gives an empty line: "first tip" CRLF, CRLF,
    // "third tip" CRLF.
    EXPECT_EQ(t.tabs.ToolTipTexts(), "first tip\r\n\r\nthird tip\r\n");
    t.tabs.SetUpToolTips(&t.tabs);
    EXPECT_EQ(t.tabs.TabBar()->tabToolTip(0), "first tip");
    EXPECT_EQ(t.tabs.TabBar()->tabToolTip(1), "");
    EXPECT_EQ(t.tabs.TabBar()->tabToolTip(2), "third tip");
}

TEST(CXTabCtrl, SelectTabRespectsDisabledTabsAndSendsNoNotification) {
    ThreeTabs t;
    t.CountNotifications();
    t.tabs.EnableTab(1, false);
    EXPECT_FALSE(t.tabs.IsTabEnabled(1));
    EXPECT_FALSE(t.tabs.SelectTab(1));
    EXPECT_EQ(t.tabs.GetCurSel(), 0);
    EXPECT_TRUE(t.Shown(0));
    EXPECT_TRUE(t.tabs.SelectTab(0));  // the current tab
    EXPECT_TRUE(t.tabs.SelectTab(2));
    EXPECT_EQ(t.tabs.GetCurSel(), 2);
    EXPECT_TRUE(t.Shown(2));
    EXPECT_FALSE(t.Shown(0));
    EXPECT_EQ(t.notifications, 0);
    // Index 3 is past the last of three tabs; an out-of-range index throws instead of being
    // ignored.
    EXPECT_THROW(t.tabs.SelectTab(3), std::invalid_argument);
    EXPECT_THROW(t.tabs.EnableTab(-1, true), std::invalid_argument);
    EXPECT_THROW(t.tabs.IsTabEnabled(3), std::invalid_argument);
}

TEST(CXTabCtrl, UserChangesSwitchPagesOrBounceOffDisabledTabsAndAlwaysNotify) {
    ThreeTabs t;
    t.CountNotifications();
    t.tabs.EnableTab(1, false);
    // What a click on a tab does: the bar changes its current tab.
    t.tabs.TabBar()->setCurrentIndex(1);
    EXPECT_EQ(t.tabs.GetCurSel(), 0);
    EXPECT_TRUE(t.Shown(0));
    EXPECT_FALSE(t.Shown(1));
    EXPECT_EQ(t.notifications, 1);
    t.tabs.TabBar()->setCurrentIndex(2);
    EXPECT_EQ(t.tabs.GetCurSel(), 2);
    EXPECT_TRUE(t.Shown(2));
    EXPECT_FALSE(t.Shown(0));
    EXPECT_EQ(t.notifications, 2);
    // A disabled tab is drawn grey, an enabled one in the button text colour.
    EXPECT_NE(t.tabs.TabBar()->tabTextColor(1), t.tabs.TabBar()->tabTextColor(2));
    t.tabs.EnableTab(1, true);
    EXPECT_EQ(t.tabs.TabBar()->tabTextColor(1), t.tabs.TabBar()->tabTextColor(2));
}
