// Repaint of a signal view over a one-hour 44.1 kHz stereo signal at full
// view, a middle zoom and the largest zoom, and the cost of building the
// min/max summary that makes the repaint independent of the length.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/signal/Wav.h"
#include "core/signal/WavSummary.h"
#include "gui/views/WavView.h"

namespace {

constexpr int64_t HourFrames = int64_t(44100) * 3600;

// One hour of stereo 16-bit: a swept tone with a slow envelope and noise.
Wav* MakeHour() {
    auto* w = new Wav();
    w->m_channels = 2;
    w->m_bitsPerSample = 16;
    w->m_sampleRate = 44100;
    w->m_frames = HourFrames;
    w->m_kind = WavKindSource;
    w->m_samples.Allocate(SampleBufferBytes(w->GetDataSize(), 16));
    int16_t* s = w->Samples16();
    uint32_t r = 1;
    for (int64_t i = 0; i < HourFrames; ++i) {
        r = r * 1664525u + 1013904223u;
        int noise = static_cast<int>(r >> 22) - 512;
        int env = static_cast<int>((i / 4410) % 200) * 100;
        int v = env * (static_cast<int>(i % 126) - 63) / 63 + noise;
        s[2 * i] = static_cast<int16_t>(v);
        s[2 * i + 1] = static_cast<int16_t>(-v / 2);
    }
    w->m_peak = 20000;
    return w;
}

struct Fixture {
    Fixture() : view(nullptr, MakeHour(), nullptr) {
        view.resize(1200, 600 + view.horizontalScrollBar()->sizeHint().height());
        view.show();
        QApplication::processEvents();
        image = QImage(view.viewport()->size(), QImage::Format_RGB32);
        Repaint();  // builds the summary once
    }
    void Repaint() {
        QPainter p(&image);
        view.Render(p);
    }
    WavView view;
    QImage image;
};

// Made on first use and destroyed by main while the application object still
// exists: a widget outliving QApplication would crash the exit.
std::unique_ptr<Fixture>& SharedSlot() {
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& Shared() {
    if (!SharedSlot()) SharedSlot() = std::make_unique<Fixture>();
    return *SharedSlot();
}

void BM_RepaintFullView(benchmark::State& state) {
    Fixture& f = Shared();
    f.view.FitToWindow();
    for (auto _ : state) f.Repaint();
}

void BM_RepaintMiddleZoom(benchmark::State& state) {
    Fixture& f = Shared();
    // One minute across the window, in the middle of the hour.
    f.view.SetSelection(HourFrames / 2, HourFrames / 2 + 44100 * 60);
    f.view.ZoomToSelection();
    f.view.SetSelection(0, 0);
    for (auto _ : state) f.Repaint();
}

void BM_RepaintLargestZoom(benchmark::State& state) {
    Fixture& f = Shared();
    f.view.ExternZoomIn(0);
    f.view.SetScrollX(f.view.TotalWidth() / 2);
    for (auto _ : state) f.Repaint();
}

void BM_RepaintPlainScanFullView(benchmark::State& state) {
    // What one repaint would cost without the summary: a scan of every sample.
    Fixture& f = Shared();
    const Wav* w = f.view.GetWav();
    const int64_t cols = f.view.viewport()->width() - WavView::LeftMargin;
    for (auto _ : state) {
        int acc = 0;
        for (int64_t c = 0; c < cols; ++c)
            for (int ch = 1; ch <= 2; ++ch) {
                int mn, mx;
                w->GetMinMax(ch, c * HourFrames / cols, (c + 1) * HourFrames / cols, &mn, &mx);
                acc += mn + mx;
            }
        benchmark::DoNotOptimize(acc);
    }
}

void BM_BuildSummaryOneHourStereo(benchmark::State& state) {
    const Wav* w = Shared().view.GetWav();
    for (auto _ : state) {
        WavSummary s(*w);
        benchmark::DoNotOptimize(s);
    }
}

}  // namespace

namespace {
// The same hour as a WAV file in a private temporary folder, removed by main.
std::string& HourDir() {
    static std::string dir;
    return dir;
}

std::string HourFile() {
    if (HourDir().empty()) {
        std::string dir = (std::filesystem::temp_directory_path() / "wavelore-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) return {};
        HourDir() = dir;
    }
    const std::string path = HourDir() + "/hour.wav";
    if (!std::filesystem::exists(path) && !Shared().view.GetWav()->SaveFile(path)) return {};
    return path;
}

// Loading the same hour from a WAV file, the yardstick for the summary's cost.
void BM_LoadFileOneHourStereo(benchmark::State& state) {
    const std::string path = HourFile();
    if (path.empty()) {
        state.SkipWithError("could not write the file");
        return;
    }
    for (auto _ : state) {
        Wav w;
        benchmark::DoNotOptimize(w.LoadFile(path, WavKindSource));
    }
}

// What a user waits for: from the file to the first painted view of the whole
// hour (loading, the view, the min/max summary and the paint).
void BM_FirstPaintAfterLoadingHour(benchmark::State& state) {
    const std::string path = HourFile();
    if (path.empty()) {
        state.SkipWithError("could not write the file");
        return;
    }
    const QSize size = Shared().view.size();
    for (auto _ : state) {
        auto* w = new Wav();
        if (!w->LoadFile(path, WavKindSource)) {
            delete w;
            state.SkipWithError("could not read the file");
            break;
        }
        WavView view(nullptr, w, nullptr);
        view.resize(size);
        view.show();
        QApplication::processEvents();
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        QPainter p(&image);
        view.Render(p);
        benchmark::DoNotOptimize(image.constBits());
    }
}
}  // namespace

std::string GuiBenchHourFile() { return HourFile(); }

BENCHMARK(BM_LoadFileOneHourStereo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPaintAfterLoadingHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepaintFullView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintMiddleZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintLargestZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPlainScanFullView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildSummaryOneHourStereo)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SharedSlot().reset();
    if (!HourDir().empty()) std::filesystem::remove_all(HourDir());
    return 0;
}
namespace {
void BM_SummaryColumnsFullView(benchmark::State& state) {
    WavSummary s(*Shared().view.GetWav());
    const int64_t cols = 1160;
    for (auto _ : state) {
        int acc = 0;
        for (int64_t c = 0; c < cols; ++c)
            for (int ch = 1; ch <= 2; ++ch) {
                int mn, mx;
                s.MinMax(ch, c * HourFrames / cols, (c + 1) * HourFrames / cols, &mn, &mx);
                acc += mn + mx;
            }
        benchmark::DoNotOptimize(acc);
    }
}
}
BENCHMARK(BM_SummaryColumnsFullView)->Unit(benchmark::kMillisecond);
