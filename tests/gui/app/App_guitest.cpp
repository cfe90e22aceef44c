// The application object and main frame: start-up layout, settings, opening
// files (dialog, drop, recent list, generated signals), the toggles and the
// frame commands.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "gui/app/AppFixture.h"
#include "gui/framework/ModuleRegistry.h"
#include "gui/app/CAboutDlg.h"
#include "gui/app/CDockableInfo.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/SampleInfo.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

// Lists a toolbar's actions by object name, which the expectations compare with command ids.
// Separators become "0", so Join can write them as 0.
QStringList ButtonIds(QToolBar* bar) {
    QStringList ids;
    for (QAction* a : bar->actions()) ids.append(a->isSeparator() ? QString("0") : a->objectName());
    return ids;
}

// Turns ids into the strings ButtonIds yields, so expectations can be written as numbers.
QStringList Join(std::initializer_list<int> ids) {
    QStringList out;
    for (int id : ids) out.append(QString::number(id));
    return out;
}

// Titles keep their '&' mnemonic markers.
QStringList MenuTitles(QMenuBar* bar) {
    QStringList titles;
    for (QAction* a : bar->actions()) titles.append(a->text());
    return titles;
}

// Runs f on the modal dialog that the next call opens.
void OnNextModal(std::function<void(QWidget*)> f) {
    // A zero-delay single shot runs once events are next processed. That first happens inside the
    // modal dialog's own event loop, so the active modal widget is the dialog the command just
    // opened. ASSERT_NE only returns from this lambda.
    QTimer::singleShot(0, [f] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        f(w);
    });
}

}  // namespace

