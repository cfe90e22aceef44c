// One document per source signal. The document holds a tree of signal
// windows: its source window and every window derived from it, directly or
// through other derived windows. Derived signals open as further windows of
// the same document, numbered 0 to 9 in turn.
#pragma once

#include <QList>
#include <functional>
#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/document/WavFrame.h"

class CMainFrame;
class Wav;
class WavView;

class WavDoc : public QObject {
    Q_OBJECT
public:
    explicit WavDoc(CMainFrame* mainFrame);
    ~WavDoc() override;

    // Opens the document's source window. With pending set, shows that signal
    // (a generated signal or a new source; taken over); otherwise loads path as
    // a source signal, and on failure (the loader showed its message) returns
    // false and opens nothing.
    bool OnOpenDocument(const QString& path, Wav* pending = nullptr);

    // Opens a new window of this document for wav (taken over), derived from
    // parentView, and returns its frame. When no view can be made the signal is
    // freed, an error shown and null returned.
    WavFrame* OpenWindowForWav(Wav* wav, WavView* parentView);
    // Opens a further window that shows the signal of shownView as a
    // spectrogram; it shares that signal and never frees it.
    WavFrame* OpenExtraSpectrogramWindow(WavView* shownView);

    // Closes every window of the document except its source window and keep.
    void CloseDerivedWindows(QWidget* keep);
    // Command "C&lose derived windows": every window but the source window closes.
    void OnCloseDerivedWindows();
    // Closes the windows whose parent frame is frame (each closes its own in turn).
    void CloseWindowsDerivedFrom(WavFrame* frame);

    WavFrame* SourceFrame() const { return m_sourceFrame; }
    // The document's frames in the order they were opened (the source first).
    QList<WavFrame*> Frames() const;
    // The views of those frames, in the same order; windows that are closing
    // are left out.
    QList<WavView*> Views() const;
    int NextWindowNumber() const { return m_nextWindowNumber; }
    QString PathName() const { return m_pathName; }
    QString Title() const { return m_title; }

    // Called by a closing frame: forgets it; the last frame closes the document.
    void FrameClosed(WavFrame* frame);

signals:
    // The document's last window closed; the document deletes itself next.
    void documentClosed(WavDoc* doc);

private:
    // Closes, one at a time, the frames for which pick is true.
    void CloseFramesWhere(const std::function<bool(WavFrame*)>& pick);
    WavFrame* MakeFrame(Wav* wav, WavView* parentView, bool sharedWav, WavFrame::Mode mode, int windowNumber);

    CMainFrame* m_mainFrame;
    QList<QPointer<WavFrame>> m_frames;
    QPointer<WavFrame> m_sourceFrame;
    int m_nextWindowNumber = 0;
    QString m_pathName;
    QString m_title;
};
