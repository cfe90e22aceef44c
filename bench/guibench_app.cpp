// The program with one hour of 44.1 kHz stereo open: the main window opens
// the file and shows it as a waveform and in a spectrogram window. Counters:
// the memory the program took for it as a multiple of the file's size
// (resident memory after the windows were painted, less before), and the
// time from the open command to both windows painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <chrono>
#include <filesystem>
#include <memory>

#include "BenchAnchors.h"
#include "gui/app/AppSettings.h"
#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/WavView.h"

std::string GuiBenchHourFile();  // guibench_wavview.cpp

namespace {

class NoDialogs : public FileDialogs {
public:
    QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
};

class NoShell : public ShellOpener {
public:
    bool Open(const QString&) override { return false; }
};

void BM_ProgramWithHourOpen(benchmark::State& state) {
    const std::string path = GuiBenchHourFile();
    if (path.empty()) return state.SkipWithError("could not write the file");
    const double fileMiB = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    // Settings go to a private folder, never the user's.
    bench_anchors::TempDir settings;
    QCoreApplication::setOrganizationName(kSettingsOrganisation);
    QCoreApplication::setApplicationName(kSettingsApplication);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
    NoDialogs dialogs;
    NoShell shell;
    double growth = 0;
    for (auto _ : state) {
        auto app = std::make_unique<CWaveloreApp>(&dialogs, &shell);
        if (!app->InitInstance({}, false)) {
            state.SkipWithError("the program did not start");
            break;
        }
        app->MainFrame()->resize(1200, 860);
        QApplication::processEvents();
        const double before = bench_anchors::StatusMiB("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        WavDoc* doc = app->OpenDocumentFile(QString::fromStdString(path), false);
        if (!doc || doc->Frames().isEmpty()) {
            state.SkipWithError("the file did not open");
            break;
        }
        QApplication::processEvents();
        doc->OpenExtraSpectrogramWindow(doc->Frames().first()->View());
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        growth = std::max(growth, bench_anchors::StatusMiB("VmRSS") - before);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    state.counters["memory_per_file"] = growth / fileMiB;
    state.counters["memory_MiB"] = growth;
}

}  // namespace

BENCHMARK(BM_ProgramWithHourOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
