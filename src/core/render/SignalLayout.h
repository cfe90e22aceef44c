// The layout of a signal window's texts apart from any drawing: where the
// unit title of the time axis and the amplitude title go, and the least size
// of the window at which its titles, its legend and its plot stay apart.
#pragma once

#include <string>
#include <vector>

#include "core/render/GraphScale.h"

namespace signal_layout {

// Fixed layout of one half of a signal window with its axes shown, in pixels.
constexpr int kLeftMargin = 40;     // the plot's first column
constexpr int kBottomMargin = 30;   // rows below the plot: tick labels and the title band
constexpr int kTitleBand = 14;      // the last rows: the unit title and the legend
constexpr int kUnitTitleRoom = 40;  // the unit title starts this far from the right edge (or further in)
constexpr int kAmplitudeTitleBase = 55;  // the amplitude title runs upwards from this row (or from lower down)
constexpr int kSpectrogramScaleRows = 101;  // the colour scale of the spectrogram, from the half's top

// Left column of the time axis' unit title ("Seconds", "Samples") of the
// given width in a client of the given width: 40 pixels from the right edge,
// or further in when the title is wider than that.
int UnitTitleLeft(int clientWidth, int titleWidth);
// Row at which the upwards amplitude title of the given length starts (its
// lower end): 55, or lower down when the title is longer than that.
int AmplitudeTitleBase(int titleLength);

// The texts a signal window shows in its current display.
struct SignalTexts {
    bool axes = true;          // axes, titles and legend are shown (the grid is on)
    bool spectrogram = false;  // spectrogram view (colour scale, no legend) rather than waveform
    std::string unitTitle;     // "Seconds" or "Samples"
    std::string amplitudeTitle;
    // Items of the legend line as written one after another ("Legend: " and
    // the main label, then each track's label and a blank); empty without one.
    std::vector<std::string> legend;
};

// The least size of one half of a signal window at which its layout holds:
// in the title band, the legend (from the left margin) ends before the unit
// title starts; the plot is at least graph_scale::kLeastPlotWidthLines x
// kLeastPlotLines lines of the axis font; the amplitude title (waveform) or
// the colour scale (spectrogram) ends above the title band. Without axes
// nothing is written: 0 x 0.
graph_scale::HalfSize LeastHalfSize(const SignalTexts& texts, const graph_scale::TextMeasure& measure);

}  // namespace signal_layout
