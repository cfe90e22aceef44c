#include "gui/framework/PendingKeyWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

PendingKeyWatcher::PendingKeyWatcher() = default;
PendingKeyWatcher::~PendingKeyWatcher() = default;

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
        case QEvent::Close:
            // A window closed by the user would pull the signal away from under the computation.
            return watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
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
