/*
 * Drives the progress dialog with a clock the test sets by hand. Bench gives the dialog a lambda
 * that reads its now field, so each step first moves now. It then calls Start, UpdatePercent,
 * SetPercent or the ProgressSink path and reads the labels and bar by their numeric object names.
 */
#include "gui/framework/CProgressDlg.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

struct Bench {
    double now = 1000.0;
    QMainWindow main;
    CProgressDlg* dlg;
    Bench() {
        main.resize(900, 600);
        main.show();
        // The lambda captures this, so the dialog reads the current now on every update. The
        // destructor deletes the dialog while Bench and main still exist.
        dlg = new CProgressDlg(&main, [this] { return now; });
    }
    ~Bench() { delete dlg; }
    // Each label's object name is its id written in decimal.
    QString Text(int id) { return dlg->findChild<QLabel*>(QString::number(id))->text(); }
    int Bar() { return dlg->findChild<QProgressBar*>(QString::number(CProgressDlg::kBarId))->value(); }
};

}  // namespace

TEST(CProgressDlg, StartShowsTheStageAtZeroWithoutAnEstimate) {
    Bench b;
    EXPECT_EQ(b.dlg->windowTitle(), "Progress Status");
    EXPECT_FALSE(b.dlg->isModal());
    // Five seconds pass before Start, yet elapsed shows zero, so the clock counts from Start.
    b.now = 1005.0;  // time before Start does not count
    b.dlg->Start("Training");
    EXPECT_TRUE(b.dlg->isVisible());
    EXPECT_EQ(b.dlg->pos(), b.main.mapToGlobal(QPoint(300, 200)));
    EXPECT_EQ(b.Text(CProgressDlg::kTitleId), "Training");
    EXPECT_EQ(b.Text(CProgressDlg::kPercentId), " 0 %");
    EXPECT_EQ(b.Text(CProgressDlg::kElapsedId), "Elapsed Time: 00:00:00");
    EXPECT_EQ(b.Text(CProgressDlg::kRemainingId), "Remaining Time: --:--:--");
    EXPECT_EQ(b.Bar(), 0);
}

TEST(CProgressDlg, PercentIsClampedTimedAndRepeatedValuesChangeNothing) {
    Bench b;
    b.dlg->Start("Stage");
    b.now += 10;
    EXPECT_EQ(b.dlg->UpdatePercent(25), 0);  // returns the previous position
    EXPECT_EQ(b.Text(CProgressDlg::kPercentId), "25 %");
    EXPECT_EQ(b.Text(CProgressDlg::kElapsedId), "Elapsed Time: 00:00:10");
    // Ten seconds for 25 % leaves 30 s, which matches elapsed × (100 − p) / p = 10 × 75 / 25.
    EXPECT_EQ(b.Text(CProgressDlg::kRemainingId), "Remaining Time: 00:00:30");
    b.now += 50;
    b.dlg->SetPercent(25);  // same value: nothing changes
    EXPECT_EQ(b.Text(CProgressDlg::kElapsedId), "Elapsed Time: 00:00:10");
    b.dlg->SetPercent(150);
    EXPECT_EQ(b.Text(CProgressDlg::kPercentId), "100 %");
    EXPECT_EQ(b.Bar(), 100);
    EXPECT_EQ(b.Text(CProgressDlg::kRemainingId), "Remaining Time: 00:00:00");
    // A value below zero clamps to 0 %, where no estimate can be made, so remaining shows dashes.
    b.dlg->SetPercent(-5);
    EXPECT_EQ(b.Text(CProgressDlg::kPercentId), " 0 %");
    EXPECT_EQ(b.Text(CProgressDlg::kRemainingId), "Remaining Time: --:--:--");

    // A further stage restarts the clock and shows 0 % again.
    b.now += 100;
    b.dlg->Start("Second stage");
    EXPECT_EQ(b.Text(CProgressDlg::kTitleId), "Second stage");
    EXPECT_EQ(b.Text(CProgressDlg::kElapsedId), "Elapsed Time: 00:00:00");

    // Algorithms report through the core's progress interface.
    ProgressSink* sink = b.dlg;
    b.now += 3;
    ReportProgress(sink, 50);
    EXPECT_EQ(b.Text(CProgressDlg::kPercentId), "50 %");
    EXPECT_EQ(b.Text(CProgressDlg::kRemainingId), "Remaining Time: 00:00:03");
}
