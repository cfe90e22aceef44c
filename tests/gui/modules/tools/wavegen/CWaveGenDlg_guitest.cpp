// The Wave Generator through the main window: its tool button opens it,
// Apply opens generated signals as documents of their own, and on the
// "Interactive" tab the sine list and the input window edit the signal live.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <cmath>

#include "core/signal/Wav.h"
#include "gui/app/AppFixture.h"
#include "gui/app/RegisteredMessages.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/modules/tools/wavegen/CMFWMainDlg.h"
#include "gui/modules/tools/wavegen/CWaveGenDlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/InputWnd.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

class WaveGenAppTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        // The tools toolbar's second button.
        frame()->Action(ID_MODULE_WAVE_GENERATOR)->trigger();
        dlg = dynamic_cast<CWaveGenDlg*>(frame()->Modules()->Registry().DialogOf(ID_MODULE_WAVE_GENERATOR));
        ASSERT_NE(dlg, nullptr);
        list = dlg->InteractivePage()->List();
    }

    template <class T>
    T* Child(int id) const {
        return dlg->findChild<T*>(QString::number(id));
    }
    QPushButton* ApplyButton() const { return Child<QPushButton>(1003); }
    QString Report() const { return Child<QPlainTextEdit>(1004)->toPlainText(); }
    CXTabCtrl* Tabs() const { return Child<CXTabCtrl>(1002); }
    // A tab chosen as the user chooses it.
    void ChooseTab(int index) {
        Tabs()->TabBar()->setCurrentIndex(index);
        QApplication::processEvents();
    }
    void Apply() {
        ApplyButton()->click();
        Flush();
    }
    WavView* Newest() const {
        const QList<WavDoc*> docs = app->Documents();
        return docs.isEmpty() ? nullptr : docs.back()->SourceFrame()->View();
    }
    // Samples the view shows across its plot.
    static double VisibleSamples(const WavView* v) {
        return double(v->GetWav()->m_frames) * (v->viewport()->width() - v->LeftMarginPx()) /
               double(v->TotalWidth() - v->LeftMarginPx());
    }
    // Starts interactive mode with an input window of a 400 x 300 plot.
    WavView* StartInteractive() {
        ChooseTab(WaveGenInteractive);
        Apply();
        WavView* v = Newest();
        EXPECT_TRUE(dlg->IsInteractive());
        if (!v || !v->InputWnd()) return v;
        CInputWnd* w = v->InputWnd();
        w->resize(w->size() + QSize(440, 330) - w->Client()->size());
        QApplication::processEvents();
        return v;
    }

    // ---- the list ----
    void DoubleClickCell(int row, int column) {
        const QPoint pos = list->visualRect(list->model()->index(row, column)).center();
        QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(pos), list->viewport()->mapToGlobal(QPointF(pos)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
    }
    void Key(int key, const QString& text = QString()) {
        ASSERT_NE(list->Editor(), nullptr);
        QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(list->Editor(), &ev);
    }
    void Type(const QString& text) {
        for (QChar c : text) Key(c.isDigit() ? Qt::Key_0 + c.digitValue() : c.unicode(), QString(c));
    }
    // Edits one cell: double click, the old text selected over, the text, Enter.
    void EditCell(int row, int column, const QString& text) {
        DoubleClickCell(row, column);
        ASSERT_NE(list->Editor(), nullptr);
        list->Editor()->clear();
        Type(text);
        Key(Qt::Key_Return);
        QApplication::processEvents();
    }

    // ---- the input window (client 440 x 330: 4000 Hz over 400 pixels, 65534 over 300) ----
    static void ClickInput(CInputWnd* w, QPoint pos) {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent ev(t, QPointF(pos), w->Client()->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                           t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w->Client(), &ev);
        }
        QApplication::processEvents();  // the posted UPDATE_MODULE
    }
    static std::vector<int16_t> Samples(const WavView* v) {
        const Wav* w = v->GetWav();
        return {w->Samples16(), w->Samples16() + w->SampleCount()};
    }

    CWaveGenDlg* dlg = nullptr;
    CEditList* list = nullptr;
};

}  // namespace