TEST_F(AppTest, FirstStartLaysOutBarsToolbarsAndMenusAndWritesTheDefaults) {
    ASSERT_TRUE(Start());
    CMainFrame* f = frame();
    // Tree Bar above the Signal Information Bar at the left, Modules Bar at the right.
    EXPECT_EQ(f->dockWidgetArea(f->GetTreeBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(f->dockWidgetArea(f->GetInfoBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(f->dockWidgetArea(f->GetModulesBar()), Qt::RightDockWidgetArea);
    EXPECT_LT(f->GetTreeBar()->geometry().bottom(), f->GetInfoBar()->geometry().top());
    EXPECT_TRUE(f->GetTreeBar()->isVisible() && f->GetInfoBar()->isVisible() && f->GetModulesBar()->isVisible());
    EXPECT_EQ(f->GetTreeBar()->objectName(), "59425");
    EXPECT_EQ(f->GetModulesBar()->objectName(), "59426");
    EXPECT_EQ(f->GetInfoBar()->objectName(), "59427");
    // 150 pixels, or as wide as the bars' texts need at this font.
    EXPECT_GE(f->GetTreeBar()->width(), 150 - 12);
    EXPECT_GE(f->GetInfoBar()->width(), f->GetInfoBar()->WidthForTexts() - 12);
    // The information bar must fit its widest format line in the format box's font.
    EXPECT_GE(f->GetInfoBar()->widget()->width(),
              f->GetInfoBar()->findChild<QPlainTextEdit*>("FormatBox")->fontMetrics().horizontalAdvance(
                  "Stereo, 44100 Hz, 16 bits/sample"));
    // About 258 pixels wide, give or take 12.
    EXPECT_NEAR(f->GetModulesBar()->width(), 258, 12);
    EXPECT_GT(f->GetTreeBar()->height(), f->GetInfoBar()->height());

    // The three toolbars at the top, tools to the right of modules on one row.
    for (QToolBar* b : {f->MainToolBar(), f->ModulesToolBar(), f->ToolsToolBar()})
        EXPECT_EQ(f->toolBarArea(b), Qt::TopToolBarArea);
    // Same y and larger x put the tools toolbar right of the modules toolbar on one row, and the
    // main toolbar lies above them.
    EXPECT_EQ(f->ToolsToolBar()->y(), f->ModulesToolBar()->y());
    EXPECT_GT(f->ToolsToolBar()->x(), f->ModulesToolBar()->x());
    EXPECT_LT(f->MainToolBar()->y(), f->ModulesToolBar()->y());
    // Command ids in toolbar order, with 0 for each separator.
    EXPECT_EQ(ButtonIds(f->MainToolBar()),
              Join({57601, 32836, 0, 57604, 57634, 32785, 32789, 32843, 0, 32771, 32772, 32839, 0, 32791, 32788,
                    32822, 32823, 0, 32803, 32804, 32817, 0, 32915, 32916, 32920, 32921, 0, 32776, 32778, 0, 32858,
                    32919, 0, 57669}));
    // Template and SVP56 are removed at start-up.
    EXPECT_EQ(ButtonIds(f->ModulesToolBar()),
              Join({32923, 32792, 32890, 32913, 0, 32886, 32894, 32794, 32810, 32917, 32931, 32851, 32903, 32918,
                    32879, 32887, 32805, 0, 32925, 32855}));
    EXPECT_EQ(ButtonIds(f->ToolsToolBar()), Join({32904, 32924, 32841, 32875}));
    // Every button shows a drawing of its own, with its tooltip.
    for (QToolBar* b : {f->MainToolBar(), f->ModulesToolBar(), f->ToolsToolBar()})
        for (QAction* a : b->actions()) {
            if (a->isSeparator()) continue;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
            // widgetForAction gives the button that shows the action, which must show its icon
            // only.
            auto* button = qobject_cast<QToolButton*>(b->widgetForAction(a));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << a->objectName().toStdString();
        }
    // The play buttons carry the volume drop-down.
    for (int id : {ID_PLAY_ALL, ID_PLAY_RANGE}) {
        auto* b = qobject_cast<QToolButton*>(f->MainToolBar()->widgetForAction(f->Action(id)));
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->menu(), nullptr);
        QStringList volume;
        for (QAction* a : b->menu()->actions()) volume.append(a->text());
        EXPECT_EQ(volume, QStringList({"X 1", "X 5", "X 10", "Normalize"}));
    }
    EXPECT_EQ(MenuTitles(f->menuBar()), QStringList({"&File", "&View", "Se&ttings", "&Help"}));
    EXPECT_EQ(f->Action(ID_AUTO_ADJUST)->statusTip(),
              "Auto-Adjust input signal channel number, rate or bpc to fit the module");
    EXPECT_EQ(f->Action(ID_PLAY_ALL)->toolTip(), "Play all signal");

    // ExitInstance writes the settings, so the defaults can be read back from the Settings group.
    app->ExitInstance();
    QSettings s(kSettingsOrganisation, kSettingsApplication);
    s.beginGroup("Settings");
    const std::pair<const char*, QVariant> expected[] = {
        {"SamplesDir", ""}, {"NoiseDir", ""}, {"OutputDir", ""}, {"ColorSpectrum", "COLOR"},
        {"WindowType", "Hamming"}, {"WindowSize", "256"}, {"OverLap", "50"},
        {"NewWindow", "Open new spectrogram window"}, {"LinkWavDisplayStatus", 1}, {"AutoResample", 1},
        {"DontShowIntermediate", 0}};
    // Values are compared as strings, so the integer 1 and the text "1" count as equal.
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(s.contains(name)) << name;
        EXPECT_EQ(s.value(name).toString(), value.toString()) << name;
    }
}

TEST_F(AppTest, SettingsAreReadWithoutRegardToCaseAndWrittenWithTheirOwnSpelling) {
    {
        // The keys are stored before start-up in other spellings. The block ends the QSettings
        // object, which writes them out before the program reads them.
        QSettings s(kSettingsOrganisation, kSettingsApplication);
        s.beginGroup("Settings");
        s.setValue("overlap", "75");
        s.setValue("WindowType", "");         // empty: the default
        s.setValue("WINDOWSIZE", "512");
        s.setValue("linkwavdisplaystatus", 0);
        s.setValue("SamplesDir", "/data/samples/");
        s.setValue("DontShowIntermediate", "1");
    }
    ASSERT_TRUE(Start());
    const AppSettings& st = app->Settings();
    EXPECT_EQ(st.overlap, "75");
    EXPECT_EQ(st.windowType, "Hamming");
    EXPECT_EQ(st.windowSize, "512");
    EXPECT_EQ(st.linkWavDisplayStatus, 0);
    EXPECT_EQ(st.samplesDir, "/data/samples/");
    EXPECT_EQ(st.dontShowIntermediate, 1);
    EXPECT_EQ(st.newWindow, "Open new spectrogram window");
    // linkWavDisplayStatus 0 leaves the synchronize action unchecked, and dontShowIntermediate 1
    // checks its action.
    EXPECT_FALSE(frame()->Action(ID_SYNCHRONIZE_WINDOWS)->isChecked());
    EXPECT_TRUE(frame()->Action(ID_DONT_SHOW_INTERMEDIATE)->isChecked());

    // A changed value is written under the program's own spelling, and the old spellings are
    // removed.
    app->Settings().overlap = "60";
    app->ExitInstance();
    QSettings s(kSettingsOrganisation, kSettingsApplication);
    s.beginGroup("Settings");
    EXPECT_EQ(s.value("OverLap").toString(), "60");
    EXPECT_FALSE(s.contains("overlap"));
    EXPECT_FALSE(s.contains("WINDOWSIZE"));
    EXPECT_EQ(s.value("WindowSize").toString(), "512");
}

TEST_F(AppTest, SettingToggleCommandsFlipTheirValueAndCheckMark) {
    ASSERT_TRUE(Start());
    RecordingModuleHost host;
    frame()->SetModuleHost(&host);
    const struct {
        int id;
        // A pointer to member lets one loop flip and read any of the three settings.
        int AppSettings::*member;
    } toggles[] = {{ID_SYNCHRONIZE_WINDOWS, &AppSettings::linkWavDisplayStatus},
                   {ID_AUTO_ADJUST, &AppSettings::autoResample},
                   {ID_DONT_SHOW_INTERMEDIATE, &AppSettings::dontShowIntermediate}};
    for (const auto& t : toggles) {
        const int before = app->Settings().*t.member;
        frame()->OnCommand(t.id);
        EXPECT_EQ(app->Settings().*t.member, before ? 0 : 1) << t.id;
        // The check mark follows the new value: checked exactly when the setting was 0 before.
        EXPECT_EQ(frame()->Action(t.id)->isChecked(), before == 0) << t.id;
    }
    // Only the auto-adjust toggle tells the modules again.
    EXPECT_EQ(host.broadcasts.size(), 1u);
    // The host is a local variable, so it is detached before it goes out of scope and the frame
    // keeps no pointer to it.
    frame()->SetModuleHost(nullptr);
}

TEST_F(AppTest, FileOpenStartsInTheSamplesFolderOnlyTheFirstTime) {
    ASSERT_TRUE(Start());
    // A samples folder that does not exist is still offered to the first dialog.
    app->Settings().samplesDir = "/no/such/samples/";
    const QString a = WriteWav("first.wav");
    const QString b = WriteWav("second.wav", 2, 44100);
    // Two answers for the two opens. The third open finds the queue empty, gets an empty string
    // and acts as Cancel.
    dialogs.answers = {a, b};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_FILE_OPEN);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].title, "Select an Audio");
    EXPECT_EQ(dialogs.calls[0].dir, "/no/such/samples/");
    EXPECT_TRUE(dialogs.calls[0].filter.startsWith("WAV file (*.wav)"));
    // The second dialog starts in the folder of the file opened last.
    EXPECT_EQ(dialogs.calls[1].dir, QString::fromStdString(files.Path().string()));

    // Two source documents, listed under the root and in the recent list.
    ASSERT_EQ(app->Documents().size(), 2);
    EXPECT_TRUE(frame()->IsDocumentMenuShown());
    // With a document open the menu bar grows from four menus to nine.
    EXPECT_EQ(MenuTitles(frame()->menuBar()),
              QStringList({"&File", "&Edit", "&View", "&Signal", "&Tools", "&Algorithms", "Se&ttings", "&Window",
                           "&Help"}));
    QTreeWidgetItem* root = frame()->GetTreeBar()->Tree()->RootItem();
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "first");
    EXPECT_EQ(root->child(1)->text(0), "second");
    // Newest first.
    EXPECT_EQ(app->RecentFiles(), QStringList({b, a}));
    // The selection is the last opened signal; the information bar shows it.
    EXPECT_EQ(frame()->GetSelectedWav()->m_name, "second");
    EXPECT_EQ(frame()->GetInfoBar()->FormatBox()->toPlainText(), "Stereo, 44100 Hz, 16 bits/sample");

    // Cancel opens nothing.
    frame()->OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(app->Documents().size(), 2);
}

