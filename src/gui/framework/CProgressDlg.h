// The modeless "Progress Status" window of long computations: stage title,
// progress bar, percentage, elapsed and estimated remaining time. It has no
// cancel button. It is the progress sink the core's algorithms report to.
// When the main window was closed during the run, a line under the times says
// that the program will close once the module has finished.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "core/framework/Progress.h"

class QLabel;
class QProgressBar;

class CProgressDlg : public QDialog, public ProgressSink {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 191;
    static constexpr int kBarId = 1167;
    static constexpr int kPercentId = 1168;
    static constexpr int kElapsedId = 1169;
    static constexpr int kRemainingId = 1170;
    static constexpr int kTitleId = 1192;

    // Seconds of a monotonic clock; tests pass their own.
    using Clock = std::function<double()>;

    explicit CProgressDlg(QWidget* parent = nullptr, Clock clock = {});
    ~CProgressDlg() override;

    // Shows the window topmost at a third of the main window's width and
    // height, sets the stage title, restarts the clock and shows 0 %.
    void Start(const QString& title);
    // Clamps to 0 .. 100 and shows the percentage and times at once; a value
    // equal to the last one changes nothing.
    void SetPercent(int percent) override;
    // The same, returning the bar's previous position (the value itself when
    // it equals the last one).
    int UpdatePercent(int percent);
    void SetTitle(const QString& title);
    void RestartClock();
    // Shows the line that tells that the program closes when the run ends.
    void ShowClosingNote();
    static constexpr const char* kClosingNoteName = "closingNote";
    static constexpr const char* kClosingNote = "Wavelore will close when the module has finished.";

    int LastPercent() const { return m_lastPercent; }

private:
    void FitHeight();

    QLabel* m_title;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_elapsed;
    QLabel* m_remaining;
    QLabel* m_closingNote;
    Clock m_clock;
    double m_start = 0;
    int m_lastPercent = 100;
    QPointer<QWidget> m_mainWindow;
};
