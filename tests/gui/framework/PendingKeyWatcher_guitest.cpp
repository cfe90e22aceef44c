#include "gui/framework/PendingKeyWatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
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

TEST(PendingKeyWatcher, AWindowClosedDuringTheRunStaysOpenAndClosesAfterIt) {
    // A window that deletes itself when closed and counts its own close handling.
    struct Window : QWidget {
        int* handled;
        explicit Window(int* count) : handled(count) { setAttribute(Qt::WA_DeleteOnClose); }
        void closeEvent(QCloseEvent* event) override {
            ++*handled;
            QWidget::closeEvent(event);
        }
    };
    int handled = 0;
    QPointer<Window> window = new Window(&handled);
    window->show();
    {
        PendingKeyWatcher watcher;
        QTimer::singleShot(0, window.data(), &QWidget::close);
        QTimer::singleShot(0, window.data(), &QWidget::close);  // a second click waits as one close
        EXPECT_FALSE(watcher.Probe());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(handled, 0);
        watcher.Probe();
        ASSERT_TRUE(window);
    }
    // The run is over: the window closes through its own handling, once.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(window.isNull());
}
