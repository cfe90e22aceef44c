/*
 * A non-modal tool window that shows a run's progress: a stage title, a bar, the percent, the
 * elapsed and remaining times, and a note shown while the program waits for the run to end before
 * closing. Time comes from an injectable clock in seconds; the start time is taken at
 * construction, at each Start and at RestartClock, and UpdatePercent measures elapsed time from
 * it. Start places the window over the main window and resets the shown percent. The window keeps
 * a fixed width and fits its height to its lines.
 */
#include "gui/framework/CProgressDlg.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QVBoxLayout>
#include <chrono>

#include "core/framework/ProgressClock.h"
#include "gui/framework/PendingKeyWatcher.h"

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    // Seconds on the steady clock as a double; only differences between readings are used.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QWidget* FindMainWindow(QWidget* parent) {
    // The parent's top-level window, or else the first QMainWindow among the top-level widgets;
    // null when neither exists.
    if (parent) return parent->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}

QLabel* MakeLabel(QWidget* parent, int id, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    return label;
}

}  // namespace

CProgressDlg::CProgressDlg(QWidget* parent, Clock clock)
    : QDialog(FindMainWindow(parent), Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                          Qt::WindowTitleHint),
      m_clock(clock ? std::move(clock) : Clock(SteadySeconds)),
      m_mainWindow(FindMainWindow(parent)) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("Progress Status");
    setModal(false);
    m_title = MakeLabel(this, kTitleId, "Iteration Name");
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QString::number(kBarId));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_percent = MakeLabel(this, kPercentId, QString());
    m_elapsed = MakeLabel(this, kElapsedId, QString());
    m_remaining = MakeLabel(this, kRemainingId, QString());
    m_closingNote = new QLabel(kClosingNote, this);
    m_closingNote->setObjectName(kClosingNoteName);
    m_closingNote->setWordWrap(true);
    QFont bold = m_closingNote->font();
    bold.setBold(true);
    m_closingNote->setFont(bold);
    m_closingNote->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_bar);
    layout->addWidget(m_percent);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_remaining);
    layout->addWidget(m_closingNote);
    FitHeight();
    // The clock starts here so that percent updates before Start have a base.
    m_start = m_clock();
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::Start(const QString& title) {
    if (m_mainWindow) {
        const QRect client = m_mainWindow->rect();
        // The dialog's top-left corner goes one third of the way across and down the main window,
        // in screen coordinates.
        move(m_mainWindow->mapToGlobal(QPoint(client.width() / 3, client.height() / 3)));
    }
    // A further stage of a run whose end the program waits for says so too.
    if (PendingKeyWatcher::MainWindowCloseHeld()) ShowClosingNote();
    show();
    raise();
    SetTitle(title);
    RestartClock();
    // Always shows 0 %, also when the last stage ended there.
    m_lastPercent = -1;
    UpdatePercent(0);
}

void CProgressDlg::SetPercent(int percent) { UpdatePercent(percent); }

int CProgressDlg::UpdatePercent(int percent) {
    // The repeat check comes before clamping. A repeated value returns itself without redrawing;
    // otherwise the bar's previous value is returned.
    if (percent == m_lastPercent) return percent;
    percent = std::clamp(percent, 0, 100);
    m_lastPercent = percent;
    const double elapsed = m_clock() - m_start;
    m_percent->setText(QString::asprintf("%2d %%", percent));
    m_elapsed->setText("Elapsed Time: " + QString::fromStdString(FormatHms(static_cast<float>(elapsed))));
    m_remaining->setText("Remaining Time: " + QString::fromStdString(FormatRemaining(percent, elapsed)));
    // After a reset, QProgressBar reports minimum - 1 (here -1), which is read as 0.
    const int previous = m_bar->value() < 0 ? 0 : m_bar->value();
    m_bar->setValue(percent);
    // repaint paints at once, without waiting for the event loop to run.
    if (isVisible()) repaint();
    return previous;
}

void CProgressDlg::SetTitle(const QString& title) { m_title->setText(title); }

void CProgressDlg::ShowClosingNote() {
    // Shown only once; later calls change nothing.
    if (!m_closingNote->isHidden()) return;
    m_closingNote->show();
    FitHeight();
    if (isVisible()) repaint();
}

void CProgressDlg::FitHeight() {
    // As wide as always, as high as its lines need at that width.
    constexpr int kWidth = 280;
    QLayout* lines = layout();
    // Activating the layout first makes its hints include a note that has just been shown.
    lines->activate();
    // The word-wrapped note makes the height depend on the width, so the height is taken for 280
    // pixels when the layout supports that.
    setFixedSize(kWidth, lines->hasHeightForWidth() ? lines->totalHeightForWidth(kWidth) : sizeHint().height());
}

void CProgressDlg::RestartClock() { m_start = m_clock(); }