TEST_F(AppTest, OnANewInstallationFileOpenStartsInTheWorkingDirectory) {
    ASSERT_TRUE(Start());
    // No samples folder is set on a new installation...
    EXPECT_TRUE(app->Settings().samplesDir.isEmpty());
    frame()->OnCommand(ID_FILE_OPEN);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_TRUE(dialogs.calls[0].dir.isEmpty());
    // ... and a file dialog asked for no folder shows the working directory.
    QFileDialog shown(frame(), dialogs.calls[0].title, dialogs.calls[0].dir);
    EXPECT_EQ(shown.directory().canonicalPath(), QDir::current().canonicalPath());
}

TEST_F(AppTest, AWindowLargerThanTheWorkspaceCanBeScrolledTo) {
    ASSERT_TRUE(Start());
    dialogs.answers = {WriteWav("wide.wav")};
    frame()->OnCommand(ID_FILE_OPEN);
    QMdiArea* area = frame()->MdiArea();
    ASSERT_EQ(area->subWindowList().size(), 1);
    QMdiSubWindow* sub = area->subWindowList().first();
    // 300 and 200 pixels beyond the viewport; the scroll bars must reach at least that far.
    sub->resize(area->viewport()->width() + 300, area->viewport()->height() + 200);
    QApplication::processEvents();
    EXPECT_GE(area->horizontalScrollBar()->maximum(), 300);
    EXPECT_GE(area->verticalScrollBar()->maximum(), 200);
}

