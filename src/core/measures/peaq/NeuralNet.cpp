/*
 * Turns eleven values into the grade. Each value is scaled linearly by its kMin/kMax range and fed
 * through three sigmoid hidden nodes with their biases. The weighted sum of the nodes plus
 * kOutputBias is the distortion index, and a final sigmoid maps it into kGradeMin .. kGradeMax.
 */
#include "core/measures/peaq/NeuralNet.h"

#include <cmath>

#include "core/measures/Peaq.h"

namespace peaq {
namespace {

constexpr int kInputs = 11;
constexpr int kHidden = 3;

// Input order: BandwidthRef, BandwidthTest, Total NMR, WinModDiff1, ADB, EHS,
// AvgModDiff1, AvgModDiff2, RmsNoiseLoud, MFPD, RelDistFrames.
constexpr double kMin[kInputs] = {393.916656, 361.965332, -24.045116, 1.110661, -0.206623, 0.074318,
                                  1.113683,   0.950345,   0.029985,   0.000101, 0.0};
constexpr double kMax[kInputs] = {921.0,     881.131226, 16.212030,   107.137772, 2.886017, 13.933351,
                                  63.257874, 1145.018555, 14.819740, 1.0,        1.0};
constexpr double kInputWeights[kInputs][kHidden] = {
    {-0.502657, 0.436333, 1.219602},   {4.307481, 3.246017, 1.123743},    {4.984241, -2.211189, -0.192096},
    {0.051056, -1.762424, 4.331315},   {2.321580, 1.789971, -0.754560},   {-5.303901, -3.452257, -10.814982},
    {2.730991, -6.111805, 1.519223},   {0.624950, -1.331523, -5.955151},  {3.102889, 0.871260, -5.922878},
    {-1.051468, -0.939882, -0.142913}, {-1.804679, -0.503610, -0.620456},
};
constexpr double kHiddenBias[kHidden] = {-2.518254, 0.654841, -2.207228};
constexpr double kOutputWeights[kHidden] = {-3.817048, 4.107138, 4.629582};
constexpr double kOutputBias = -0.307594;
constexpr double kGradeMin = -3.98;
constexpr double kGradeMax = 0.22;

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

}  // namespace

void MapToGrade(PeaqResult* r) {
    // The order here must match the rows of kMin, kMax and kInputWeights, which share the index i.
    const double movs[kInputs] = {r->bandwidthRef, r->bandwidthTest, r->totalNmr,     r->winModDiff1,
                                  r->adb,          r->ehs,           r->avgModDiff1,  r->avgModDiff2,
                                  r->rmsNoiseLoud, r->mfpd,          r->relDistFrames};
    double di = kOutputBias;
    for (int j = 0; j < kHidden; ++j) {
        double sum = kHiddenBias[j];
        // Values are not clamped: an input at kMin scales to 0 and one at kMax to 1, while one
        // outside its range goes below 0 or above 1; e.g. bandwidthRef 921 scales to 1.
        for (int i = 0; i < kInputs; ++i) sum += kInputWeights[i][j] * (movs[i] - kMin[i]) / (kMax[i] - kMin[i]);
        di += kOutputWeights[j] * Sigmoid(sum);
    }
    r->distortionIndex = di;
    // A distortion index of 0 gives sigmoid 0.5 and a grade of -3.98 + 4.2 * 0.5 = -1.88; large
    // positive indices approach 0.22 and large negative ones approach -3.98.
    r->odg = kGradeMin + (kGradeMax - kGradeMin) * Sigmoid(di);
}

}  // namespace peaq
