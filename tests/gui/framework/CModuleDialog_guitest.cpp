#include "gui/framework/CModuleDialog.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "gui/framework/ModuleTestSupport.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

const char* kFormatBox =
    "This module can only open Mono, 8000 Hz, 16 bpc\n"
    "Enable \"Auto-adjust signal to module\" from the menu to perform auto conversion.";

// A module dialog created as the registry does it, inside a Modules Bar stand-in.
struct Bench {
    FakeMainFrame host;
    QWidget bar;
    FakeModule* module;
    explicit Bench(FakeModule* m) : module(m) {
        bar.resize(258, 550);
        module->m_pMainFrame = &host;
        module->Create(&bar);
        bar.show();
    }
    QPushButton* Apply() { return module->findChild<QPushButton*>("1003"); }
    QPlainTextEdit* Edit(const char* id) { return module->findChild<QPlainTextEdit*>(id); }
};

}  // namespace

TEST(CModuleDialog, ControlsCarryTheirIds) {
    Bench b(new FakeModule);
    for (const char* id : {"1261", "1262", "1002", "1003", "2", "1144", "1004"})
        EXPECT_TRUE(b.module->findChild<QWidget*>(id)) << id;
    EXPECT_EQ(b.Edit("1144")->toPlainText(), "Fake description");
    EXPECT_EQ(b.Apply()->text(), "Apply");
}

TEST(CModuleDialog, FormatRequirementDecidesApplyAndTheDisabledClickExplainsIt) {
    RecordingNotifier boxes;
    Bench b(new FakeModule(32779, {1, 0x8000, 8000}));
    EXPECT_EQ(b.Apply()->toolTip(), "This module can only work with Mono, 8000 Hz, 16 bpc wav format");
    WavView* view = b.host.OpenSource(MakeWav16(std::vector<int16_t>(1600, 100), 1, 16000));

    struct Case {
        bool autoAdjust;
        bool signal;
        bool enabled;
        std::vector<std::string> boxes;  // after a click on Apply when disabled
    } cases[] = {
        {false, true, false, {kFormatBox}},
        {true, true, true, {}},
        {false, false, false, {kFormatBox}},
        {true, false, false, {}},
    };
    for (const Case& c : cases) {
        b.host.autoAdjust = c.autoAdjust;
        b.module->OnSignalSelected(c.signal ? view->GetWav() : nullptr);
        EXPECT_EQ(b.Apply()->isEnabled(), c.enabled);
        boxes.messages.clear();
        if (!c.enabled) ClickThroughWindow(b.Apply());
        EXPECT_EQ(boxes.messages, c.boxes) << c.autoAdjust << c.signal;
    }

    // With the setting on the module works on an 8 kHz copy.
    auto input = b.module->MakeAdjustedInput(view);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->m_sampleRate, 8000u);
    EXPECT_EQ(view->GetWav()->m_sampleRate, 16000u);

    // A fitting signal enables Apply even with the setting off.
    b.host.autoAdjust = false;
    auto fitting = MakeWav16(std::vector<int16_t>(80, 1), 1, 8000);
    b.module->OnSignalSelected(fitting.get());
    EXPECT_TRUE(b.Apply()->isEnabled());
}

TEST(CModuleDialog, AnyFormatModulesShowTheirNoSignalMessageWhateverTheSetting) {
    RecordingNotifier boxes;
    Bench b(new FakeModule(32779, {}, "This module requires a signal"));
    EXPECT_EQ(b.Apply()->toolTip(), "This module requires a signal");  // empty tooltip takes the message
    for (bool autoAdjust : {false, true}) {
        b.host.autoAdjust = autoAdjust;
        b.module->OnSignalSelected(nullptr);
        boxes.messages.clear();
        ClickThroughWindow(b.Apply());
        EXPECT_EQ(boxes.messages, std::vector<std::string>{"This module requires a signal"});
    }
    auto wav = MakeWav8({1, 2, 3}, 2, 11025);
    b.host.autoAdjust = false;
    b.module->OnSignalSelected(wav.get());
    EXPECT_TRUE(b.Apply()->isEnabled());

    Bench any(new FakeModule(32779, {0, 0, 0}));
    EXPECT_EQ(any.Apply()->toolTip(), "This module can work with any wav format.");
    any.host.autoAdjust = false;
    any.module->OnSignalSelected(wav.get());
    EXPECT_TRUE(any.Apply()->isEnabled());
}

