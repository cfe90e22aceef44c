/*
 * Builds the Modules Bar, a dock widget whose content is a container widget inside a resizable
 * scroll area; module dialogs are made children of that container. An event filter on the
 * container watches its resizes. Every resize emits containerResized so the dialogs can fit
 * themselves. A resize is also reported as areaWidthChanged when the width changed while the bar's
 * own width did not, which means a scroll bar came or went or the content is wider than the
 * viewport.
 */
#include "gui/app/CDockableModules.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "gui/resources/ResourceIds.h"

CDockableModules::CDockableModules(QWidget* parent)
    : QDockWidget("Modules Bar", parent), m_container(new QWidget(this)), m_scroll(new QScrollArea(this)) {
    setObjectName(QString::number(ID_MODULES_BAR));
    m_container->setObjectName("ModulesArea");
    // The filter sees the container's resize events before the container handles them; the events
    // are never consumed.
    m_container->installEventFilter(this);
    // The area fills the bar; where the module shown needs more height than
    // the bar has (large fonts, a short window), or more width than the
    // window leaves it, the bar scrolls.
    m_scroll->setObjectName("ModulesScroll");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget, the container takes the viewport's size and scrolls only when its
    // minimum size is larger than the viewport.
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_container);
    setWidget(m_scroll);
}

// The scroll area is the bar's inner room; the container inside it is narrower whenever the
// vertical scroll bar is shown.
QWidget* CDockableModules::Room() const { return m_scroll; }

// Content no taller than the scroll area needs no scroll bar and gets 0. Taller content gets the
// vertical scroll bar's hinted width, for example 17 pixels, subtracted from the width it can use.
int CDockableModules::ScrollBarRoom(int contentHeight) const {
    if (contentHeight <= m_scroll->height()) return 0;
    return m_scroll->verticalScrollBar()->sizeHint().width();
}

// A widget's children list runs in stacking order with the topmost last, so the search walks it
// backwards. Children that are windows of their own, and hidden children, are skipped.
QWidget* CDockableModules::GetTopVisibleChild() const {
    const QObjectList& kids = m_container->children();  // bottom to top
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (w && !w->isWindow() && w->isVisibleTo(m_container)) return w;
    }
    return nullptr;
}

bool CDockableModules::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_container && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The first resize reports an old width of -1 and so does not count as a change.
        const bool widthChanged =
            resize->oldSize().width() >= 0 && resize->oldSize().width() != resize->size().width();
        // A container wider than the viewport means the content forces a horizontal scroll.
        const bool sideways = resize->size().width() > m_scroll->viewport()->width();
        // When the bar's width is the same as at the last resize, the bar itself did not cause the
        // change. Example: the scroll area stays 260 wide, and the container goes from 260 to 243
        // because a 17-pixel scroll bar appeared, so the change happened by itself.
        const bool byItself = widthChanged && (m_scroll->width() == m_lastRoomWidth || sideways);
        // The width is recorded on every resize, so the next comparison is always against the most
        // recent one.
        m_lastRoomWidth = m_scroll->width();
        emit containerResized();
        if (byItself) emit areaWidthChanged();
    }
    // The event still goes on to the container after the signals.
    return QDockWidget::eventFilter(watched, event);
}
