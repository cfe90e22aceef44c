// The WSOLA module's processing: the checks of an Apply, the time-scale
// modification of a mono signal segment by segment, the graph records that
// show each segment's match, and the report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ProgressSink;
class Wav;

struct WsolaParams {
    float ratio = 2.0f;  // output duration / input duration
    int64_t windowMs = 10;
    int64_t segmentMs = 20;
    int64_t deltaMaxMs = 3;
};

// Sample counts of one run at the signal's rate R: window W = R ms / 1000
// raised to an even count, segment length H, search range D, segments M.
struct WsolaPlan {
    int64_t window = 0, segment = 0, deltaMax = 0, segments = 0;
};

// The checks of an Apply, in the order the user meets them; false with the
// text of the box. input is the mono copy the module works on.
bool PlanWsola(const Wav& input, const WsolaParams& params, WsolaPlan& plan, std::string& error);

struct WsolaOutputs {
    std::unique_ptr<Wav> result;    // the modified signal
    std::unique_ptr<Wav> original;  // an unchanged copy with the graph records of every segment
    std::string report;
    double actualRatio = 0;  // result length / (M H)
};

// One Apply on a mono signal (8 or 16 bits, any rate). False with error set
// and no outputs when a check fails or memory runs out. progress may be null.
bool RunWsolaModule(const Wav& input, const WsolaParams& params, ProgressSink* progress, WsolaOutputs& out,
                    std::string& error);
