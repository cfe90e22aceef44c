/*
 * Turns the visible part of a signal into a pixel buffer of short-time magnitude spectra, with one
 * half of the picture per channel. ComputeSpectrogramGeometry derives the hop, column and bin
 * sizes and the range of analysed frames from the layout. SpectrogramColumnFrames and
 * SpectrogramRowBins then map each client column to the frame painted last there and each row to
 * the bin painted last there. RenderSpectrogram uses those maps to transform each needed frame
 * once per channel and colour only visible bins, while RenderSpectrogramReference paints every
 * rectangle in order. Both renderers share Prepare, which sizes and clears the output, and
 * FrameAnalyser, which keeps one FFT plan and window for all frames.
 */
#include "core/render/Spectrogram.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/dsp/Fft.h"
#include "core/dsp/Windows.h"
#include "core/dsp/FftHelper.h"
#include "core/signal/Wav.h"

// For example, 256 passes, 8 is below the range and 300 fails the power-of-two test.
bool IsValidSpectrogramWindowSize(int n) { return n >= 16 && n <= 16384 && dsp::IsPow2(n); }

bool IsValidSpectrogramOverlap(int overlap) { return overlap >= 0 && overlap <= 99; }

namespace {

// A whole decimal number and nothing else.
bool ParseInt(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The ptr == last test rejects trailing text such as "256x", and from_chars accepts neither
    // leading blanks nor a '+' sign.
    return ec == std::errc() && ptr == last && !text.empty();
}

}  // namespace

SpectrogramSettings SpectrogramSettingsFromText(const std::string& colorSpectrum, const std::string& windowType,
                                                const std::string& windowSize, const std::string& overlap) {
    SpectrogramSettings s;
    // Any text other than kGreyColorSpectrum selects the colour map.
    s.color = colorSpectrum != kGreyColorSpectrum;
    s.windowType = windowType.empty() ? kDefaultWindowType : windowType;
    int n = 0;
    // A text that does not parse, or a value out of range, leaves the default from
    // SpectrogramSettings in place.
    if (ParseInt(windowSize, n) && IsValidSpectrogramWindowSize(n)) s.windowSize = n;
    int o = 0;
    if (ParseInt(overlap, o) && IsValidSpectrogramOverlap(o)) s.overlap = o;
    return s;
}

// The division truncates. For example, N = 256 with 50 percent gives 256 - 128 = 128, and with 99
// percent gives 256 - 253 = 3, so the hop is never below 1 within the valid ranges.
int SpectrogramHop(int windowSize, int overlap) { return windowSize - (windowSize * overlap) / 100; }

int64_t SpectrogramGeometry::ColumnStart(int64_t j, const SpectrogramLayout& layout) const {
    // The position is truncated in scrollable coordinates before scrollX is subtracted, so column
    // edges stay fixed to the whole signal as the view scrolls. For example, scrollX 100, margin
    // 40, pph 2.5 and j = 3 give 147.5, which becomes 147, so the column starts at client x 47.
    const double x = static_cast<double>(layout.scrollX + layout.leftMargin) + static_cast<double>(j) * pixelsPerHop;
    return static_cast<int64_t>(x) - layout.scrollX;
}

// Bin 0 lies at the bottom of the half. For example, with ph 226 and N 256, b is about 1.752, so
// bin 0 starts at trunc(224.248) = 224.
int SpectrogramGeometry::BinTop(int k) const { return static_cast<int>(plotHeight - (k + 1) * binHeight); }

