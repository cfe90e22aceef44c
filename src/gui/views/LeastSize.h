// Keeps a window's view no smaller than the least size at which its layout
// holds: the view's minimum size, which the frame around it follows.
#pragma once

#include <QMdiSubWindow>
#include <QSize>
#include <QWidget>

inline void KeepLeastSize(QWidget* view, const QSize& least) {
    if (least == view->minimumSize()) return;
    view->setMinimumSize(least);
    // The frame around the view is never smaller than the view's least size
    // and its own decorations.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget())) {
        const QSize frameLeast = sub->minimumSizeHint();
        if (!sub->isMinimized() && !sub->isMaximized() &&
            (sub->width() < frameLeast.width() || sub->height() < frameLeast.height()))
            sub->resize(sub->size().expandedTo(frameLeast));
    }
}