TEST_F(AppTest, AFileNamedOnTheCommandLineOpensNothing) {
    const QString a = WriteWav("cmdline.wav");
    // Arguments as the program would receive them, with its name first.
    ASSERT_TRUE(Start({"wavelore", a}));
    EXPECT_TRUE(app->Documents().isEmpty());
    EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(frame()->IsDocumentMenuShown());
}

TEST_F(AppTest, AMalformedFileShowsTheLoaderErrorAndOpensNothing) {
    ASSERT_TRUE(Start());
    const std::string bad = files.File("broken.wav");
    // A RIFF/WAVE header with no chunks at all. The loader refuses it and shows exactly one box,
    // and nothing is opened or listed.
    testing_support::WriteBytes(bad, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    dialogs.answers = {QString::fromStdString(bad)};
    frame()->OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_TRUE(app->Documents().isEmpty());
    EXPECT_TRUE(app->RecentFiles().isEmpty());
    EXPECT_EQ(frame()->GetTreeBar()->Tree()->RootItem()->childCount(), 0);
    EXPECT_FALSE(frame()->IsDocumentMenuShown());
}

TEST_F(AppTest, DroppedFilesAndRecentFilesOpenAsSourceDocuments) {
    ASSERT_TRUE(Start());
    QStringList paths;
    for (int i = 0; i < 5; ++i) paths.append(WriteWav("drop" + std::to_string(i) + ".wav"));
    // The drag and drop events do not take ownership of the mime data, so the test deletes it
    // after both events.
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
    mime->setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame(), &enter);
    // The drag must be accepted, or the drop would not follow.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame(), &drop);
    delete mime;
    EXPECT_EQ(app->Documents().size(), 5);
    // The recent list keeps the last four, newest first.
    EXPECT_EQ(app->RecentFiles(), QStringList({paths[4], paths[3], paths[2], paths[1]}));
    EXPECT_TRUE(frame()->Action(ID_FILE_MRU_FILE1)->text().endsWith(paths[4]));

    // A recent file that is open is brought up, not opened again.
    frame()->OnCommand(ID_FILE_MRU_FILE3);
    // Slot 3 holds paths[2], which is already open, so the document count stays 5.
    EXPECT_EQ(app->Documents().size(), 5);
    // A recent file that has gone shows the loader's error and leaves the list.
    QFile::remove(paths[1]);
    // The document for paths[1] is closed so that the recent entry must go through the loader;
    // Flush completes the deferred window deletion.
    for (WavDoc* d : app->Documents())
        if (d->PathName() == paths[1]) d->SourceFrame()->close();
    Flush();
    // Slot 4 holds paths[1], whose file was removed.
    frame()->OnCommand(ID_FILE_MRU_FILE4);
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(app->RecentFiles(), QStringList({paths[4], paths[3], paths[2]}));

    // The list survives the run.
    app->ExitInstance();
    app.reset();
    // A fresh application reads the list back from the settings written by ExitInstance.
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->RecentFiles(), QStringList({paths[4], paths[3], paths[2]}));
}

TEST_F(AppTest, NamesWithAmpersandsShowWholeInTheWindowMenuAndTheRecentFiles) {
    // "&" in a menu item's text marks the item's mnemonic; a window title or
    // file name with one shows as it stands ("&&" in the item's text).
    auto shown = [](const QString& text) {  // as a menu draws the text
        QString out;
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != '&') out += text[i];
            else if (i + 1 < text.size() && text[i + 1] == '&') out += text[++i];  // "&&" draws "&"
        }
        return out;
    };
    ASSERT_TRUE(Start());
    const QString path = WriteWav("noisy & cleaned.wav");
    // Opened directly, so the recent list and the window list both hold the name with the
    // ampersand.
    WavDoc* doc = app->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    QApplication::processEvents();
    const QString title = doc->SourceFrame()->windowTitle();
    ASSERT_TRUE(title.startsWith("noisy & cleaned")) << title.toStdString();
    ASSERT_TRUE(frame()->IsDocumentMenuShown());
    QMenu* window = nullptr;
    for (QAction* a : frame()->menuBar()->actions())
        if (a->text() == "&Window") window = a->menu();
    ASSERT_NE(window, nullptr);
    // Emitting aboutToShow makes the frame fill the window list as it would when the menu opens.
    // Its entries are told apart from other items by the windowListEntry property.
    emit window->aboutToShow();
    QStringList entries;
    for (QAction* a : window->actions())
        if (a->property("windowListEntry").toBool()) entries << a->text();
    ASSERT_EQ(entries.size(), 1);
    // Every '&' of the title is doubled after the "&1 " mnemonic prefix.
    EXPECT_EQ(entries[0], "&1 " + QString(title).replace("&", "&&"));
    EXPECT_EQ(shown(entries[0]), "1 " + title);

    const QString recent = frame()->Action(ID_FILE_MRU_FILE1)->text();
    EXPECT_EQ(recent, "&1 " + QString(path).replace("&", "&&"));
    EXPECT_EQ(shown(recent), "1 " + path);
}

