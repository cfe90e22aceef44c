#include "gui/framework/PendingKeyWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

PendingKeyWatcher::PendingKeyWatcher() = default;

PendingKeyWatcher::~PendingKeyWatcher() {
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
