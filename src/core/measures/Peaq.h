// Perceptual audio quality (PEAQ, basic version): the model output variables,
// distortion index and objective difference grade of a test signal against
// its reference.
#pragma once

class Wav;
class ProgressSink;

struct PeaqResult {
    double winModDiff1 = 0, avgModDiff1 = 0, avgModDiff2 = 0, rmsNoiseLoud = 0;
    double bandwidthRef = 0, bandwidthTest = 0, relDistFrames = 0, totalNmr = 0;
    double mfpd = 0, adb = 0, ehs = 0;
    double distortionIndex = 0, odg = 0;
};

// Runs the model over both signals (same format, 8 or 16 bits, one or two
// channels, rate >= 44100 Hz; other rates than 48000 Hz are resampled to it
// first). A positive offsetSamples skips that many frames (at the signals' own
// rate) at the start of the test signal, a negative one at the start of the
// reference. Blocks of 1024 frames run while both signals have data; the last
// block is padded with zeros. Progress: 0, the test signal's consumed share
// after each block, 100. False when the model cannot be computed (also when
// no more than 1024 frames of either signal remain after the offset: the
// first analysis frame needs two blocks).
bool RunPeaq(const Wav* reference, const Wav* test, double listeningLevelDb, int offsetSamples,
             ProgressSink* progress, PeaqResult* result);
