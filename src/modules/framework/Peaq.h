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

// Runs the model over both signals (same format, rate >= 44100 Hz). A positive
// offsetSamples skips that many samples at the start of the test signal, a
// negative one at the start of the reference. Progress: 0, the test signal's
// consumed share after each block of 1024 frames, 100. False when the model
// cannot be computed.
bool RunPeaq(const Wav* reference, const Wav* test, double listeningLevelDb, int offsetSamples,
             ProgressSink* progress, PeaqResult* result);
