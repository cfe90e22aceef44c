#include "gui/framework/PendingKeyWatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(PendingKeyWatcher, AQueuedKeyIsReportedOnceAndReachesNoWidget) {
    QLineEdit edit;
    edit.show();
    PendingKeyWatcher watcher;
    EXPECT_FALSE(watcher.Probe());
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    EXPECT_TRUE(watcher.Probe());
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(watcher.Probe());

    // Between probes nothing is filtered: a key typed into a question box arrives.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(&edit, &key);
    EXPECT_EQ(edit.text(), "b");
    EXPECT_FALSE(watcher.Probe());
}