TEST_F(AppTest, GeneratedSignalsAreNumberedAndStayOutOfTheRecentList) {
    ASSERT_TRUE(Start());
    for (int i = 0; i < 2; ++i) {
        // The signal's name becomes the window title, while the document path is a numbered
        // generator name.
        auto w = testing_support::MakeWav16({0, 100, -100, 50}, 1, 8000);
        w->m_name = "Sine " + std::to_string(i);
        w->m_kind = WavKindSource;
        ASSERT_NE(app->OpenGeneratedSignal(w.release()), nullptr);
    }
    const auto docs = app->Documents();
    ASSERT_EQ(docs.size(), 2);
    // Numbering starts at 1 and follows the opening order.
    EXPECT_EQ(docs[0]->PathName(), "Wave generator1");
    EXPECT_EQ(docs[1]->PathName(), "Wave generator2");
    EXPECT_EQ(docs[1]->SourceFrame()->windowTitle(), "Sine 1");
    // Generated signals have no file, so the recent list stays empty until a real file is opened.
    EXPECT_TRUE(app->RecentFiles().isEmpty());
    const QString a = WriteWav("after.wav");
    dialogs.answers = {a};
    frame()->OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(app->RecentFiles(), QStringList({a}));
}

TEST_F(AppTest, MakeAppPathJoinsTheProgramFolderAndTheName) {
    ASSERT_TRUE(Start());
    // With no folder set, the program's own folder is used, joined to the name with a slash.
    EXPECT_EQ(app->MakeAppPath("help"), QCoreApplication::applicationDirPath() + "/help");
    app->SetProgramFolder("/opt/tools");
    EXPECT_EQ(app->MakeAppPath("help"), "/opt/tools/help");
}