SpectrogramGeometry ComputeSpectrogramGeometry(int64_t signalFrames, const SpectrogramLayout& layout,
                                               const SpectrogramSettings& settings) {
    SpectrogramGeometry g;
    const int n = settings.windowSize;
    g.hop = SpectrogramHop(n, settings.overlap);
    g.plotHeight = layout.halfHeight - layout.bottomMargin;
    const int64_t plotWidth = layout.totalWidth - layout.leftMargin;
    // Each degenerate case returns with frameCount 0, which every caller treats as nothing to
    // draw.
    if (signalFrames <= 0 || plotWidth <= 0 || layout.width <= 0 || g.plotHeight <= 0 || g.hop <= 0 ||
        !IsValidSpectrogramWindowSize(n))
        return g;
    const double frames = static_cast<double>(signalFrames);
    // For example, a plot 1000 pixels wide over 8000 frames with hop 128 gives 16 pixels per hop
    // and a column width of 17, so neighbouring columns overlap and truncation leaves no gaps.
    g.pixelsPerHop = static_cast<double>(plotWidth) / frames * g.hop;
    g.columnWidth = static_cast<int>(std::floor(g.pixelsPerHop)) + 1;
    // The plot height is split into N/2 + 1 bins.
    g.binHeight = static_cast<double>(g.plotHeight) / (n + 2) * 2;
    g.drawnBinHeight = static_cast<int>(std::floor(g.binHeight)) + 1;
    // Maps the scroll position to a sample. For example, scrollX 500 over a plot 1000 pixels wide
    // and 8000 frames gives 4000.
    g.firstSample = static_cast<int64_t>(static_cast<double>(layout.scrollX) * frames / plotWidth);
    const int64_t span = static_cast<int64_t>(frames * layout.width / static_cast<double>(layout.totalWidth));
    const int64_t end = std::min(g.firstSample + span, signalFrames);
    // Rounds up so that a frame starts at every hop before end. For example, 1000 samples with hop
    // 128 give (1000 + 127) / 128 = 8 frames.
    if (end > g.firstSample) g.frameCount = (end - g.firstSample + g.hop - 1) / g.hop;
    return g;
}

std::vector<int64_t> SpectrogramColumnFrames(const SpectrogramGeometry& g, const SpectrogramLayout& layout) {
    std::vector<int64_t> frames(static_cast<size_t>(std::max(layout.width, 0)), -1);
    if (g.frameCount <= 0) return frames;
    const int64_t last = g.frameCount - 1;
    for (int c = 0; c < layout.width; ++c) {
        // The last frame whose column starts at or before c: estimate, then
        // settle with the exact start positions.
        int64_t j = static_cast<int64_t>(std::floor((c + 1 - layout.leftMargin) / g.pixelsPerHop));
        // A value of -1 means no frame starts at or before c.
        j = std::clamp<int64_t>(j, -1, last);
        while (j >= 0 && g.ColumnStart(j, layout) > c) --j;
        while (j < last && g.ColumnStart(j + 1, layout) <= c) ++j;
        // All columns have the same width and later frames paint over earlier ones, so only the
        // last frame starting at or before c can cover it, and only if c falls inside its
        // rectangle.
        if (j >= 0 && c < g.ColumnStart(j, layout) + g.columnWidth) frames[c] = j;
    }
    return frames;
}

std::vector<int> SpectrogramRowBins(const SpectrogramGeometry& g, const SpectrogramLayout& layout, int windowSize) {
    const int h = std::max(layout.halfHeight, 0);
    std::vector<int> bins(static_cast<size_t>(h), -1);
    if (g.frameCount <= 0) return bins;
    // Bins are visited in painting order and overwrite each other, so each row keeps the highest
    // bin that covers it.
    for (int k = 0; k <= windowSize / 2; ++k) {
        const int top = g.BinTop(k);
        for (int r = std::max(top, 0); r < std::min(top + g.drawnBinHeight, h); ++r) bins[r] = k;
    }
    return bins;
}

uint32_t SpectrogramColour(double level, bool color) {
    int r, gr, b;
    if (color) {
        // The hue runs from 0.75 at level 0 up to 1.0 just below 0.5, then from 0 at 0.5 to 0.15
        // at 1.
        const double hue = level < 0.5 ? 0.75 + level / 2 : 0.3 * level - 0.15;
        HsvToRgb(hue, 1.0, 1.0, &r, &gr, &b);
    } else {
        // Level 0 gives white (255) and level 1 gives black (0).
        r = gr = b = static_cast<int>(std::floor((1.0 - level) * 255.0));
    }
    // The alpha byte is always set, which keeps painted pixels apart from the transparent 0 of
    // unpainted ones.
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(gr) << 8) |
           static_cast<uint32_t>(b);
}

