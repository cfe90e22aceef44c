// Keeps a window's view no smaller than the least size at which its layout
// holds: the view's minimum size, which the frame around it follows.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string>

#include "core/render/GraphScale.h"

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

// The sizes of a window's axis and legend texts as its fonts write them.
inline graph_scale::TextMeasure MeasureTexts(const QFont& axisFont, const QFont& legendFont) {
    const QFontMetrics axis(axisFont);
    const QFontMetrics legend(legendFont);
    graph_scale::TextMeasure measure;
    measure.axisHeight = axis.height();
    measure.legendHeight = legend.height();
    measure.axisWidth = [axis](const std::string& t) { return axis.horizontalAdvance(QString::fromStdString(t)); };
    measure.legendWidth = [legend](const std::string& t) { return legend.horizontalAdvance(QString::fromStdString(t)); };
    return measure;
}