TEST_F(AppTest, ToolbarCommandHidesAllThreeAndDefaultArrangementRestoresTheLayout) {
    ASSERT_TRUE(Start());
    CMainFrame* f = frame();
    // One command hides all three toolbars and clears its check mark; the next command shows them
    // again.
    f->OnCommand(ID_VIEW_TOOLBAR);
    for (QToolBar* b : {f->MainToolBar(), f->ModulesToolBar(), f->ToolsToolBar()}) EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(f->Action(ID_VIEW_TOOLBAR)->isChecked());
    f->OnCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(f->MainToolBar()->isVisible());
    EXPECT_TRUE(f->Action(ID_VIEW_TOOLBAR)->isChecked());

    // Move every bar away, then restore.
    f->OnCommand(ID_VIEW_INFO_BAR);
    EXPECT_FALSE(f->GetInfoBar()->isVisible());
    EXPECT_FALSE(f->Action(ID_VIEW_INFO_BAR)->isChecked());
    f->GetTreeBar()->setFloating(true);
    f->addDockWidget(Qt::RightDockWidgetArea, f->GetInfoBar());
    f->addDockWidget(Qt::BottomDockWidgetArea, f->GetModulesBar());
    // The toolbars are hidden again, so the default arrangement must show them.
    f->OnCommand(ID_VIEW_TOOLBAR);
    f->OnCommand(ID_DEFAULT_ARRANGEMENT);
    QApplication::processEvents();
    EXPECT_FALSE(f->GetTreeBar()->isFloating());
    EXPECT_EQ(f->dockWidgetArea(f->GetTreeBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(f->dockWidgetArea(f->GetInfoBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(f->dockWidgetArea(f->GetModulesBar()), Qt::RightDockWidgetArea);
    EXPECT_LT(f->GetTreeBar()->geometry().bottom(), f->GetInfoBar()->geometry().top());
    EXPECT_TRUE(f->GetInfoBar()->isVisible());
    EXPECT_TRUE(f->ModulesToolBar()->isVisible());
    // After the default arrangement the tools toolbar shares the main toolbar's row.
    EXPECT_EQ(f->ToolsToolBar()->y(), f->MainToolBar()->y());
}

TEST_F(AppTest, BarLayoutIsKeptBetweenRuns) {
    ASSERT_TRUE(Start());
    frame()->addDockWidget(Qt::RightDockWidgetArea, frame()->GetTreeBar());
    // Closing the main frame saves the layout that the next start restores.
    frame()->close();
    app.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(frame()->dockWidgetArea(frame()->GetTreeBar()), Qt::RightDockWidgetArea);
}

TEST_F(AppTest, SignalInformationBarShowsNameFormatAndInformation) {
    ASSERT_TRUE(Start());
    CDockableInfo* info = frame()->GetInfoBar();
    auto w = testing_support::MakeWav16({1, 2, 3, 4}, 2, 44100);
    w->m_name = "voice";
    // CRLF line ends in the information string show as single line breaks.
    w->m_info = "line one\r\nline two";
    info->ShowSignal(w.get());
    EXPECT_EQ(info->NameBox()->toPlainText(), "voice");
    EXPECT_EQ(info->FormatBox()->toPlainText(), "Stereo, 44100 Hz, 16 bits/sample");
    EXPECT_EQ(info->InfoBox()->toPlainText(), "line one\nline two");
    auto m = testing_support::MakeWav8({128, 130}, 1, 8000);
    info->ShowSignal(m.get());
    EXPECT_EQ(info->FormatBox()->toPlainText(), "Mono, 8000 Hz, 8 bits/sample");
    // A null signal empties all three boxes.
    info->ShowSignal(nullptr);
    EXPECT_TRUE(info->NameBox()->toPlainText().isEmpty());
    EXPECT_TRUE(info->FormatBox()->toPlainText().isEmpty());
    EXPECT_TRUE(info->InfoBox()->toPlainText().isEmpty());

    // Copy with the focus in the information box copies its selection.
    info->ShowSignal(w.get());
    frame()->activateWindow();
    info->InfoBox()->setFocus();
    QApplication::processEvents();
    // Without keyboard focus the copy would go elsewhere, so the check is skipped where the
    // platform gives none.
    if (QApplication::focusWidget() != info->InfoBox()) GTEST_SKIP() << "no keyboard focus on this platform";
    info->InfoBox()->selectAll();
    QApplication::clipboard()->clear();
    frame()->OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two");
}

TEST_F(AppTest, InformationStringsLineUpTheReportsColumns) {
    // A report in the information string pads a short label with a second
    // tab; in the Signal Information Bar and the Signal Information box the
    // text after each label's tabs starts at one x, whatever the face.
    ASSERT_TRUE(Start());
    // Labels of different lengths, followed by one or two tabs, and one label indented by four
    // spaces.
    const QString path = WriteWav("cleaned.wav", 1, 8000, 800,
                                  "Operation\t\t: Denoising\r\nNumber of iterations\t: 5\r\n    Low\t\t: 0.350000\r\n"
                                  "Input LSD\t: 6.30 dB\r\n");
    WavDoc* doc = app->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    WavView* view = doc->SourceFrame()->View();
    frame()->GetInfoBar()->ShowSignal(view->GetWav());
    // The Signal Information box of the view; its information text is found by its control id.
    SampleInfo dialog(view);
    for (QPlainTextEdit* box : {frame()->GetInfoBar()->InfoBox(),
                                dialog.findChild<QPlainTextEdit*>(QString::number(IDC_INFO_STRING))}) {
        ASSERT_NE(box, nullptr);
        auto colon = [box](int line) {
            const QTextBlock block = box->document()->findBlockByNumber(line);
            // Finding a block does not lay it out, but asking for its bounding rect does, so the
            // layout then has a first line to measure.
            box->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
            // The x position of the colon on the block's first line.
            return block.layout()->lineAt(0).cursorToX(block.text().indexOf(':'));
        };
        for (int line : {1, 2, 3}) EXPECT_NEAR(colon(line), colon(0), 0.1) << box->objectName().toStdString() << line;
    }
}

TEST_F(AppTest, ModuleCommandsReachTheModuleHook) {
    // Registers an empty factory for this module for the test's duration, so its action is greyed
    // with a placeholder tooltip.
    const ScopedModuleFactory unbuilt(ID_MODULE_SVP56, {});  // a module without a dialog
    ASSERT_TRUE(Start());
    CMainFrame* f = frame();
    // The built-in registry offers the modules that exist; the others are greyed.
    EXPECT_TRUE(f->Action(ID_MODULE_PCM)->isEnabled());
    EXPECT_EQ(f->Action(ID_MODULE_PCM)->toolTip(), "Pulse Code Modulation module");
    EXPECT_EQ(f->Action(ID_MODULE_PCM)->statusTip(), "Open the Pulse Code Modulation module");
    EXPECT_FALSE(f->Action(ID_MODULE_SVP56)->isEnabled());
    EXPECT_EQ(f->Action(ID_MODULE_SVP56)->toolTip(), "Not available yet");

    RecordingModuleHost host;
    // Attaching the host keeps PCM enabled. MP3 stays greyed even though this host reports every
    // id as enabled.
    f->SetModuleHost(&host);
    EXPECT_TRUE(f->Action(ID_MODULE_PCM)->isEnabled());
    EXPECT_EQ(f->Action(ID_MODULE_PCM)->toolTip(), "Pulse Code Modulation module");
    EXPECT_FALSE(f->Action(ID_MODULE_MP3)->isEnabled());
    f->GetModulesBar()->hide();
    // A module command shows the hidden Modules Bar. The greyed MP3 command never reaches the
    // host.
    f->OnCommand(ID_MODULE_PCM);
    f->OnCommand(ID_MODULE_MP3);
    EXPECT_TRUE(f->GetModulesBar()->isVisible());
    EXPECT_EQ(host.commands, std::vector<int>({ID_MODULE_PCM}));

    // Reset works only while a module dialog is on top of the Modules Bar.
    EXPECT_FALSE(f->Action(ID_RESET_MODULE)->isEnabled());
    // A widget shown in the bar's container and named as the host's module dialog becomes the
    // bar's top visible child.
    auto* dlg = new QWidget(f->GetModulesBar()->Container());
    dlg->show();
    host.moduleDialog = dlg;
    EXPECT_EQ(f->GetModulesBar()->GetTopVisibleChild(), dlg);
    // UpdateCommandUi refreshes the enabled states, and every action bound to the reset command
    // must then be enabled.
    f->UpdateCommandUi();
    for (QAction* a : f->Actions(ID_RESET_MODULE)) EXPECT_TRUE(a->isEnabled());
    f->OnCommand(ID_RESET_MODULE);
    EXPECT_EQ(host.resets, 1);
    // Resizing the bar asks the host to fit its module dialogs.
    f->GetModulesBar()->resize(300, 600);
    QApplication::processEvents();
    EXPECT_GT(host.fits, 0);

    // Closing the frame closes all modules once; the local host is then detached.
    f->close();
    EXPECT_EQ(host.closeAlls, 1);
    f->SetModuleHost(nullptr);
}

TEST_F(AppTest, DefaultDirectoriesKeepsChosenFoldersOnlyOnOk) {
    ASSERT_TRUE(Start());
    app->Settings().noiseDir = "/old/noise/";
    // Queued answers for the two browse clicks, taken in order.
    dialogs.answers = {"/data/samples", "/data/out"};
    OnNextModal([](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Set Working Directories");
        EXPECT_EQ(dlg->findChild<QLineEdit*>("1025")->text(), "/old/noise/");
        dlg->findChild<QPushButton*>("1024")->click();
        dlg->findChild<QPushButton*>("1028")->click();
        // The chosen folder is shown with a trailing slash added.
        EXPECT_EQ(dlg->findChild<QLineEdit*>("1023")->text(), "/data/samples/");
        dlg->findChild<QPushButton*>("1")->click();
    });
    frame()->OnCommand(ID_DEFAULT_DIRECTORIES);
    // OK stores the two chosen folders and keeps the noise folder, which was not browsed.
    EXPECT_EQ(app->Settings().samplesDir, "/data/samples/");
    EXPECT_EQ(app->Settings().outputDir, "/data/out/");
    EXPECT_EQ(app->Settings().noiseDir, "/old/noise/");
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].title, "Select the Default Directory for Sample files");

    // Browse, then Cancel: the chosen folder is dropped.
    dialogs.answers = {"/elsewhere"};
    OnNextModal([](QWidget* dlg) {
        dlg->findChild<QPushButton*>("1131")->click();
        dlg->findChild<QPushButton*>("2")->click();
    });
    frame()->OnCommand(ID_DEFAULT_DIRECTORIES);
    EXPECT_EQ(app->Settings().noiseDir, "/old/noise/");

    // Typed folders are taken when they exist; a typo is named and OK waits.
    testing_support::TempDir typed;
    const QString real = QString::fromStdString(typed.Path().string());
    // Sends one key press per character, so the line edit changes as if typed.
    auto type = [](QLineEdit* box, const QString& text) {
        box->clear();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    };
    OnNextModal([&](QWidget* dlg) {
        auto* samples = dlg->findChild<QLineEdit*>("1023");
        type(samples, real + "/nope");
        dlg->findChild<QPushButton*>("1")->click();
        // OK with a folder that does not exist shows one message naming it and leaves the dialog
        // open.
        EXPECT_TRUE(dlg->isVisible());
        type(samples, real);
        dlg->findChild<QPushButton*>("1")->click();
    });
    frame()->OnCommand(ID_DEFAULT_DIRECTORIES);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "The folder \"" + real.toStdString() + "/nope\" does not exist.");
    // The typed folder also gets its trailing slash.
    EXPECT_EQ(app->Settings().samplesDir, real + "/");
}

TEST_F(AppTest, AboutBoxReportsShellFailuresWithTheirTexts) {
    ASSERT_TRUE(Start());
    app->SetProgramFolder("/opt/wl");
    OnNextModal([](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "About Wavelore");
        // Four buttons, each asking the shell to open one target. RecordingShell returns false for
        // all of them, so each open fails.
        for (const char* id : {"1116", "1117", "1118", "1119"}) dlg->findChild<QPushButton*>(id)->click();
        dlg->findChild<QPushButton*>("1")->click();
    });
    frame()->OnCommand(ID_APP_ABOUT);
    EXPECT_EQ(shell.opened, QStringList({"/opt/wl/help", "/opt/wl/Wavelore_About.pdf",
                                         "/opt/wl/Wavelore_TermsOfUse.pdf", CAboutDlg::kWebAddress}));
    // One message per failed open; the second message is not checked.
    ASSERT_EQ(notifier.messages.size(), 4u);
    EXPECT_EQ(notifier.messages[0], "Error with opening the Help folder\n/opt/wl/help");
    EXPECT_EQ(notifier.messages[2], "Error with opening the Wavelore_TermsOfUse.pdf file\n/opt/wl/Wavelore_TermsOfUse.pdf");
    EXPECT_EQ(notifier.messages[3], std::string("Error with opening ") + CAboutDlg::kWebAddress + "\n" + CAboutDlg::kWebAddress);
}