TEST(CModuleDialog, HelpOpensThePdfOfTheHelpFolderOrSaysItCannot) {
    RecordingNotifier boxes;
    TempDir dir;
    CModuleDialog::SetHelpFolder(QString::fromStdString(dir.Path().string()));
    std::vector<QString> opened;
    CModuleDialog::SetShellOpener([&](const QString& path) {
        opened.push_back(path);
        return QFile::exists(path);
    });
    Bench b(new FakeModule);
    ClickThroughWindow(b.module->findChild<QWidget*>("1262"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QDir(QString::fromStdString(dir.Path().string())).filePath("Fake.pdf"));
    // The box says which file it looked for.
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"Error with opening the help file\n" + opened[0].toStdString()});

    WriteBytes(dir.File("Fake.pdf"), {'%', 'P', 'D', 'F'});
    boxes.messages.clear();
    b.module->OnHelp();
    EXPECT_TRUE(boxes.messages.empty());

    // The desktop opener refuses a missing file too.
    CModuleDialog::SetShellOpener(nullptr);
    CModuleDialog::SetHelpFolder(QString::fromStdString(dir.File("nowhere")));
    b.module->OnHelp();
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"Error with opening the help file\n" + dir.File("nowhere") + "/Fake.pdf"});
    CModuleDialog::SetHelpFolder(QString());
}

TEST(CModuleDialog, FillsTheModulesBarWithTheReportEndingEightPixelsAboveTheBottom) {
    Bench b(new FakeModule);
    auto check = [&](int w, int h) {
        EXPECT_EQ(b.module->geometry(), QRect(0, 0, w, h));
        const QRect report = b.Edit("1004")->geometry();
        EXPECT_EQ(report.y() + report.height(), h - 8);
    };
    check(258, 550);
    b.bar.resize(320, 700);
    b.module->FitToParent(false);
    QApplication::processEvents();
    check(320, 700);
}

TEST(CModuleDialog, ReportBoxShowsTheLastReportDownToItsLastLineFromTheLinesStart) {
    Bench b(new FakeModule);
    const std::string wide(400, 'x');
    // Ending in a long line, with or without a line end after it.
    for (const std::string& end : {wide + "\r\n", wide}) {
        std::string report;
        for (int i = 0; i < 200; ++i) report += "line " + std::to_string(i) + "\r\n";
        report += "Result\t: " + end;
        b.module->SetReport("old report\r\n");
        b.module->SetReport(report);
        QApplication::processEvents();
        QPlainTextEdit* box = b.Edit("1004");
        EXPECT_TRUE(box->toPlainText().startsWith("line 0\nline 1\n"));
        EXPECT_FALSE(box->toPlainText().contains("old report"));
        EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
        ASSERT_GT(box->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(box->horizontalScrollBar()->value(), 0) << end.size();
    }
}

TEST(CModuleDialog, CancelTellsTheHostAndDeletesTheDialog) {
    Bench b(new FakeModule(32779));
    QPointer<FakeModule> module = b.module;
    ClickThroughWindow(module->findChild<QWidget*>("2"));
    EXPECT_EQ(b.host.closed, std::vector<int>{32779});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(module.isNull());
}

TEST(CModuleDialog, ReportColumnsLineUpWhateverTheFace) {
    // The reports pad a short label with a second tab to reach the column a
    // longer label reaches with one; in any face, the text after the tabs
    // starts at one x, for the labels at the left and for those indented by
    // a tab. The report keeps its tabs.
    Bench b(new FakeModule);
    const std::string report =
        "Parameters:\r\nOperation\t\t: Denoising\r\nSpeech Model file\t: speech.mmx\r\n"
        "Number of iterations\t: 10\r\n    Low\t\t: 0.350000\r\nInput LSD\t: 2.31\r\n"
        "\tAuto-Correlation\t: 0.30\r\n\tCepstrum\t\t: 0.50\r\n";
    b.module->SetReport(report);
    QPlainTextEdit* box = b.Edit("1004");
    EXPECT_EQ(box->toPlainText().toStdString(), QString::fromStdString(report).replace("\r\n", "\n").toStdString());
    // Where the ":" after a line's tabs starts, and where its label ends.
    auto x = [box](int line, QChar c) {
        const QTextBlock block = box->document()->findBlockByNumber(line);
        box->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
        return block.layout()->lineAt(0).cursorToX(block.text().indexOf(c));
    };
    const double column = x(1, ':');
    for (int line : {2, 3, 4, 5}) EXPECT_NEAR(x(line, ':'), column, 0.1) << line;
    // The column starts two blanks after the widest label.
    const double blanks = box->fontMetrics().horizontalAdvance(QStringLiteral("  "));
    EXPECT_GE(column - x(3, '\t'), blanks - 0.5);
    // Indented labels start a little to the right and keep to the column.
    for (int line : {6, 7}) EXPECT_NEAR(x(line, ':'), column, 0.1) << line;
    const QTextLine indented = box->document()->findBlockByNumber(6).layout()->lineAt(0);
    EXPECT_GT(indented.cursorToX(1), indented.cursorToX(0));
    EXPECT_LT(indented.cursorToX(1), column - box->fontMetrics().horizontalAdvance(QStringLiteral("Auto-Correlation")));
}
