// Looks for key presses while a long computation runs on the user-interface
// thread: each Probe() lets the event loop deliver what is queued (so windows
// repaint) and reports whether a key was pressed since the last probe. Key and
// mouse input and window closing delivered by a probe reach no window, so the
// user cannot start other work in the middle of the computation.
#pragma once

#include <QObject>

class PendingKeyWatcher : public QObject {
public:
    PendingKeyWatcher();
    ~PendingKeyWatcher() override;
    // True when a key was pressed since the last call; the press is consumed.
    bool Probe();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_keyPressed = false;
};
