// The child frame of every signal window: one QMdiSubWindow holding one
// WavView. It knows its document, the frame its signal was derived from and
// its window number, and applies the closing rules of derived windows:
// closing a source window closes every window of its document, closing a
// derived window closes the windows derived from it.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

#include "gui/app/CommandHandler.h"

class WavDoc;
class WavView;

class WavFrame : public QMdiSubWindow, public CommandHandler {
    Q_OBJECT
public:
    // How the frame's view shows its signal.
    enum class Mode { Normal, TracksOnly, ExtraSpectrogram };

    // The frame takes view as its widget. parentFrame is the frame of the view
    // the signal was derived from (null for a source window).
    WavFrame(WavDoc* doc, WavView* view, WavFrame* parentFrame, int windowNumber, Mode mode);
    ~WavFrame() override;

    WavView* View() const;
    WavDoc* Document() const;
    WavFrame* ParentFrame() const { return m_parentFrame; }
    int WindowNumber() const { return m_windowNumber; }
    Mode ViewMode() const { return m_mode; }
    bool IsClosing() const { return m_closing; }

    // The frame that holds view, or null.
    static WavFrame* Of(const QWidget* view);

    // Commands the frame answers when its view does not: "Close", "Signal
    // I&nformation", "&Set as Source Signal", "&Find Parent window",
    // "C&lose derived windows" and "&Windows Synchronization Offset".
    bool HandlesCommand(int id) const override;
    void UpdateCommand(int id, CommandState& state) override;
    void OnCommand(int id) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<WavDoc> m_doc;
    QPointer<WavFrame> m_parentFrame;
    int m_windowNumber;
    Mode m_mode;
    bool m_closing = false;
};
