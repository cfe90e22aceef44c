// The spectrogram picture of a signal view, computed without any window
// system: short-time magnitude spectra of the visible part of a signal turned
// into a buffer of pixels.
//
// Definition of the picture (one channel per half of the view; the right
// channel of a stereo signal lies in the lower half):
//   ph    = H - bottomMargin                    plot height of one half
//   P     = T - leftMargin                      plot width over the whole signal
//   hop   = N - (N * overlap) / 100             (integer division)
//   pph   = P / frames * hop                    pixels per hop
//   cw    = floor(pph) + 1                      column width
//   b     = ph / (N + 2) * 2                    bin height (N/2 + 1 bins)
//   bh    = floor(b) + 1                        drawn bin height
//   s0    = trunc(X * frames / P)               first analysed sample
//   frame j starts at s = s0 + j * hop, while s < s0 + trunc(frames * W / T)
//           and s < frames (frames past the signal's end are not drawn)
//   its column is the client x range [trunc(X + leftMargin + j * pph) - X, + cw)
//   bin k of it fills the rows [trunc(ph - (k + 1) * b), + bh) of its half
// Frames are painted in order, and within a frame bins 0 .. N/2 in order, so
// a later rectangle covers an earlier one. Each frame is min(N, frames - s)
// samples (16-bit as they are, 8-bit as byte * 256 - 32768) zero-padded to N,
// multiplied by the window, transformed with an unscaled real FFT; bin k's
// level is min(|X[k]|, 32767) / 32767 and its colour SpectrogramColour(level).
//
// RenderSpectrogram computes only the frame whose colour ends up in each pixel
// column and only the bins whose colour ends up in some pixel row; its pixels
// equal those of RenderSpectrogramReference, which paints every rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Wav;

// The parameters of one view's spectrogram.
struct SpectrogramSettings {
    int windowSize = 256;              // N: a power of two, 16 .. 16384
    std::string windowType = "Hamming";  // "Bartlett", "Blackman", "Hamming", "Hann"; others rectangular
    int overlap = 50;                  // percent, 0 .. 99
    bool color = true;                 // colour map, else grey

    bool operator==(const SpectrogramSettings&) const = default;
};

// Setting texts as stored; defaults for a missing value.
inline constexpr const char* kDefaultColorSpectrum = "COLOR";
inline constexpr const char* kGreyColorSpectrum = "B&W";
inline constexpr const char* kDefaultWindowType = "Hamming";
inline constexpr const char* kDefaultWindowSize = "256";
inline constexpr const char* kDefaultOverlap = "50";

bool IsValidSpectrogramWindowSize(int n);
bool IsValidSpectrogramOverlap(int overlap);

// Settings from their stored texts. The colour map is used unless
// colorSpectrum is "B&W"; an empty window type becomes "Hamming"; a window
// size that is not a power of two from 16 to 16384, and an overlap outside
// 0 .. 99 (or texts that are not whole decimal numbers), fall back to 256
// and 50.
SpectrogramSettings SpectrogramSettingsFromText(const std::string& colorSpectrum, const std::string& windowType,
                                                const std::string& windowSize, const std::string& overlap);

// Where the spectrogram lies in the view, in pixels (client coordinates).
struct SpectrogramLayout {
    int width = 0;          // W: client width
    int halfHeight = 0;     // H: height of one channel's half of the client area
    int64_t totalWidth = 0; // T: scrollable width (W when the signal fits the window)
    int64_t scrollX = 0;    // X: scroll position
    int leftMargin = 40;    // 40 with the grid on, else 0
    int bottomMargin = 30;  // 30 with the grid on, else 0

    bool operator==(const SpectrogramLayout&) const = default;
};

// hop = N - (N * overlap) / 100.
int SpectrogramHop(int windowSize, int overlap);

// The quantities of the definition above for one signal length.
struct SpectrogramGeometry {
    int hop = 0;
    double pixelsPerHop = 0;   // pph
    int columnWidth = 0;       // cw
    double binHeight = 0;      // b
    int drawnBinHeight = 0;    // bh
    int64_t firstSample = 0;   // s0
    int64_t frameCount = 0;    // frames analysed (0: nothing to draw)
    // Client x where frame j's column starts.
    int64_t ColumnStart(int64_t j, const SpectrogramLayout& layout) const;
    // First row of bin k inside its half.
    int BinTop(int k) const;
    int plotHeight = 0;        // ph
};

SpectrogramGeometry ComputeSpectrogramGeometry(int64_t signalFrames, const SpectrogramLayout& layout,
                                               const SpectrogramSettings& settings);

// For each client column 0 .. W-1, the frame whose rectangle is painted last
// there, or -1 where no frame paints.
std::vector<int64_t> SpectrogramColumnFrames(const SpectrogramGeometry& g, const SpectrogramLayout& layout);
// For each row 0 .. H-1 of a half, the bin whose rectangle is painted last
// there, or -1 where no bin paints.
std::vector<int> SpectrogramRowBins(const SpectrogramGeometry& g, const SpectrogramLayout& layout,
                                    int windowSize);

// Colour of a level L in 0 .. 1 as 0xFFRRGGBB. Colour map: hue 0.75 + L / 2
// below 0.5, else 0.3 L - 0.15, full saturation and value (violet at 0, red
// at 0.5, orange-yellow at 1). Grey: r = g = b = floor((1 - L) * 255).
uint32_t SpectrogramColour(double level, bool color);

// Pixels of a spectrogram: width W, height H per channel, 0xFFRRGGBB where a
// rectangle was painted and 0 (transparent) elsewhere.
struct SpectrogramImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Asked after each analysed frame; false stops the drawing (the columns not
// yet drawn stay transparent).
using SpectrogramContinue = std::function<bool()>;

// Fills out (resized to W x H * channels) with the spectrogram of wav. Returns
// false when stopped through keepGoing.
bool RenderSpectrogram(const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings,
                       SpectrogramImage& out, const SpectrogramContinue& keepGoing = {});

// The same picture painted the plain way: every frame, every bin, every
// rectangle, in order. For checking RenderSpectrogram.
bool RenderSpectrogramReference(const Wav& wav, const SpectrogramLayout& layout,
                                const SpectrogramSettings& settings, SpectrogramImage& out,
                                const SpectrogramContinue& keepGoing = {});
