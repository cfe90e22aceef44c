#include "core/render/SignalLayout.h"

#include <gtest/gtest.h>

using namespace signal_layout;

namespace {

// Texts of a fixed advance per character: axis 6 pixels, legend 8.
graph_scale::TextMeasure FixedMeasure() {
    graph_scale::TextMeasure m;
    m.axisHeight = 13;
    m.legendHeight = 14;
    m.axisWidth = [](const std::string& t) { return 6 * static_cast<int>(t.size()); };
    m.legendWidth = [](const std::string& t) { return 8 * static_cast<int>(t.size()); };
    return m;
}

}  // namespace

TEST(SignalLayout, LeastHalfSizeKeepsTheLegendBeforeTheUnitTitle) {
    const graph_scale::TextMeasure m = FixedMeasure();
    SignalTexts t;
    t.unitTitle = "Seconds";            // 42 pixels: starts 44 from the right edge
    t.amplitudeTitle = "Amplitude";     // 54 pixels: runs up from row 55
    // Without a legend: the least plot of four axis lines and the title's room.
    EXPECT_EQ(LeastHalfSize(t, m), (graph_scale::HalfSize{40 + 4 * 13 + 44, 3 * 13 + 30}));

    // A legend wider than the least plot: at the least width it ends exactly
    // where the unit title starts, in waveform and in samples.
    t.legend = {"Legend: Signal ", "Auto-correlation ", "Cepstrum "};
    const int legend = 8 * (15 + 17 + 9);
    for (const char* unit : {"Seconds", "Samples", "S"}) {
        t.unitTitle = unit;
        const graph_scale::HalfSize least = LeastHalfSize(t, m);
        EXPECT_EQ(kLeftMargin + legend, UnitTitleLeft(least.width, m.axisWidth(unit))) << unit;
    }
    // A long amplitude title needs a taller half to end above the title band.
    t.amplitudeTitle = std::string(20, 'A');
    EXPECT_EQ(LeastHalfSize(t, m).height, 120 + kTitleBand);

    // The spectrogram writes no legend; its colour scale ends above the title band.
    t.spectrogram = true;
    t.unitTitle = "Seconds";
    EXPECT_EQ(LeastHalfSize(t, m), (graph_scale::HalfSize{40 + 4 * 13 + 44, kSpectrogramScaleRows + kTitleBand}));

    // Without axes nothing is written.
    t.axes = false;
    EXPECT_EQ(LeastHalfSize(t, m), (graph_scale::HalfSize{0, 0}));
}
