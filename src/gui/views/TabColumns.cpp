#include "gui/views/TabColumns.h"

#include <QList>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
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
    // A tab goes to the first stop beyond the pen, so each stop is one of as
    // many as the longest run of tabs has tabs, the smallest step of the text
    // engine apart: the first tab of a run reaches the stop, the others stay
    // on it.
    constexpr qreal kStep = 1.0 / 64;
    const int blank = fm.horizontalAdvance(QLatin1Char(' '));
    // Tabs that start a line indent it by four blanks, less where a label
    // at the left is narrower (its tab goes past the indent), and what
    // follows them keeps to the columns of the other lines.
    int indent = 4 * blank;
    int indented = 0;  // the widest piece of text that a tab follows on an indented line
    bool anyIndented = false;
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
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() < 2) continue;
        if (!cells[0].isEmpty()) {
            indent = std::min(indent, fm.horizontalAdvance(cells[0]) - 1);
            continue;
        }
        anyIndented = true;
        int i = 0;
        while (i < cells.size() && cells[i].isEmpty()) ++i;
        if (i + 1 < cells.size()) indented = std::max(indented, fm.horizontalAdvance(cells[i]));
    }
    const int distance = TabDistance(fm, text);
    const bool indents = anyIndented && indent > 0;
    const int first = indents ? std::max(distance, indent + indented + 2 * blank) : distance;
    QList<QTextOption::Tab> stops;
    auto add = [&](qreal x) {
        for (int k = 0; k < longestRun; ++k)
            stops.append(QTextOption::Tab(origin + x + k * kStep, QTextOption::LeftTab));
    };
    if (indents) add(indent);
    for (int column = 1; column <= columns; ++column) add(first + (column - 1) * distance);
    option.setTabs(stops);
    option.setTabStopDistance(distance);
}

void FitTabsToText(QPlainTextEdit* box) {
    QTextOption option = box->document()->defaultTextOption();
    SetColumnTabs(option, box->fontMetrics(), box->toPlainText(), box->document()->documentMargin());
    box->document()->setDefaultTextOption(option);
}

void SetLetterTabs(QPlainTextEdit* box) {
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    box->setTabStopDistance(8.0 * box->fontMetrics().horizontalAdvance(letters) / letters.size());
}

void ShowLastLine(QPlainTextEdit* box) {
    // The cursor at the start of the last line brings that line into view
    // without scrolling sideways to the end of a long one.
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    box->setTextCursor(cursor);
    const auto scroll = [box] {
        box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->minimum());
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    };
    scroll();
    // A scroll bar that the new text brings or takes away is shown or hidden
    // afterwards, through the event loop, and changes the room for lines: the
    // box scrolls down again once it has.
    QMetaObject::invokeMethod(box, scroll, Qt::QueuedConnection);
}