TEST_F(AppTest, CreditsScrollRestartAfterTheProductPictureAndStopOnAMissingPicture) {
    ASSERT_TRUE(Start());
    CAboutDlg dlg(frame(), app.get());
    CreditsView* credits = dlg.Credits();
    // A title line and a picture line; the picture is named by the line's text.
    credits->SetLines({"Title\n", "WAVELORE\b"});
    auto* button = dlg.findChild<QCheckBox*>("1120");
    // The check box starts the scrolling and stays checked while it runs.
    button->click();
    EXPECT_TRUE(credits->IsRunning());
    EXPECT_TRUE(button->isChecked());
    bool restarted = false;
    int last = credits->LastEnteredLine();
    // A restart shows as the last entered line falling from 1, the picture line, back to 0; 2000
    // ticks bound the wait.
    for (int i = 0; i < 2000 && !restarted; ++i) {
        credits->Tick();
        restarted = last == 1 && credits->LastEnteredLine() == 0;
        last = credits->LastEnteredLine();
    }
    EXPECT_TRUE(restarted);
    button->click();
    EXPECT_FALSE(credits->IsRunning());

    // A picture name with no resource stops the scrolling within 200 ticks, unchecks the box and
    // shows one message.
    credits->SetLines({"Title\n", "NOPICTURE\b"});
    dlg.ToggleCredits();
    for (int i = 0; i < 200 && credits->IsRunning(); ++i) credits->Tick();
    EXPECT_FALSE(credits->IsRunning());
    EXPECT_FALSE(button->isChecked());
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "Could not find bitmap resource \"NOPICTURE\". Be sure to assign the bitmap a QUOTED resource name");
}

