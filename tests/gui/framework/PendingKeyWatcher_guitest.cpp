#include "gui/framework/PendingKeyWatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "gui/framework/CProgressDlg.h"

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

TEST(PendingKeyWatcher, TheProgressWindowSaysThatTheProgramClosesWhenTheRunEnds) {
    struct MainWindow : QMainWindow {
        int closes = 0;
        void closeEvent(QCloseEvent* event) override {
            ++closes;
            QMainWindow::closeEvent(event);
        }
    };
    MainWindow main;
    main.show();
    QWidget other;  // a window of its own that is not the main window
    other.show();
    auto note = [](const CProgressDlg& progress) {
        const QLabel* label = progress.findChild<QLabel*>(CProgressDlg::kClosingNoteName);
        return label && label->isVisibleTo(&progress) ? label->text() : QString();
    };
    {
        PendingKeyWatcher watcher;
        CProgressDlg progress(&main);
        progress.Start("Stage 1");
        const int height = progress.height();
        EXPECT_EQ(note(progress), QString());
        // Another window's close waits too, but ends nothing.
        QTimer::singleShot(0, &other, &QWidget::close);
        watcher.Probe();
        EXPECT_EQ(note(progress), QString());
        EXPECT_FALSE(PendingKeyWatcher::MainWindowCloseHeld());

        QTimer::singleShot(0, &main, &QWidget::close);
        watcher.Probe();
        EXPECT_TRUE(main.isVisible());
        EXPECT_EQ(main.closes, 0);
        EXPECT_EQ(note(progress), "Wavelore will close when the module has finished.");
        EXPECT_GT(progress.height(), height);  // the line has room of its own
        progress.Start("Stage 2");
        EXPECT_EQ(note(progress), CProgressDlg::kClosingNote);
        // A stage in a progress window of its own says it as well.
        CProgressDlg next(&main);
        next.Start("Stage 3");
        EXPECT_EQ(note(next), CProgressDlg::kClosingNote);
    }
    // The run is over: the main window closes as before, and the next run
    // has nothing to say.
    QCoreApplication::processEvents();
    EXPECT_EQ(main.closes, 1);
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(PendingKeyWatcher::MainWindowCloseHeld());
    main.show();
    PendingKeyWatcher watcher;
    CProgressDlg progress(&main);
    progress.Start("Next run");
    EXPECT_EQ(note(progress), QString());
}
