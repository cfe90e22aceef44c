// The Mix-Max speech model: a mixture of Gaussians with diagonal covariance
// over the natural-log magnitude spectrum (bins 0 .. N/2) of N-sample frames,
// its speech-model file (".mmx") and the probability-density curves drawn
// from it.
//
// The file is little-endian, field after field:
//   int32 iterations, int32 frame size N, int32 mixtures M,
//   float64 display low, high, step (x axis of the density graphs, in units
//   of 20 ln), float64[M] weights, M rows of K = N/2 + 1 means, M rows of K
//   standard deviations (component 1 first, bin 0 first).
// Its length is 36 + 8M + 16MK bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A matrix of doubles with inclusive row and column ranges (rows and
// columns count from 1 here); the elements lie row after row in one block.
struct MixmaxMatrix {
    int firstRow = 1, lastRow = 0, firstCol = 1, lastCol = 0;
    std::vector<double> data;

    int Rows() const { return lastRow - firstRow + 1; }
    int Cols() const { return lastCol - firstCol + 1; }
    double* Row(int r) { return data.data() + static_cast<size_t>(r - firstRow) * Cols() - firstCol; }
    const double* Row(int r) const { return data.data() + static_cast<size_t>(r - firstRow) * Cols() - firstCol; }
    double& operator()(int r, int c) { return Row(r)[c]; }
    double operator()(int r, int c) const { return Row(r)[c]; }
};

// False (and an empty matrix) when memory runs out or the ranges are empty.
bool MixmaxAllocMatrix(MixmaxMatrix& m, int firstRow, int lastRow, int firstCol, int lastCol);
void MixmaxFreeMatrix(MixmaxMatrix& m);
void MixmaxFillMatrix(MixmaxMatrix& m, double value);

// Per component a weight; per component (rows 1..M) and bin (column k + 1
// holds bin k) a mean and a standard deviation.
struct MixmaxModel {
    int mixtures = 0;
    std::vector<double> weights;
    MixmaxMatrix means;
    MixmaxMatrix stdDevs;

    int Bins() const { return means.Cols(); }
};

// The six header fields of a model file.
struct MixmaxHeader {
    int iterations = 0;
    int frameSize = 0;
    int mixtures = 0;
    double low = 0, high = 0, step = 0;
};

constexpr size_t kMixmaxHeaderBytes = 36;

// The display range of a model file lies within -1000 .. 1000.
constexpr double kMixmaxDisplayLimit = 1000;

// Bytes of a model file with M mixtures and frame size N.
size_t MixmaxFileLength(int mixtures, int frameSize);

// The checks every read applies to a header: N a power of two from 16 to
// 1024, M 1..30, iterations 1..20, -1000 <= low < high <= 1000,
// step >= 0.001, and at most ceil(1e6 / (N/2)) + 1 graph points per
// segment.
bool MixmaxCheckHeader(const MixmaxHeader& h);

// The display range that the file stores for a model (20 times the range
// of MixmaxPdfRange), brought within the limits of MixmaxCheckHeader.
void MixmaxDisplayRange(const MixmaxModel& model, int frameSize, double& low, double& high, double& step);

// Writes the model with its display range; false when the file cannot be
// created or written completely.
bool MixmaxWriteModel(const std::string& path, const MixmaxModel& model, int iterations, int frameSize);

// Reads and checks the header; false when the file cannot be opened, the
// header fails the checks or the file's length is not the one the header
// implies.
bool MixmaxReadHeader(const std::string& path, MixmaxHeader& header);

// Reads a whole model; besides the header checks every number must be
// finite and the weights and deviations not negative. On failure model is
// left empty.
bool MixmaxReadModel(const std::string& path, MixmaxModel& model, MixmaxHeader& header);

// The same checks on the bytes of a file held in memory.
bool MixmaxParseModel(const uint8_t* data, size_t size, MixmaxModel& model, MixmaxHeader& header);

// Sum over the components of w exp(-0.5 ((x - mean) / (std + eps))^2) /
// (std sqrt(2 pi) + eps) for bin (0-based).
double MixmaxMixturePdf(const MixmaxModel& model, int bin, double x);

// The x range of the density curves in natural-log units: low = min mean -
// 2 max std, high = max mean + 2 max std, step = max(0.1 min std,
// (high - low) (N/2) / 1e6), taken over all components and bins.
void MixmaxPdfRange(const MixmaxModel& model, int halfFrame, double& lowLn, double& highLn, double& stepLn);

// Converts a curve value to a 16-bit point, truncating toward zero and
// saturating (NaN gives 0).
int16_t MixmaxCurvePoint(double value);

// One curve of a segment graph: a buffer of `points` values per segment.
struct MixmaxCurve {
    int16_t** segments = nullptr;
    int segmentCount = 0;
    int points = 0;
};

// Fills segments 0 .. N/2 - 1 of the curve with the model's density per bin
// (x = lowLn, lowLn + stepLn, ... up to highLn and at most curve.points
// values; each value is pdf x 32767 / 100).
void MixmaxSpeechPdfGraph(const MixmaxModel& model, int halfFrame, const MixmaxCurve& curve);
