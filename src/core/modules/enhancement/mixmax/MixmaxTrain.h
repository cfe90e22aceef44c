// Training of the Mix-Max speech model: log magnitude spectra of
// non-overlapping N-sample frames of a clean speech signal normalised to unit
// standard deviation, fitted by expectation-maximisation. The signal needs
// at least 1000 frames; frames of exact silence among them take no part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/enhancement/mixmax/MixmaxModel.h"

class ProgressSink;

// Window indices of the training page.
enum MixmaxWindow { MixmaxBartlett = 0, MixmaxBlackman = 1, MixmaxHamming = 2, MixmaxHann = 3, MixmaxRectangular = 4 };

extern const char* const kMixmaxTooFewFrames;
extern const char* const kMixmaxNoMemory;
extern const char* const kMixmaxSilentTraining;
extern const char* const kMixmaxUnusableModel;

// The N training-window values: points 1 .. N of the symmetric (N + 2)-point
// window (the end points left out); all ones for Rectangular (or an unknown
// index).
std::vector<double> MixmaxTrainingWindow(int window, int n);

// The frame matrix (rows 1..F, columns 1..N/2+1): per frame of N values of
// x (F frames, no overlap) the natural log of the magnitude spectrum of
// (x + eps) times the window; a magnitude of 0 counts as eps.
bool MixmaxFrameSpectra(const double* x, int frames, int n, int window, MixmaxMatrix& spectra);

// Removes the frames (N values each, F of them at the start of x) whose
// values are all equal, that is exact silence whatever its offset, keeping
// the others in order at the start of x; x is cut to them. Returns their
// number.
int MixmaxDropSilentFrames(std::vector<double>& x, int frames, int n);

// EM over the frame matrix from the block initialisation (weights 1/M, the
// mean of component m the average of frames (m-1)B+1 .. mB with
// B = floor(F/M), deviations 1). False only when memory runs out.
bool MixmaxEmTrain(const MixmaxMatrix& frames, int mixtures, int iterations, ProgressSink* progress,
                   MixmaxModel& model);

// Trains a model from count samples and writes it to path. On failure error
// holds the text for the user.
bool MixmaxTrainModel(int mixtures, int frameSize, const int16_t* samples, int64_t count, int iterations,
                      const std::string& path, int window, ProgressSink* progress, std::string& error);