TEST_F(WaveGenAppTest, DefaultsAndASquareInStereoEightBit) {
    EXPECT_TRUE(ApplyButton()->isEnabled());  // no signal needed
    Apply();
    WavView* v = Newest();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(app->Documents().back()->PathName(), "Wave generator1");
    const Wav* w = v->GetWav();
    EXPECT_EQ(w->m_frames, 40000);
    EXPECT_EQ(w->m_peak, 10000);
    EXPECT_EQ(w->GetKind(), WavKindSource);
    EXPECT_NEAR(VisibleSamples(v), 40, 0.5);
    EXPECT_TRUE(Report().startsWith("Wave generator module has been applied\n\nSinusoid wave has been generated :\n"));
    EXPECT_TRUE(notifier.messages.empty());

    Child<QRadioButton>(1308)->click();
    Child<QLineEdit>(1291)->setText("440");
    Child<QComboBox>(1326)->setCurrentText("Stereo");
    Child<QComboBox>(1329)->setCurrentText("8");
    Apply();
    v = Newest();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(app->Documents().back()->PathName(), "Wave generator2");
    w = v->GetWav();
    EXPECT_EQ(w->m_channels, 2);
    EXPECT_EQ(w->m_bitsPerSample, 8);
    EXPECT_EQ(w->Samples8()[0], (10000 >> 8) + 128);
    EXPECT_EQ(w->Samples8()[1], w->Samples8()[0]);
    EXPECT_NEAR(VisibleSamples(v), 90, 0.5);  // five periods

    // Nothing to generate on "General"; a refused value gives a box and no signal.
    ChooseTab(WaveGenGeneral);
    EXPECT_FALSE(ApplyButton()->isEnabled());
    ChooseTab(WaveGenPeriodic);
    Child<QLineEdit>(1291)->setText("0");
    Apply();
    EXPECT_EQ(app->Documents().size(), 2);
    EXPECT_EQ(notifier.messages.size(), 1u);
}

TEST_F(WaveGenAppTest, InteractiveApplyAndARowTypedIntoTheList) {
    WavView* v = StartInteractive();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->InputWnd(), nullptr);
    EXPECT_EQ(v->InputWnd()->Owner(), dlg);
    EXPECT_EQ(Samples(v), std::vector<int16_t>(40000, 0));
    EXPECT_EQ(v->GetWav()->m_peak, 32767);
    EXPECT_TRUE(Child<QPushButton>(1330)->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(1296)->isEnabled());
    EXPECT_TRUE(ApplyButton()->isEnabled());

    Child<QPushButton>(1330)->click();  // "Add entry"
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->Text(0, 0), "...");
    EXPECT_EQ(list->Text(0, 3), "N");
    DoubleClickCell(0, 0);
    ASSERT_NE(list->Editor(), nullptr);
    EXPECT_EQ(list->Editor()->text(), "");
    Type("440");
    Key(Qt::Key_Tab);
    Type("1000");
    Key(Qt::Key_Tab);
    Type("0.5");
    Key(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(list->Text(0, 2), "0.50");
    EXPECT_EQ(list->Text(0, 3), " ");
    EXPECT_EQ(dlg->SineCount(), 1);
    const std::vector<int16_t> s = Samples(v);
    EXPECT_EQ(s[0], 220);  // from its maximum
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 220);
    EXPECT_EQ(s[4], -220);  // half a period later
    EXPECT_TRUE(Report().endsWith("following sine waves:\nAmplitude: 440\nFreq: 1000\nPhase: 0.50*PI\n"));
    EXPECT_TRUE(v->GetWav()->m_info.ends_with("Amplitude: 440\r\nFreq: 1000\r\nPhase: 0.50*PI\r\n"));
    EXPECT_NEAR(VisibleSamples(v), 80, 0.5);  // ten periods of the lowest frequency
    ASSERT_EQ(v->InputWnd()->Points().size(), 1u);
    EXPECT_EQ(v->InputWnd()->Points()[0].frequency, 1000);
    EXPECT_EQ(v->InputWnd()->Points()[0].amplitude, 440);
    EXPECT_TRUE(notifier.messages.empty());

    // The phase of a complete row from 0 to 1 turns the sine over.
    EditCell(0, 2, "0");
    EXPECT_EQ(list->Text(0, 2), "0.00");
    const std::vector<int16_t> before = Samples(v);
    EXPECT_EQ(before[0], 0);
    EditCell(0, 2, "1");
    const std::vector<int16_t> turned = Samples(v);
    for (size_t i = 0; i < before.size(); i += 7) ASSERT_EQ(turned[i], -before[i]) << i;
    EXPECT_NE(turned[2], 0);
    EXPECT_EQ(dlg->SineCount(), 1);
    EXPECT_TRUE(Report().endsWith("Phase: 1.00*PI\n"));
}

TEST_F(WaveGenAppTest, ListEntriesMustBePlainNumbersInRange) {
    StartInteractive();
    SendRegisteredMessage(dlg, WM_UPDATE_MODULE, 0, MakeLong(100, 1000));  // a click at 100 Hz
    EditCell(0, 0, "1.5");
    EXPECT_EQ(list->Text(0, 0), "1");
    EXPECT_TRUE(notifier.messages.empty());
    struct Case {
        int column;
        const char* text;
    };
    for (const Case c : {Case{0, "-1"}, Case{0, ".5"}, Case{0, "5."}, Case{2, "2"}, Case{1, "4001"}, Case{0, "65535"}}) {
        notifier.messages.clear();
        const QString before = list->Text(0, c.column);
        EditCell(0, c.column, c.text);
        ASSERT_EQ(notifier.messages.size(), 1u) << c.text;
        EXPECT_EQ(notifier.messages[0], "Ilegal input");
        EXPECT_EQ(list->Text(0, c.column), before) << c.text;
    }
    EditCell(0, 1, "4000");  // half the rate is the top of the column
    EXPECT_EQ(list->Text(0, 1), "4000");
    // Esc leaves the cell as it was.
    DoubleClickCell(0, 1);
    Type("12");
    Key(Qt::Key_Escape);
    EXPECT_EQ(list->Text(0, 1), "4000");
}

