// Progress reporting of long computations. The progress window implements it;
// algorithms take a pointer that may be null.
#pragma once

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // percent in 0 .. 100.
    virtual void SetPercent(int percent) = 0;
};

inline void ReportProgress(ProgressSink* sink, int percent) {
    if (sink) sink->SetPercent(percent);
}
