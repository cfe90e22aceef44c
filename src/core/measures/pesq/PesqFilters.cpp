// Level alignment and the fixed input filters of the PESQ engine.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "core/dsp/Fft.h"
#include "core/measures/pesq/PesqInternal.h"

namespace pesq {
namespace {

// Pass band used to measure the speech level: 350 .. 3250 Hz, with the edges
// falling linearly (in dB) to -500 dB over 50 and 250 Hz.
constexpr double kLevelBand[26][2] = {
    {0, -500},    {50, -500},   {100, -500},  {125, -500},  {160, -500},  {200, -500},  {250, -500},
    {300, -500},  {350, 0},     {400, 0},     {500, 0},     {600, 0},     {630, 0},     {800, 0},
    {1000, 0},    {1250, 0},    {1600, 0},    {2000, 0},    {2500, 0},    {3000, 0},    {3250, 0},
    {3500, -500}, {4000, -500}, {5000, -500}, {6300, -500}, {8000, -500}};

// Receive characteristic of a standard telephone handset (modified IRS), in
// dB; the narrow-band model hears both signals through it.
constexpr double kHandset[26][2] = {
    {0, -200},  {50, -40},  {100, -20}, {125, -12}, {160, -6},    {200, 0},     {250, 4},
    {300, 6},   {350, 8},   {400, 10},  {500, 11},  {600, 12},    {700, 12},    {800, 12},
    {1000, 12}, {1300, 12}, {1600, 12}, {2000, 12}, {2500, 12},   {3000, 12},   {3250, 12},
    {3500, 4},  {4000, -200}, {5000, -200}, {6300, -200}, {8000, -200}};

constexpr double kTargetPower = 1e7;

// Gain in dB of a piecewise-linear response at frequency f.
double GainAt(double f, const double (*curve)[2], int points) {
    if (f <= curve[0][0]) return curve[0][1];
    if (f >= curve[points - 1][0]) return curve[points - 1][1];
    int i = 1;
    while (curve[i][0] < f) ++i;
    const double f0 = curve[i - 1][0], f1 = curve[i][0];
    return curve[i - 1][1] + (f - f0) / (f1 - f0) * (curve[i][1] - curve[i - 1][1]);
}

}  // namespace

Config Config::ForRate(int rate) {
    Config c;
    c.rate = rate == 16000 ? 16000 : 8000;
    const int factor = c.rate / 8000;
    c.block = 32 * factor;
    c.alignFft = 512 * factor;
    c.frameLength = 256 * factor;
    c.bands = &BandsFor(c.rate);
    return c;
}

namespace {

// Bin gains 10^((dB(f) - dB(1000 Hz)) / 20) / n of a piecewise-linear
// response for the bins 0 .. n/2 of an n-point transform at the given rate.
// Inside a sloping segment the gain grows geometrically from bin to bin; it
// is computed afresh every 64 bins so that rounding cannot build up.
dsp::LargeVector<double> BinGains(const double (*curve)[2], int points, int n, int rate) {
    dsp::LargeVector<double> g(n / 2 + 1);
    const double norm = GainAt(1000.0, curve, points);
    const double binHz = static_cast<double>(rate) / n;
    const double toGain = std::log(10.0) / 20.0;
    auto exact = [&](int b) { return std::exp((GainAt(b * binHz, curve, points) - norm) * toGain) / n; };
    int segment = -1, at = 0;  // at: the segment holding f, curve[at - 1][0] < f <= curve[at][0]
    double step = 1.0;
    for (int b = 0; b <= n / 2; ++b) {
        const double f = b * binHz;
        if (f > curve[0][0]) {
            at = std::max(at, 1);
            while (at < points && curve[at][0] < f) ++at;
        }
        if (at != segment || b % 64 == 0 || at == 0 || at >= points) {
            g[b] = exact(b);
            segment = at;
            step = (at > 0 && at < points)
                       ? std::exp((curve[at][1] - curve[at - 1][1]) / (curve[at][0] - curve[at - 1][0]) * binHz * toGain)
                       : 1.0;
        } else {
            g[b] = g[b - 1] * step;
        }
    }
    return g;
}

constexpr int kLargestOutOfPlace = 1 << 17;

long PartLength(const Config& c, const Padded& s) { return s.length - 2 * c.Lead() + c.Padding(); }

// Levels and filters a (and b, when given, whose part must need the same
// transform size) with one complex transform: a in the real part, b in the
// imaginary part. The responses are real and even in frequency, so the two
// stay apart.
void LevelAndHearTogether(const Config& c, Padded& a, Padded* b, long maxLength, bool* levelled) {
    const long lead = c.Lead();
    const long countA = PartLength(c, a), countB = b ? PartLength(c, *b) : 0;
    const int n = dsp::NextPow2(static_cast<int>(std::max(countA, countB)));
    if (std::max(countA, countB) <= 0 || n < 2) return;
    // Up to kLargestOutOfPlace points an out-of-place transform costs less
    // in all: its plan is several times cheaper to make than an in-place
    // one, which a first call pays for. Above it, the in-place transform
    // runs twice as fast and repays its plan.
    const bool inPlace = n > kLargestOutOfPlace;
    dsp::LargeVector<std::complex<double>> z(n), spectrum(inPlace ? 0 : n), y(n);
    for (long i = 0; i < countA; ++i) z[i].real(a.x[lead + i]);
    for (long i = 0; i < countB; ++i) z[i].imag(b->x[lead + i]);
    dsp::ComplexFftPlan<double> fft(n);
    std::complex<double>* s = inPlace ? z.data() : spectrum.data();
    std::complex<double>* work = inPlace ? y.data() : z.data();
    fft.Forward(z.data(), s);
    auto filtered = [&](const double (*curve)[2], int points) {
        const dsp::LargeVector<double> g = BinGains(curve, points, n, c.rate);
        for (int k = 0; k < n; ++k) work[k] = s[k] * g[k <= n / 2 ? k : n - k];
        fft.Inverse(work, y.data());
    };
    // Level: the power in the 350 .. 3250 Hz band, over the longer signal's
    // duration plus the padding, is brought to kTargetPower.
    filtered(kLevelBand, 26);
    double sumA = 0, sumB = 0;
    for (long i = 0; i < countA; ++i) sumA += y[i].real() * y[i].real();
    for (long i = 0; i < countB; ++i) sumB += y[i].imag() * y[i].imag();
    const double span = static_cast<double>(maxLength - 2 * lead + c.Padding());
    const double powerA = sumA / span, powerB = sumB / span;
    if (!(powerA > 0) || (b && !(powerB > 0))) {
        *levelled = false;  // nothing to scale: the caller refuses the pair
        return;
    }
    const double scaleA = std::sqrt(kTargetPower / powerA), scaleB = b ? std::sqrt(kTargetPower / powerB) : 0.0;
    // The listener: the handset response on the levelled signals.
    filtered(kHandset, 26);
    for (long i = 0; i < countA; ++i) a.x[lead + i] = scaleA * y[i].real();
    for (long i = 0; i < countB; ++i) b->x[lead + i] = scaleB * y[i].imag();
}

}  // namespace

bool LevelAndHear(const Config& c, Padded& ref, Padded& deg, long maxLength) {
    bool levelled = true;
    const long countRef = PartLength(c, ref), countDeg = PartLength(c, deg);
    if (dsp::NextPow2(static_cast<int>(countRef)) == dsp::NextPow2(static_cast<int>(countDeg))) {
        LevelAndHearTogether(c, ref, &deg, maxLength, &levelled);
    } else {
        LevelAndHearTogether(c, ref, nullptr, maxLength, &levelled);
        LevelAndHearTogether(c, deg, nullptr, maxLength, &levelled);
    }
    return levelled;
}

namespace {

// The input filters of the time alignment: cascades of second-order
// sections run in single precision, as the reference program of ITU-T P.862
// (version 2.0) runs them. Row k is {b0, b1, b2, a1, a2}; the section computes
// z = x - a1 z' - a2 z'' and y = b0 z + b1 z' + b2 z''.
using SectionRow = float[5];

// 8000 Hz: eight sections, a high-pass below about 300 Hz followed by the
// shaping of the telephone band. The coefficients are those of the ANSI-C
// reference implementation that belongs to P.862; its intermediate values
// (the voice activity of every block) confirm them to single precision.
constexpr SectionRow kAlign8k[8] = {
    {0.885535424f, -0.885535424f, 0.000000000f, -0.771070709f, 0.000000000f},
    {0.895092588f, 1.292907193f, 0.449260174f, 1.268869037f, 0.442025372f},
    {4.049527940f, -7.865190042f, 3.815662102f, -1.746859852f, 0.786305963f},
    {0.500002353f, -0.500002353f, 0.000000000f, 0.000000000f, 0.000000000f},
    {0.565002834f, -0.241585934f, -0.306009671f, 0.259688659f, 0.249979657f},
    {2.115237288f, 0.919935084f, 1.141240051f, -1.587313419f, 0.665935315f},
    {0.912224584f, -0.224397719f, -0.641121413f, -0.246029464f, -0.556720590f},
    {0.444617727f, -0.307589321f, 0.141638062f, -0.996391149f, 0.502251622f}};

// 16000 Hz: twelve sections, a high-pass below about 300 Hz, the same
// shaping of the telephone band as at 8000 Hz and a steep fall above
// 3400 Hz. The first seven are the reference program's. Its last five are
// not known to the project, so they are identified from the program's own
// intermediate values in the 112 signal pairs at 16000 Hz of
// quality-vectors/pesq-trace: the mean square of every speech block after
// the filter, which its voice activity records, and the level of every frame
// of its fine time alignment (0.99 of the largest cross-correlation of the
// windowed frames). scripts/fit_pesq_alignment_filter.cpp fits the five
// sections to both and prints them. Fitted on the pairs of six of the eleven
// speakers, the frame levels of the other five agree with the program's to
// within 1e-5 on 99.96 % of the frames above its single-precision floor (and
// within 1e-4 on all), their block energies within 1e-5 on 99.6 % of the
// blocks inside runs of speech (the others hold a value that the program's
// voice activity set). Fits from other starts reach other coefficients but
// the same response, to within 1e-5 below 3.4 kHz; above 4 kHz, where the
// handset response leaves no signal, the values do not determine it.
constexpr SectionRow kAlign16k[12] = {
    {0.325631521f, -0.086782860f, -0.238848661f, -1.079416490f, 0.434583902f},
    {0.403961804f, -0.556985881f, 0.153024077f, -0.415115835f, 0.696590244f},
    {4.736162769f, 3.287251046f, 1.753289019f, -1.859599046f, 0.876284034f},
    {0.365373469f, 0.000000000f, 0.000000000f, -0.634626531f, 0.000000000f},
    {0.884811506f, 0.000000000f, 0.000000000f, -0.256725271f, 0.141536777f},
    {0.723593055f, -1.447186099f, 0.723593044f, -1.129587469f, 0.657232737f},
    {1.644910855f, -1.817280902f, 1.249658063f, -1.778403899f, 0.801724355f},
    {0.515605927f, -0.112944476f, -0.375251740f, -0.371241570f, -0.455765516f},
    {0.801539063f, -0.659532726f, 0.352005035f, -0.141461760f, -0.004016946f},
    {1.153944969f, 0.334414154f, 0.560601354f, -0.221188620f, 0.061066974f},
    {1.071545959f, 0.098204188f, 0.568058074f, -0.260985374f, 0.372323841f},
    {0.987886250f, -0.471905977f, 0.234155238f, 0.216975674f, 0.144079238f}};

// A cascade on one signal, four sections to a vector; the arithmetic of each
// lane is that of one section in single precision. The sections run skewed:
// in step n section k takes sample n - k, which section k - 1 gave out in the
// step before, so the sections of one step do not wait for each other.
typedef float Lanes __attribute__((vector_size(16)));

template <int kSections>
class SectionCascade {
    static_assert(kSections % 4 == 0, "sections go four to a vector");
    static constexpr int kVectors = kSections / 4;

public:
    SectionCascade(Padded& s, const SectionRow (&rows)[kSections]) : s_(s) {
        for (int h = 0; h < kVectors; ++h) {
            for (int j = 0; j < 4; ++j) {
                const SectionRow& r = rows[4 * h + j];
                b0_[h][j] = r[0];
                b1_[h][j] = r[1];
                b2_[h][j] = r[2];
                a1_[h][j] = r[3];
                a2_[h][j] = r[4];
            }
        }
    }