TEST_F(WaveGenAppTest, InputWindowClicksAddRowsAndEqualPointsGoTogether) {
    WavView* v = StartInteractive();
    ASSERT_NE(v, nullptr);
    CInputWnd* w = v->InputWnd();
    ASSERT_NE(w, nullptr);
    const QPoint at(40 + 50, 300 - 100);  // 500 Hz, amplitude trunc(65534 / 300 x 100)
    ClickInput(w, at);
    ClickInput(w, at);
    ClickInput(w, QPoint(40 + 10, 300 - 10));  // 100 Hz
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->Text(0, 0), "21844");
    EXPECT_EQ(list->Text(0, 1), "500");
    EXPECT_EQ(list->Text(0, 2), "0.00");
    EXPECT_EQ(dlg->SineCount(), 3);
    EXPECT_NEAR(VisibleSamples(v), 800, 0.5);  // ten periods of 100 Hz

    // The window removes one of the two equal points and reports it: both rows,
    // both sines and the other point go.
    v->RemoveInputPoint(500, 21844);
    SendRegisteredMessage(dlg, WM_DELETE_ENTRY, 0, MakeLong(500, 21844));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->Text(0, 1), "100");
    EXPECT_EQ(dlg->SineCount(), 1);
    ASSERT_EQ(w->Points().size(), 1u);
    EXPECT_EQ(w->Points()[0].frequency, 100);
    // Ctrl+A and Delete in the window empty everything; the signal is silent again.
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(w->Client(), &all);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w->Client(), &del);
    QApplication::processEvents();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(dlg->SineCount(), 0);
    EXPECT_EQ(Samples(v), std::vector<int16_t>(40000, 0));
    // "Delete entry" on a complete row takes its sine and point away.
    ClickInput(w, at);
    list->setCurrentCell(0, 0);
    Child<QPushButton>(1342)->click();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(w->Points().empty());
    EXPECT_EQ(Samples(v), std::vector<int16_t>(40000, 0));
}

TEST_F(WaveGenAppTest, AnotherTabEndsTheModeInTheChosenFormat) {
    Child<QComboBox>(1329)->setCurrentText("8");
    Child<QComboBox>(1326)->setCurrentText("Stereo");
    WavView* v = StartInteractive();
    ASSERT_NE(v, nullptr);
    QPointer<CInputWnd> w = v->InputWnd();
    ClickInput(w, QPoint(40 + 100, 0));  // 1000 Hz at the top
    ChooseTab(WaveGenPeriodic);
    Flush();
    EXPECT_FALSE(dlg->IsInteractive());
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(Child<QPushButton>(1330)->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(1296)->isEnabled());
    const Wav* wav = v->GetWav();
    EXPECT_EQ(wav->m_bitsPerSample, 8);
    EXPECT_EQ(wav->m_channels, 2);
    EXPECT_FALSE(wav->m_peakFixed);
    EXPECT_EQ(wav->m_peak, wav->ComputePeak());
    EXPECT_TRUE(ApplyButton()->isEnabled());
    Apply();
    EXPECT_EQ(app->Documents().size(), 2);
}

TEST_F(WaveGenAppTest, ClosingTheSignalDuringTheModeLeavesNothingDangling) {
    WavView* v = StartInteractive();
    ASSERT_NE(v, nullptr);
    QPointer<CInputWnd> w = v->InputWnd();
    ClickInput(w, QPoint(40 + 100, 150));
    // An edit still on its way when the signal goes.
    PostRegisteredMessage(dlg, WM_UPDATE_MODULE, 0, MakeLong(300, 1000));
    app->Documents().back()->SourceFrame()->close();
    Flush();
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(dlg->IsInteractive());
    EXPECT_EQ(dlg->InteractiveView(), nullptr);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(app->Documents().isEmpty());
    // The mode starts again on a new signal.
    v = StartInteractive();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(dlg->IsInteractive());
    // The user closes the input window: the mode ends, the signal stays.
    v->InputWnd()->close();
    Flush();
    EXPECT_FALSE(dlg->IsInteractive());
    EXPECT_EQ(app->Documents().size(), 1);
    // Cancel in the mode leaves it too.
    v = StartInteractive();
    ASSERT_NE(v, nullptr);
    Child<QPushButton>(2)->click();
    Flush();
    EXPECT_EQ(v->InputWnd(), nullptr);
    EXPECT_EQ(app->Documents().size(), 2);
}
