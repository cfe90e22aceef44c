/*
 * Tests the spectrogram renderer in several parts. They cover the hop derived from window size and
 * overlap, parsing of settings text with fallbacks, the colour and grey maps, and the geometry
 * that maps image rows to frequency bins and columns to analysis frames. The row and column maps
 * are checked against a brute-force repaint of every bin or frame in order, where later paint
 * wins. RenderSpectrogram is compared pixel for pixel with RenderSpectrogramReference over mixed
 * layouts, window types, bit depths and channel counts. Small helpers build interleaved sine
 * signals, layouts with or without the grid margins, and settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "core/render/Spectrogram.h"
#include "support/TestSupport.h"

using testing_support::MakeWav16;
using testing_support::MakeWav8;

namespace {

// Channel c carries freq×(c+1), so stereo channels hold different tones. Samples are interleaved
// frame by frame.
std::vector<int16_t> Sine(int frames, double freq, int rate, double amplitude, int channels = 1) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * freq * (c + 1) * i / rate)));
    return s;
}

// totalWidth equal to width with no scroll shows the whole signal in the view. The grid adds a
// 40-pixel left and 30-pixel bottom margin.
SpectrogramLayout FitLayout(int w, int h, bool grid = true) {
    SpectrogramLayout l;
    l.width = w;
    l.halfHeight = h;
    l.totalWidth = w;
    l.scrollX = 0;
    l.leftMargin = grid ? 40 : 0;
    l.bottomMargin = grid ? 30 : 0;
    return l;
}

SpectrogramSettings Settings(int n, int overlap, const char* type = "Hamming", bool color = true) {
    SpectrogramSettings s;
    s.windowSize = n;
    s.overlap = overlap;
    s.windowType = type;
    s.color = color;
    return s;
}

}  // namespace

TEST(Spectrogram, HopFromWindowSizeAndOverlap) {
    // Expected hops match n×(100-overlap)/100 rounded up. For example, 1024 at 33 gives 686.08,
    // which becomes 687, and 16 at 99 gives 0.16, which becomes 1, never 0.
    struct Case { int n, overlap, hop; } cases[] = {
        {256, 0, 256}, {256, 50, 128}, {16, 99, 1}, {1024, 33, 687}, {16384, 99, 164}, {16, 50, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(SpectrogramHop(c.n, c.overlap), c.hop) << c.n << " " << c.overlap;
}

TEST(Spectrogram, SettingsFromTextFallBackOnBadValues) {
    // Empty text gives colour, Hamming, 256 and 50. Only "B&W" in capitals selects grey. Sizes
    // must be powers of two from 16 to 16384, and overlaps whole numbers from 0 to 99.
    struct Case { const char *color, *type, *size, *overlap; bool wantColor; const char* wantType; int wantSize, wantOverlap; } cases[] = {
        {"", "", "", "", true, "Hamming", 256, 50},
        {"COLOR", "Hann", "1024", "75", true, "Hann", 1024, 75},
        {"B&W", "Blackman", "16", "0", false, "Blackman", 16, 0},
        {"b&w", "Bartlett", "16384", "99", true, "Bartlett", 16384, 99},
        {"B&W", "Rectangular", "300", "100", false, "Rectangular", 256, 50},  // not a power of two; hop would be 0
        {"COLOR", "Hamming", "8", "-1", true, "Hamming", 256, 50},
        {"COLOR", "Hamming", "32768", "abc", true, "Hamming", 256, 50},
        {"COLOR", "Hamming", "0", "50x", true, "Hamming", 256, 50},
        {"COLOR", "Hamming", "-256", "150", true, "Hamming", 256, 50},
    };
    for (const auto& c : cases) {
        const auto s = SpectrogramSettingsFromText(c.color, c.type, c.size, c.overlap);
        EXPECT_EQ(s.color, c.wantColor) << c.color;
        EXPECT_EQ(s.windowType, c.wantType);
        EXPECT_EQ(s.windowSize, c.wantSize) << c.size;
        EXPECT_EQ(s.overlap, c.wantOverlap) << c.overlap;
    }
}

TEST(Spectrogram, ColourMaps) {
    // Colour: violet at 0, red at 0.5, orange-yellow (hue 54 degrees) at 1.
    EXPECT_EQ(SpectrogramColour(0.0, true), 0xFF7F00FFu);
    EXPECT_EQ(SpectrogramColour(0.5, true), 0xFFFF0000u);
    EXPECT_EQ(SpectrogramColour(1.0, true), 0xFFFFE500u);
    EXPECT_EQ(SpectrogramColour(0.25, true), 0xFFFF00BFu);  // magenta side (hue 315 degrees)
    // The red byte is already full just below 0.5.
    EXPECT_EQ(SpectrogramColour(0.49, true) >> 16 & 0xFF, 255u);  // near red from below
    // Grey: white at 0, black at 1, floor in between.
    EXPECT_EQ(SpectrogramColour(0.0, false), 0xFFFFFFFFu);
    EXPECT_EQ(SpectrogramColour(1.0, false), 0xFF000000u);
    // 0.5 gives 127.5, floored to 0x7F.
    EXPECT_EQ(SpectrogramColour(0.5, false), 0xFF7F7F7Fu);
}

TEST(Spectrogram, RowsMapToTheBinPaintedLast) {
    // H 100, bottom margin 30: plot height 70; N 16: b = 70/18*2 = 7.78, drawn 8 high.
    const auto layout = FitLayout(140, 100);
    // Bin k's top sits near 70 - (k+1)×7.78, rounded down: bin 0 at 62, bin 1 at 54 and bin 2 at
    // 46. Each is drawn 8 rows, so neighbours overlap and the higher bin, painted later, keeps the
    // shared row.
    const auto g = ComputeSpectrogramGeometry(1000, layout, Settings(16, 0));
    EXPECT_NEAR(g.binHeight, 70.0 / 18 * 2, 1e-12);
    EXPECT_EQ(g.drawnBinHeight, 8);
    const auto bins = SpectrogramRowBins(g, layout, 16);
    // One entry per row of the half, with -1 for rows outside the plot.
    ASSERT_EQ(bins.size(), 100u);
    EXPECT_EQ(bins[0], 8);    // top bin N/2 from row 0
    EXPECT_EQ(bins[69], 0);   // bin 0 at the plot's last row: rows 62..69
    EXPECT_EQ(bins[62], 0);
    EXPECT_EQ(bins[61], 1);   // bin 1 starts at row 54
    EXPECT_EQ(bins[54], 1);
    EXPECT_EQ(bins[53], 2);   // bin 2 at 46..53 covers row 53 last
    EXPECT_EQ(bins[70], -1);  // below the plot
    // Higher rows never show a lower bin than the rows beneath them.
    for (int r = 1; r < 70; ++r) EXPECT_LE(bins[r], bins[r - 1]);

    // Many bins on few rows: each row shows the highest bin drawn there.
    const auto tall = ComputeSpectrogramGeometry(1000, FitLayout(140, 40), Settings(1024, 0));
    const auto few = SpectrogramRowBins(tall, FitLayout(140, 40), 1024);
    EXPECT_EQ(few[0], 512);
    for (int r = 0; r < 10; ++r) {
        int expected = -1;
        // Brute force: the last bin whose drawn rows cover r is the one that shows.
        for (int k = 0; k <= 512; ++k)
            if (tall.BinTop(k) <= r && r < tall.BinTop(k) + tall.drawnBinHeight) expected = k;
        EXPECT_EQ(few[r], expected) << r;
    }
}

TEST(Spectrogram, ColumnsMapToTheFramePaintedLast) {
    // Hand case: 1000 frames on P = 100 pixels, hop 16: 1.6 pixels per hop, columns 2 wide.
    const auto layout = FitLayout(140, 100);
    // P = 140 - 40 margin = 100. pixelsPerHop is 100×16/1000 = 1.6, and the column width 2 is that
    // rounded up.
    const auto g = ComputeSpectrogramGeometry(1000, layout, Settings(16, 0));
    EXPECT_EQ(g.hop, 16);
    EXPECT_DOUBLE_EQ(g.pixelsPerHop, 1.6);
    EXPECT_EQ(g.columnWidth, 2);
    EXPECT_EQ(g.frameCount, 63);  // s = 0, 16, ..., 992
    const auto cols = SpectrogramColumnFrames(g, layout);
    EXPECT_EQ(cols[39], -1);  // margin
    EXPECT_EQ(cols[40], 0);
    // Frame 1 starts at 40 + 1.6, floored to 41. It covers 41 and 42 and overwrites frame 0's
    // second column.
    EXPECT_EQ(cols[41], 1);
    EXPECT_EQ(cols[42], 1);
    EXPECT_EQ(cols[43], 2);
    // Frame 62 starts at 40 + 62×1.6 = 139.2, which is column 139.
    EXPECT_EQ(cols[139], 62);

    // Against painting every frame's column in order, over zooms, scrolls and overlaps.
    struct Case { int64_t frames; int w, n, overlap; int64_t total, scroll; bool grid; } cases[] = {
        {1000, 140, 16, 0, 140, 0, true},       {100000, 300, 256, 50, 300, 0, true},
        {50, 300, 16, 99, 300, 0, true},        {5000, 200, 64, 75, 2000, 700, true},
        {5000, 200, 64, 75, 2000, 1800, true},  {123457, 257, 512, 33, 257, 0, false},
        {777, 90, 32, 10, 900, 333, false},     {20, 100, 256, 0, 100, 0, true},
        {1000, 200, 16, 0, 150, 0, true},  // plot narrower than the window: background after the last column
    };
    for (const auto& c : cases) {
        SpectrogramLayout l = FitLayout(c.w, 100, c.grid);
        l.totalWidth = c.total;
        l.scrollX = c.scroll;
        const auto geo = ComputeSpectrogramGeometry(c.frames, l, Settings(c.n, c.overlap));
        // Brute force: paint each frame's columns in order, clipped to the image, so later frames
        // overwrite earlier ones.
        std::vector<int64_t> painted(c.w, -1);
        for (int64_t j = 0; j < geo.frameCount; ++j) {
            const int64_t x = geo.ColumnStart(j, l);
            for (int64_t px = std::max<int64_t>(x, 0); px < std::min<int64_t>(x + geo.columnWidth, c.w); ++px)
                painted[px] = j;
        }
        EXPECT_EQ(SpectrogramColumnFrames(geo, l), painted) << c.frames << " " << c.w << " " << c.scroll;
        // No frame starts past the signal's end.
        if (geo.frameCount > 0) {
            // The last frame's start must lie before the signal's end even when its window runs
            // past it.
            EXPECT_LT(geo.firstSample + (geo.frameCount - 1) * geo.hop, c.frames);
        }
    }
}

TEST(Spectrogram, SineAt1kHzIsBrightestAtBin32) {
    // 1 kHz at 8 kHz with N = 256: bin 32. Grey map: darkest row is the loudest bin.
    auto wav = MakeWav16(Sine(8000, 1000, 8000, 300), 1, 8000);
    // 1000 Hz / 8000 Hz × 256 = bin 32. The plot is 330 - 30 = 300 rows.
    const auto layout = FitLayout(400, 330);  // plot height 300 over 129 bins
    const auto settings = Settings(256, 50, "Hamming", false);
    SpectrogramImage img;
    ASSERT_TRUE(RenderSpectrogram(*wav, layout, settings, img));
    const auto g = ComputeSpectrogramGeometry(wav->m_frames, layout, settings);
    const auto cols = SpectrogramColumnFrames(g, layout);
    const auto rows = SpectrogramRowBins(g, layout, 256);
    int checked = 0;
    for (int c = 0; c < layout.width; ++c) {
        // Only columns whose whole 256-sample window lies inside the signal are checked.
        if (cols[c] < 0 || g.firstSample + cols[c] * g.hop + 256 > wav->m_frames) continue;
        int darkestRow = -1;
        // 256 is above every 8-bit grey, so the first row always replaces it.
        uint32_t darkest = 256;
        for (int r = 0; r < 300; ++r) {
            const uint32_t grey = img.At(c, r) & 0xFF;
            if (grey < darkest) darkest = grey, darkestRow = r;
        }
        EXPECT_EQ(rows[darkestRow], 32) << "column " << c;
        // A dark peak, not just a slightly darker row among near-white ones.
        EXPECT_LT(darkest, 128u);
        ++checked;
    }
    // Most of the 360 plot columns must have been checked.
    EXPECT_GT(checked, 300);
    // Far from the tone the picture is near white (silence is white in grey).
    EXPECT_GT(img.At(200, 10) & 0xFF, 250u);
}

TEST(Spectrogram, EightAndSixteenBitVersionsRenderAlike) {
    std::vector<uint8_t> bytes(3000);
    std::vector<int16_t> shorts(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * std::numbers::pi * 440 * i / 8000.0)));
        // Each 16-bit sample is its 8-bit twin centred on 128 and scaled by 256, so both should
        // give the same spectra.
        shorts[i] = static_cast<int16_t>((bytes[i] - 128) * 256);
    }
    for (int channels : {1, 2}) {
        auto w8 = MakeWav8(bytes, channels, 8000);
        auto w16 = MakeWav16(shorts, channels, 8000);
        SpectrogramImage a, b;
        RenderSpectrogram(*w8, FitLayout(300, 150), Settings(128, 50), a);
        RenderSpectrogram(*w16, FitLayout(300, 150), Settings(128, 50), b);
        // Channels are stacked, each taking a half of 150 rows.
        EXPECT_EQ(a.height, 150 * channels);
        EXPECT_TRUE(a.pixels == b.pixels) << channels;
    }
}

TEST(Spectrogram, FastPathPaintsTheSamePixelsAsThePlainOne) {
    // A fixed seed keeps the noise, and so the compared pixels, the same on every run.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 3000);
    struct Case { int frames, channels, bits, n, overlap, w, h; int64_t total, scroll; bool grid; const char* type; bool color; } cases[] = {
        {4000, 1, 16, 64, 50, 200, 120, 200, 0, true, "Hamming", true},     // several frames per pixel
        {300, 1, 16, 16, 0, 300, 100, 300, 0, true, "Hann", true},          // wide columns
        {300, 2, 16, 32, 99, 250, 90, 250, 0, false, "Blackman", false},    // grid off, stereo
        {5000, 2, 8, 128, 25, 160, 80, 1600, 900, true, "Bartlett", true},  // zoomed and scrolled
        {5000, 1, 8, 256, 75, 160, 80, 1600, 1440, true, "Rectangular", false},  // scrolled to the end
        {100, 1, 16, 1024, 50, 220, 600, 220, 0, true, "Hamming", true},    // signal shorter than N, tall bins
        {20000, 1, 16, 16, 10, 180, 45, 180, 0, false, "Unknown", true},    // few rows for the bins
        {1000, 1, 16, 16, 0, 200, 60, 150, 0, true, "Hann", true},          // plot narrower than the window
    };
    for (const auto& c : cases) {
        std::vector<int16_t> s(static_cast<size_t>(c.frames) * c.channels);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<int16_t>(std::clamp(noise(rng) + 8000 * std::sin(i * 0.3), -32768.0, 32767.0));
        std::unique_ptr<Wav> wav;
        if (c.bits == 16) {
            wav = MakeWav16(s, c.channels);
        } else {
            std::vector<uint8_t> b(s.size());
            // The high byte plus 128 gives the unsigned 8-bit form of each sample.
            for (size_t i = 0; i < s.size(); ++i) b[i] = static_cast<uint8_t>((s[i] >> 8) + 128);
            wav = MakeWav8(b, c.channels);
        }
        SpectrogramLayout l = FitLayout(c.w, c.h, c.grid);
        l.totalWidth = c.total;
        l.scrollX = c.scroll;
        const auto settings = Settings(c.n, c.overlap, c.type, c.color);
        SpectrogramImage fast, plain;
        ASSERT_TRUE(RenderSpectrogram(*wav, l, settings, fast));
        ASSERT_TRUE(RenderSpectrogramReference(*wav, l, settings, plain));
        ASSERT_EQ(fast.pixels.size(), plain.pixels.size());
        size_t differ = 0, drawn = 0;
        for (size_t i = 0; i < fast.pixels.size(); ++i) {
            differ += fast.pixels[i] != plain.pixels[i];
            drawn += plain.pixels[i] != 0;
        }
        EXPECT_EQ(differ, 0u) << c.frames << " " << c.n << " " << c.type;
        // Over a quarter of the pixels must be non-zero, so two blank images cannot pass.
        EXPECT_GT(drawn, fast.pixels.size() / 4);
    }
}

TEST(Spectrogram, StoppingLeavesTheRemainingColumnsUndrawn) {
    auto wav = MakeWav16(Sine(4000, 500, 8000, 8000), 1, 8000);
    const auto layout = FitLayout(240, 100);
    int asked = 0;
    SpectrogramImage img;
    // The callback returns true twice, then false on the third call, and the render reports that
    // it stopped.
    EXPECT_FALSE(RenderSpectrogram(*wav, layout, Settings(64, 0), img, [&] { return ++asked < 3; }));
    EXPECT_EQ(asked, 3);  // asked between frames; the third answer stops
    const auto g = ComputeSpectrogramGeometry(wav->m_frames, layout, Settings(64, 0));
    const auto cols = SpectrogramColumnFrames(g, layout);
    for (int c = 0; c < layout.width; ++c) {
        const bool drawn = img.At(c, 10) != 0;
        // At row 10, only columns showing frames 0, 1 and 2 hold paint.
        EXPECT_EQ(drawn, cols[c] >= 0 && cols[c] < 3) << c;
    }
    // Going on to the end gives the full picture.
    SpectrogramImage full;
    // A callback that never stops gives a complete render and true.
    EXPECT_TRUE(RenderSpectrogram(*wav, layout, Settings(64, 0), full, [] { return true; }));
    EXPECT_NE(full.At(layout.width - 1, 10), 0u);
}

TEST(Spectrogram, NothingToDrawGivesATransparentImage) {
    auto empty = MakeWav16({}, 1, 8000);
    SpectrogramImage img;
    EXPECT_TRUE(RenderSpectrogram(*empty, FitLayout(100, 80), Settings(256, 50), img));
    // The image keeps its full size even with nothing to draw, and every pixel is 0.
    EXPECT_EQ(img.pixels.size(), 100u * 80u);
    for (uint32_t p : img.pixels) EXPECT_EQ(p, 0u);
    // A window too small for the margins draws nothing either.
    auto wav = MakeWav16(Sine(1000, 500, 8000, 8000));
    // 30×20 is smaller than the 40-pixel left and 30-pixel bottom margins, so no plot area
    // remains.
    EXPECT_TRUE(RenderSpectrogram(*wav, FitLayout(30, 20), Settings(256, 50), img));
    for (uint32_t p : img.pixels) EXPECT_EQ(p, 0u);
}