namespace {

// Analyses frames of one signal: window, zero padding, real FFT (one plan for
// all frames) and bin colours.
class FrameAnalyser {
public:
    // window_ starts as all ones, so the rectangular case needs no table.
    FrameAnalyser(const Wav& wav, const SpectrogramSettings& settings)
        : wav_(wav), n_(settings.windowSize), color_(settings.color), fft_(n_), window_(n_, 1.0f),
          in_(n_), out_(n_ + 2) {
        const std::string& t = settings.windowType;
        dsp::WindowKind kind = dsp::WindowKind::Hamming;
        bool shaped = true;
        if (t == "Bartlett") kind = dsp::WindowKind::Bartlett;
        else if (t == "Blackman") kind = dsp::WindowKind::Blackman;
        else if (t == "Hamming") kind = dsp::WindowKind::Hamming;
        else if (t == "Hann") kind = dsp::WindowKind::Hann;
        else shaped = false;  // "Rectangular" and unknown names
        if (shaped) {
            const auto w = dsp::MakeWindow(kind, n_);
            for (int i = 0; i < n_; ++i) window_[i] = static_cast<float>(w[i]);
        }
    }

    // Transforms the frame starting at sample s of one channel.
    void Analyse(int64_t s, int channel) {
        const int channels = wav_.m_channels;
        // A frame near the end of the signal is shorter and is zero-padded below.
        const int len = static_cast<int>(std::min<int64_t>(n_, wav_.m_frames - s));
        // Samples are interleaved, so the frame's first value sits at s * channels + channel and
        // later ones follow every channels values.
        const size_t base = static_cast<size_t>(s) * channels + channel;
        if (wav_.m_bitsPerSample == 16) {
            const int16_t* p = wav_.Samples16() + base;
            for (int i = 0; i < len; ++i) in_[i] = static_cast<float>(p[static_cast<size_t>(i) * channels]);
        } else {
            const uint8_t* p = wav_.Samples8() + base;
            // Unsigned 8-bit samples are moved into the 16-bit range: 0 maps to -32768, 128 to 0
            // and 255 to 32512.
            for (int i = 0; i < len; ++i) in_[i] = static_cast<float>(p[static_cast<size_t>(i) * channels]) * 256.0f - 32768.0f;
        }
        // The padding must be rewritten on every call because in_ is reused from frame to frame.
        std::fill(in_.begin() + len, in_.end(), 0.0f);
        for (int i = 0; i < n_; ++i) in_[i] *= window_[i];
        // out_ holds N/2 + 1 complex bins as real and imaginary pairs, hence its n_ + 2 floats.
        fft_.Forward(in_.data(), out_.data());
    }

    // Colour of bin k of the last analysed frame.
    uint32_t BinColour(int k) const {
        const float re = out_[2 * k], im = out_[2 * k + 1];
        // Clipping keeps the level at or below 1.
        const float m = std::min(std::sqrt(re * re + im * im), 32767.0f);
        return SpectrogramColour(m / 32767.0, color_);
    }

private:
    const Wav& wav_;
    int n_;
    bool color_;
    dsp::RealFft<float> fft_;
    std::vector<float> window_, in_, out_;
};

// Common checks; false when there is nothing to draw.
bool Prepare(const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings,
             SpectrogramImage& out, SpectrogramGeometry& g) {
    // This count is used only for sizing the output; a channel count other than 1 or 2 is rejected
    // below.
    const int channels = (wav.m_channels == 2) ? 2 : 1;
    out.width = std::max(layout.width, 0);
    out.height = std::max(layout.halfHeight, 0) * channels;
    // The output is sized and cleared before the checks, so an early return still leaves a
    // transparent picture of the layout's size.
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0u);
    if (wav.m_samples.Empty() || (wav.m_bitsPerSample != 8 && wav.m_bitsPerSample != 16) ||
        (wav.m_channels != 1 && wav.m_channels != 2))
        return false;
    g = ComputeSpectrogramGeometry(wav.m_frames, layout, settings);
    return g.frameCount > 0;
}

}  // namespace

