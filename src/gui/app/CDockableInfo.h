// The Signal Information Bar: the name, format line and information string of
// the signal selected in the Tree Bar, in three read-only boxes.
#pragma once

#include <QDockWidget>

class QPlainTextEdit;
class Wav;

class CDockableInfo : public QDockWidget {
    Q_OBJECT
public:
    explicit CDockableInfo(QWidget* parent = nullptr);

    // Null empties the three boxes; otherwise shows the signal's name, its
    // format ("Mono, 8000 Hz, 16 bits/sample") and its information string
    // scrolled to the last line.
    void ShowSignal(const Wav* wav);

    QPlainTextEdit* NameBox() const { return m_name; }
    QPlainTextEdit* FormatBox() const { return m_format; }
    QPlainTextEdit* InfoBox() const { return m_info; }

    // "Mono, %d Hz, %d bits/sample" or "Stereo, %d Hz, %d bits/sample".
    // The width at which the format line and the title show whole.
    int WidthForTexts() const;
    static QString FormatLine(const Wav& wav);

private:
    QPlainTextEdit* m_name;
    QPlainTextEdit* m_format;
    QPlainTextEdit* m_info;
};
