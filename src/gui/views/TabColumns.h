// Tab stops for texts laid out in tab-separated columns: the text graph
// windows' tables, the module dialogs' report boxes and the information
// strings, which carry the reports; and the place at which such a box opens.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QTextOption>

class QPlainTextEdit;

// A tab stop is as wide as the widest piece of text that a tab follows, and
// two blanks (at least eight average letters), so that the columns line up
// whatever their width.
int TabDistance(const QFontMetrics& fm, const QString& text);

// Gives the option tab stops TabDistance apart for the text written in fm's
// face, where a run of tabs steps to the next column only once: the reports
// pad a short label with a second tab to reach the column that a longer one
// reaches with one ("Operation\t\t: ..." above "Frame Size\t: ..."), which
// holds only in the face they were written for. Tabs that start a line indent
// it a little, and its next column is that of the other lines. Lines start
// at origin in the layout (a text box's document margin).
void SetColumnTabs(QTextOption& option, const QFontMetrics& fm, const QString& text, qreal origin = 0);

// Gives a text box tab stops every eight average letters of its face (the
// width of the alphabet / 52).
void SetLetterTabs(QPlainTextEdit* box);

// Gives a text box the column tab stops of the text it holds, in its face.
void FitTabsToText(QPlainTextEdit* box);

// Scrolls a text box down to its last line and fully left, so that the
// latest report shows and every line from its start.
void ShowLastLine(QPlainTextEdit* box);
