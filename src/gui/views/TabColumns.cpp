#include "gui/views/TabColumns.h"

#include <QList>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QStringList>
#include <algorithm>

int TabDistance(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        for (int i = 0; i + 1 < cells.size(); ++i) widest = std::max(widest, fm.horizontalAdvance(cells[i]));
    }
    return std::max(8 * fm.averageCharWidth(), widest + 2 * fm.horizontalAdvance(QLatin1Char(' ')));
}

void SetColumnTabs(QTextOption& option, const QFontMetrics& fm, const QString& text, qreal origin) {
    // A tab goes to the first stop beyond the pen, so each column gets as
    // many stops as the longest run of tabs has tabs, the smallest step
    // of the text engine apart: the first tab of a run reaches the column,
    // the others stay on it.
    constexpr qreal kStep = 1.0 / 64;
    int columns = 0;
    int longestRun = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        int tabs = 0;
        int run = 0;
        for (const QChar c : line) {
            if (c == QLatin1Char('\t')) {
                ++tabs;
                longestRun = std::max(longestRun, ++run);
            } else {
                run = 0;
            }
        }
        columns = std::max(columns, tabs);
    }
    const int distance = TabDistance(fm, text);
    QList<QTextOption::Tab> stops;
    for (int column = 1; column <= columns; ++column)
        for (int k = 0; k < longestRun; ++k)
            stops.append(QTextOption::Tab(origin + column * distance + k * kStep, QTextOption::LeftTab));
    option.setTabs(stops);
    option.setTabStopDistance(distance);
}

void FitTabsToText(QPlainTextEdit* box) {
    QTextOption option = box->document()->defaultTextOption();
    SetColumnTabs(option, box->fontMetrics(), box->toPlainText(), box->document()->documentMargin());
    box->document()->setDefaultTextOption(option);
}