bool RenderSpectrogram(const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings,
                       SpectrogramImage& out, const SpectrogramContinue& keepGoing) {
    SpectrogramGeometry g;
    // "Nothing to draw" counts as finishing, not as being stopped.
    if (!Prepare(wav, layout, settings, out, g)) return true;
    const auto columnFrames = SpectrogramColumnFrames(g, layout);
    const auto rowBins = SpectrogramRowBins(g, layout, settings.windowSize);
    std::vector<int> usedBins;
    // Each row holds the highest bin covering it, and the bins fall as the rows go down, so equal
    // values are adjacent and checking against the last entry lists each bin once.
    for (int k : rowBins)
        if (k >= 0 && (usedBins.empty() || usedBins.back() != k)) usedBins.push_back(k);

    const int channels = wav.m_channels;
    const int w = out.width, h = layout.halfHeight;
    FrameAnalyser analyser(wav, settings);
    std::vector<uint32_t> colours[2];
    // Holds one colour per bin for up to two channels, refilled whenever a new frame is reached.
    for (auto& c : colours) c.assign(static_cast<size_t>(settings.windowSize / 2 + 1), 0u);
    int64_t current = -1;
    for (int c = 0; c < w; ++c) {
        const int64_t j = columnFrames[c];
        if (j < 0) continue;
        if (j != current) {
            // keepGoing is asked only between distinct frames, as in the reference renderer.
            if (current >= 0 && keepGoing && !keepGoing()) return false;
            current = j;
            for (int ch = 0; ch < channels; ++ch) {
                // Each Analyse call replaces the analyser's spectrum, so one channel's colours are
                // copied out before the next channel is analysed.
                analyser.Analyse(g.firstSample + j * g.hop, ch);
                for (int k : usedBins) colours[ch][k] = analyser.BinColour(k);
            }
        }
        for (int ch = 0; ch < channels; ++ch) {
            // Channel ch's half starts at row ch * h of the output.
            uint32_t* column = out.pixels.data() + static_cast<size_t>(ch) * h * w + c;
            for (int r = 0; r < h; ++r)
                if (rowBins[r] >= 0) column[static_cast<size_t>(r) * w] = colours[ch][rowBins[r]];
        }
    }
    return true;
}

bool RenderSpectrogramReference(const Wav& wav, const SpectrogramLayout& layout,
                                const SpectrogramSettings& settings, SpectrogramImage& out,
                                const SpectrogramContinue& keepGoing) {
    SpectrogramGeometry g;
    if (!Prepare(wav, layout, settings, out, g)) return true;
    const int w = out.width, h = layout.halfHeight;
    FrameAnalyser analyser(wav, settings);
    for (int64_t j = 0; j < g.frameCount; ++j) {
        if (j > 0 && keepGoing && !keepGoing()) return false;
        const int64_t x = g.ColumnStart(j, layout);
        // The column is clipped to the client width, and frames lying wholly outside it are
        // skipped.
        const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + g.columnWidth, w);
        if (x0 >= x1) continue;
        for (int ch = 0; ch < wav.m_channels; ++ch) {
            analyser.Analyse(g.firstSample + j * g.hop, ch);
            // Every bin is painted in order, so higher bins cover the rows they share with lower
            // ones.
            for (int k = 0; k <= settings.windowSize / 2; ++k) {
                const uint32_t colour = analyser.BinColour(k);
                const int top = g.BinTop(k);
                for (int r = std::max(top, 0); r < std::min(top + g.drawnBinHeight, h); ++r) {
                    uint32_t* row = out.pixels.data() + (static_cast<size_t>(ch) * h + r) * w;
                    std::fill(row + x0, row + x1, colour);
                }
            }
        }
    }
    return true;
}
