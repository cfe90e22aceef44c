/*
 * Builds the Signal Information Bar, a dock widget holding three read-only text boxes stacked
 * vertically: the signal's name, its format line and its information string. ShowSignal fills all
 * three boxes from a Wav, or empties them all for null. WidthForTexts gives the width the frame
 * needs so the widest format line and the bar's title show whole.
 */
#include "gui/app/CDockableInfo.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <QVBoxLayout>

#include "gui/resources/ResourceIds.h"
#include "gui/views/TabColumns.h"
#include "core/signal/Wav.h"

namespace {

QPlainTextEdit* MakeBox(QWidget* parent, const char* name, bool scrolling) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    QFont font;
    // The first family is used where it is installed; otherwise the platform default font takes
    // its place.
    font.setFamilies({"MS Sans Serif", font.defaultFamily()});
    font.setPointSize(8);
    box->setFont(font);
    SetLetterTabs(box);  // ShowSignal gives the information box its text's columns
    if (!scrolling) {
        box->setFixedHeight(20);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        // A one-pixel margin leaves room for the text inside the 20-pixel height.
        box->document()->setDocumentMargin(1);
    } else {
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    return box;
}

}  // namespace

// The name and format boxes keep their fixed heights, and the information box takes all the
// remaining height (stretch 1). Zero margins and spacing place the three boxes edge to edge.
CDockableInfo::CDockableInfo(QWidget* parent) : QDockWidget("Signal Information Bar", parent) {
    setObjectName(QString::number(ID_INFO_BAR));
    auto* body = new QWidget(this);
    m_name = MakeBox(body, "NameBox", false);
    m_format = MakeBox(body, "FormatBox", false);
    m_info = MakeBox(body, "InfoBox", true);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_name);
    layout->addWidget(m_format);
    layout->addWidget(m_info, 1);
    setWidget(body);
}

// Measures the longest possible format line in the format box's font, adding both frame sides and
// 8 pixels, and compares it with the title's width plus 48 pixels. Example: a line measuring 200
// pixels with a 1-pixel frame needs 210, and a title measuring 150 needs 198, so the result is
// 210.
int CDockableInfo::WidthForTexts() const {
    // The widest format line and the bar's own title with its two buttons.
    const int line = m_format->fontMetrics().horizontalAdvance("Stereo, 44100 Hz, 16 bits/sample") +
                     2 * m_format->frameWidth() + 8;
    const int title = fontMetrics().horizontalAdvance(windowTitle()) + 48;
    return std::max(line, title);
}

// Exactly one channel reads "Mono", and any other count reads "Stereo". Example: 1 channel at 8000
// Hz and 16 bits gives "Mono, 8000 Hz, 16 bits/sample".
QString CDockableInfo::FormatLine(const Wav& wav) {
    return QString::asprintf(wav.m_channels == 1 ? "Mono, %d Hz, %d bits/sample" : "Stereo, %d Hz, %d bits/sample",
                             static_cast<int>(wav.m_sampleRate), static_cast<int>(wav.m_bitsPerSample));
}

// Null clears all three boxes, so nothing from a previous signal remains shown.
void CDockableInfo::ShowSignal(const Wav* wav) {
    if (!wav) {
        m_name->clear();
        m_format->clear();
        m_info->clear();
        return;
    }
    m_name->setPlainText(QString::fromStdString(wav->m_name));
    m_format->setPlainText(FormatLine(*wav));
    // The information string uses CR LF line ends; show them as line breaks.
    QString info = QString::fromStdString(wav->m_info);
    // With the CR LF pairs replaced, each line of the string becomes one line of the box.
    info.replace("\r\n", "\n");
    m_info->setPlainText(info);
    FitTabsToText(m_info);  // the reports' columns line up
    // Scrolls to the end, where the newest lines of the information string are.
    ShowLastLine(m_info);
}
