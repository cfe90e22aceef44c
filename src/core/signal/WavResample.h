// Resampling a whole signal by a rational factor, through the polyphase
// resampler of dsp/Resampler.h.
#pragma once

class Wav;

// Resamples wav in place by up / down with a low-pass filter of filterLength taps
// and the given window (0 Bartlett, 1 Blackman, 2 Hamming, 3 Hann). False, with
// the signal unchanged, when wav is null, up or down is below 1, filterLength is
// below 40, up or down, the result would hold no frame, its rate or length
// would be beyond what a WAV file holds (WavLimits.h), or memory runs out.
// Samples saturate at their range.
bool ResampleWav(Wav* wav, int up, int down, int filterLength, int window);
