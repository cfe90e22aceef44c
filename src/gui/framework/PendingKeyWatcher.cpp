#include "gui/framework/PendingKeyWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <algorithm>

#include "gui/framework/CProgressDlg.h"

namespace {

int& MainWindowClosesHeld() {
    static int count = 0;
    return count;
}

}  // namespace

PendingKeyWatcher::PendingKeyWatcher() = default;

bool PendingKeyWatcher::MainWindowCloseHeld() { return MainWindowClosesHeld() > 0; }

PendingKeyWatcher::~PendingKeyWatcher() {
    if (m_mainWindowCloseHeld) --MainWindowClosesHeld();
    // Queued, so that the window's own close handling (the main window closes
    // the documents and the module dialogs) runs after the caller has returned.
    for (const QPointer<QWidget>& window : m_closesHeld)
        if (window) QMetaObject::invokeMethod(window.data(), &QWidget::close, Qt::QueuedConnection);
}

bool PendingKeyWatcher::Probe() {
    // The filter stands only while queued events are delivered here, so that a
    // question box shown afterwards gets its input as usual.
    QCoreApplication* app = QCoreApplication::instance();
    if (app) {
        app->installEventFilter(this);
        QCoreApplication::processEvents();
        app->removeEventFilter(this);
    }
    const bool pressed = m_keyPressed;
    m_keyPressed = false;
    return pressed;
}

bool PendingKeyWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Close: {
            // A window closed now would pull the signal away from under the
            // computation: it is refused (a close event starts accepted) and
            // held until the computation is over.
            if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) return false;
            event->ignore();
            auto* window = static_cast<QWidget*>(watched);
            if (std::find(m_closesHeld.begin(), m_closesHeld.end(), window) == m_closesHeld.end())
                m_closesHeld.emplace_back(window);
            // The program ends with the run: the progress window says so,
            // since the run may go on for minutes.
            if (qobject_cast<QMainWindow*>(window) && !m_mainWindowCloseHeld) {
                m_mainWindowCloseHeld = true;
                ++MainWindowClosesHeld();
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* progress = qobject_cast<CProgressDlg*>(top)) progress->ShowClosingNote();
            }
            return true;
        }
        case QEvent::KeyPress:
            m_keyPressed = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}
