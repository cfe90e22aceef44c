// The critical-band layout of the perceptual model: how the bins of a 32 ms
// power spectrum are grouped into bands on the Bark scale, with each band's
// width and centre in Bark, the absolute hearing threshold (power density)
// and the density correction that makes the grouped bins a density.
#pragma once

namespace pesq {

struct BandLayout {
    int count;                     // 42 at 8000 Hz, 49 at 16000 Hz
    const int* binsPerBand;        // consecutive FFT bins summed into each band, from bin 0
    const double* widthBark;
    const double* centreBark;
    const double* hearingThreshold;
    const double* densityCorrection;
    double powerScale;             // spectrum power to power density units
    double loudnessScale;          // Zwicker loudness to sone-like units
};

const BandLayout& BandsFor(int sampleRate);

}  // namespace pesq