TEST_F(AppTest, VolumeCommandsSetTheFactorFromTheDropDown) {
    ASSERT_TRUE(Start());
    const QString a = WriteWav("loud.wav");
    ASSERT_NE(app->OpenDocumentFile(a), nullptr);
    // Opening the drop-down of play button i records i as the choice.
    emit frame()->VolumeMenu(1)->aboutToShow();
    EXPECT_EQ(app->VolumeDropDownChoice(), 1);
    emit frame()->VolumeMenu(0)->aboutToShow();
    EXPECT_EQ(app->VolumeDropDownChoice(), 0);
    frame()->OnCommand(ID_VOLUME_X5);
    EXPECT_DOUBLE_EQ(app->VolumeFactor(), 5.0);
    // Normalize scales the signal's peak to 32767, the largest 16-bit sample value.
    frame()->OnCommand(ID_VOLUME_NORMALIZE);
    EXPECT_DOUBLE_EQ(app->VolumeFactor(), 32767.0 / frame()->ActiveView()->GetWav()->m_peak);
}

TEST(AboutCredits, TheViewIsWideEnoughForEveryLine) {
    CreditsView view;
    QStringList lines = {"A short line", "A much longer line of credits that would not fit two hundred pixels\r",
                         "Title\n"};
    view.SetLines(lines);
    for (const QString& line : lines) {
        QFont font("Arial");
        font.setPixelSize(line.endsWith('\r') ? 19 : line.endsWith('\n') ? 21 : 15);
        font.setBold(line.endsWith('\r') || line.endsWith('\n'));
        // The trimmed text of every line must fit within the view's width.
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line.trimmed()), view.width()) << line.toStdString();
    }
    // The view is at least 260 pixels wide even with these lines.
    EXPECT_GE(view.width(), 260);
}
