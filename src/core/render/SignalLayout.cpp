#include "core/render/SignalLayout.h"

#include <algorithm>

namespace signal_layout {

int UnitTitleLeft(int clientWidth, int titleWidth) { return clientWidth - std::max(kUnitTitleRoom, titleWidth + 2); }

int AmplitudeTitleBase(int titleLength) { return std::max(kAmplitudeTitleBase, titleLength); }

graph_scale::HalfSize LeastHalfSize(const SignalTexts& texts, const graph_scale::TextMeasure& measure) {
    if (!texts.axes) return {};
    auto axisWidth = [&](const std::string& t) { return measure.axisWidth ? measure.axisWidth(t) : 0; };
    const int line = std::max(measure.axisHeight, 1);
    int legend = 0;
    if (!texts.spectrogram && measure.legendWidth)
        for (const std::string& item : texts.legend) legend += measure.legendWidth(item);
    // Right of the left margin: the legend or the least plot, then the unit
    // title's room (the width at which the title starts where the legend ends).
    const int titleRoom = kLeftMargin + std::max(0, -UnitTitleLeft(0, axisWidth(texts.unitTitle)));
    const int width = titleRoom + std::max(legend, graph_scale::kLeastPlotWidthLines * line);
    // Below the least plot, the bottom margin; the titles and the colour scale
    // on the left end above the title band.
    const int leftColumn = texts.spectrogram ? kSpectrogramScaleRows
                                             : AmplitudeTitleBase(axisWidth(texts.amplitudeTitle));
    const int height = std::max(graph_scale::kLeastPlotLines * line + kBottomMargin, leftColumn + kTitleBand);
    return {width, height};
}

}  // namespace signal_layout
