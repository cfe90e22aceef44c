/*
 * Finishes a module output for display: optional graph drop, separator in the information text,
 * peak and tracks.
 */
#include "core/framework/ModuleOutputs.h"

#include "core/signal/Wav.h"

const char* const kOutputSeparatorLine =
    "\r\n--------------------------------------------------------------------\r\n";

void PrepareOutputForShow(Wav& wav, bool dropGraphs) {
    if (dropGraphs) wav.FreeSegments();
    wav.m_info += kOutputSeparatorLine;
    wav.UpdatePeak();
    wav.PrepareTracks();
}
