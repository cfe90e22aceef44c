// A started Wavelore for GUI tests: settings in a private folder, recorded
// boxes, scripted file dialogs and shell, and helpers to write WAV files.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QStringList>
#include <QTreeWidgetItem>
#include <deque>
#include <memory>

#include "gui/app/AppSettings.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/ModuleHost.h"
#include "gui/app/UiSeams.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"
#include "support/TestSupport.h"

namespace app_testing {

// Moves the mouse over segment s of n equal segments across the view's plot.
inline void MoveToSegment(WavView* view, int s, int n) {
    const QPointF p(view->LeftMarginPx() + view->PlotWidth() * (s + 0.5) / n, 20);
    QMouseEvent move(QEvent::MouseMove, p, view->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

// File dialogs that answer from a queue and record what they were asked.
class ScriptedDialogs : public FileDialogs {
public:
    struct Call {
        QString title, dir, filter;
    };
    std::deque<QString> answers;
    std::vector<Call> calls;
    QString Next() {
        if (answers.empty()) return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    QString GetOpenFileName(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
        calls.push_back({title, dir, filter});
        return Next();
    }
    QString GetSaveFileName(QWidget*, const QString& title, const QString& dir, const QString& filter,
                            const QString&) override {
        calls.push_back({title, dir, filter});
        return Next();
    }
    QString GetExistingDirectory(QWidget*, const QString& title, const QString& dir) override {
        calls.push_back({title, dir, {}});
        return Next();
    }
};

// A shell that opens nothing and records what it was asked to open.
class RecordingShell : public ShellOpener {
public:
    QStringList opened;
    bool result = false;
    bool Open(const QString& target) override {
        opened.append(target);
        return result;
    }
};

// A module registry stand-in that records the calls of the main frame.
class RecordingModuleHost : public ModuleHost {
public:
    std::vector<int> commands;
    std::vector<Wav*> broadcasts;
    int fits = 0, resets = 0, closeAlls = 0;
    QWidget* moduleDialog = nullptr;
    void OnModuleCommand(int id) override { commands.push_back(id); }
    bool IsModuleCommandEnabled(int id) const override { return true; }
    void BroadcastSignalSelected(Wav* wav) override { broadcasts.push_back(wav); }
    void FitModuleDialogs() override { ++fits; }
    bool IsModuleDialog(QWidget* top) const override { return top && top == moduleDialog; }
    void ResetParameters(QWidget*) override { ++resets; }
    void CloseAll() override { ++closeAlls; }
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setOrganizationName(kSettingsOrganisation);
        QCoreApplication::setApplicationName(kSettingsApplication);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir.Path().string()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir.Path().string()));
    }
    void TearDown() override {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts the program; false when start-up failed.
    bool Start(const QStringList& args = {}) {
        app = std::make_unique<CWaveloreApp>(&dialogs, &shell);
        if (!app->InitInstance(args, false)) return false;
        frame()->resize(1200, 860);
        QApplication::processEvents();
        return true;
    }
    CMainFrame* frame() const { return app->MainFrame(); }

    // Writes a 16-bit WAV file into the temporary folder and returns its path.
    QString WriteWav(const std::string& name, int channels = 1, int rate = 8000, int frames = 800,
                     const std::string& info = "") {
        std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
        auto wav = testing_support::MakeWav16(samples, channels, rate);
        wav->m_info = info;
        const std::string path = files.File(name);
        EXPECT_TRUE(wav->SaveFile(path));
        return QString::fromStdString(path);
    }
    // The signals of the one open document's windows in their order (the
    // source first); empty unless exactly one document is open.
    std::vector<Wav*> DocumentSignals() const {
        std::vector<Wav*> wavs;
        if (app->Documents().size() != 1) return wavs;
        for (WavFrame* f : app->Documents()[0]->Frames()) wavs.push_back(f->View()->GetWav());
        return wavs;
    }
    // The Tree Bar's item texts under the first source, in order.
    QStringList TreeChildren() const {
        QStringList names;
        QTreeWidgetItem* source = frame()->GetTreeBar()->Tree()->RootItem()->child(0);
        for (int i = 0; source && i < source->childCount(); ++i) names << source->child(i)->text(0);
        return names;
    }
    // Removes windows that were closed (their deletion is deferred).
    static void Flush() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    testing_support::TempDir settingsDir;
    testing_support::TempDir files;
    testing_support::RecordingNotifier notifier;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    std::unique_ptr<CWaveloreApp> app;
};

}  // namespace app_testing
