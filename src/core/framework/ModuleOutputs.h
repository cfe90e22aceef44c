// What the main frame does to every module output before it opens its window.
#pragma once

#include <string>

class Wav;

// Carriage return, line feed, 68 hyphens, carriage return, line feed.
extern const char* const kOutputSeparatorLine;

// Appends the separator line to the information string, recomputes the peak
// and prepares the display tracks. With dropGraphs the segment sets are freed
// first, so that no graph window opens for the signal.
void PrepareOutputForShow(Wav& wav, bool dropGraphs);
