// Looks for key presses while a long computation runs on the user-interface
// thread: each Probe() lets the event loop deliver what is queued (so windows
// repaint) and reports whether a key was pressed since the last probe. Key and
// mouse input delivered by a probe reach no window, so the user cannot start
// other work in the middle of the computation. A window closed meanwhile stays
// open until the computation is over, then closes as usual; while the main
// window's close waits, the progress window says that the program will close.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

class PendingKeyWatcher : public QObject {
public:
    PendingKeyWatcher();
    // The computation is over: the windows closed during it close now, once
    // control is back in the event loop.
    ~PendingKeyWatcher() override;
    // True when a key was pressed since the last call; the press is consumed.
    bool Probe();
    // True while a computation holds the close of the main window.
    static bool MainWindowCloseHeld();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_keyPressed = false;
    bool m_mainWindowCloseHeld = false;
    std::vector<QPointer<QWidget>> m_closesHeld;
};