    void Step(long step) {
        const long n = s_.length;
        in_[0][0] = step < n ? static_cast<float>(s_.x[step]) : 0.0f;
        for (int h = 0; h < kVectors; ++h) {
            const Lanes z0 = in_[h] - a1_[h] * z1_[h] - a2_[h] * z2_[h];
            out_[h] = b0_[h] * z0 + b1_[h] * z1_[h] + b2_[h] * z2_[h];
            z2_[h] = z1_[h];
            z1_[h] = z0;
        }
        const long done = step - (kSections - 1);
        if (done >= 0 && done < n) s_.x[done] = out_[kVectors - 1][3];
        for (int h = kVectors - 1; h > 0; --h) in_[h] = Lanes{out_[h - 1][3], out_[h][0], out_[h][1], out_[h][2]};
        in_[0] = Lanes{0.0f, out_[0][0], out_[0][1], out_[0][2]};
    }
    long Steps() const { return s_.length + kSections - 1; }

private:
    Padded& s_;
    Lanes b0_[kVectors], b1_[kVectors], b2_[kVectors], a1_[kVectors], a2_[kVectors];
    Lanes z1_[kVectors] = {}, z2_[kVectors] = {}, in_[kVectors] = {}, out_[kVectors] = {};
};

// Both signals in one loop: their recursions are independent and overlap.
template <int kSections>
void FilterBoth(Padded& a, Padded& b, const SectionRow (&rows)[kSections]) {
    SectionCascade<kSections> fa(a, rows), fb(b, rows);
    const long steps = std::max(fa.Steps(), fb.Steps());
    for (long step = 0; step < steps; ++step) {
        fa.Step(step);
        fb.Step(step);
    }
}

}  // namespace

SectionTable AlignmentSections(int rate) {
    if (rate == 16000) return {kAlign16k, 12};
    return {kAlign8k, 8};
}

void ApplyAlignmentFilter(const Config& c, Padded& a, Padded& b) {
    if (c.rate == 16000)
        FilterBoth(a, b, kAlign16k);
    else
        FilterBoth(a, b, kAlign8k);
}

// Removes the mean of the signal part (taken over the whole laid-out
// length) and fades its first and last block in and out.
void RemoveDc(const Config& c, Padded& s) {
    const long from = c.Lead(), to = s.length - c.Lead();
    if (to <= from) return;
    double mean = 0;
    for (long i = from; i < to; ++i) mean += s.x[i];
    mean /= static_cast<double>(s.length);
    for (long i = from; i < to; ++i) s.x[i] -= mean;
    for (long i = 0; i < c.block && from + i < to; ++i) {
        const double g = (0.5 + i) / c.block;
        s.x[from + i] *= g;
        s.x[to - 1 - i] *= g;
    }
}

}  // namespace pesq
