// Level alignment and the fixed input filters of the PESQ engine.
#include <algorithm>
#include <cmath>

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

// Filters x[Lead() .. Lead() + count) in the frequency domain with a zero-phase
// response given in dB, normalised to 0 dB at 1000 Hz. The transform spans
// the next power of two, the rest zero.
void ApplyResponse(const Config& c, std::vector<double>& x, long count, const double (*curve)[2], int points) {
    if (count <= 0) return;
    const int n = dsp::NextPow2(static_cast<int>(count));
    if (n < 2) return;
    std::vector<double> buf(n, 0.0), spec(n + 2);
    const long lead = c.Lead();
    for (long i = 0; i < count && lead + i < static_cast<long>(x.size()); ++i) buf[i] = x[lead + i];
    dsp::RealFft<double> fft(n);
    fft.Forward(buf.data(), spec.data());
    // Both signals of a pair go through the same responses: the bin gains
    // of the last few (curve, size, rate) are kept.
    struct Gains {
        const double (*curve)[2];
        int n, rate;
        std::vector<double> g;
    };
    thread_local std::vector<Gains> kept;
    auto it = std::find_if(kept.begin(), kept.end(),
                           [&](const Gains& k) { return k.curve == curve && k.n == n && k.rate == c.rate; });
    if (it == kept.end()) {
        if (kept.size() >= 4) kept.erase(kept.begin());
        Gains k{curve, n, c.rate, std::vector<double>(n / 2 + 1)};
        const double norm = GainAt(1000.0, curve, points);
        for (int b = 0; b <= n / 2; ++b) {
            const double f = static_cast<double>(b) * c.rate / n;
            k.g[b] = std::pow(10.0, (GainAt(f, curve, points) - norm) / 20.0) / n;
        }
        kept.push_back(std::move(k));
        it = kept.end() - 1;
    }
    for (int b = 0; b <= n / 2; ++b) {
        spec[2 * b] *= it->g[b];
        spec[2 * b + 1] *= it->g[b];
    }
    fft.Inverse(spec.data(), buf.data());
    for (long i = 0; i < count && lead + i < static_cast<long>(x.size()); ++i) x[lead + i] = buf[i];
}

// Scales the signal so that its power in the 350 .. 3250 Hz band, averaged
// over the longer signal's duration plus the padding, is kTargetPower; false
// (signal unchanged) when it has no power there.
bool AlignLevel(const Config& c, Padded& s, long maxLength) {
    const long lead = c.Lead(), pad = c.Padding();
    std::vector<double> band = s.x;
    ApplyResponse(c, band, s.length - 2 * lead + pad, kLevelBand, 26);
    double sum = 0;
    const long stop = std::min<long>(s.length - lead + pad, static_cast<long>(band.size()));
    for (long i = lead; i < stop; ++i) sum += band[i] * band[i];
    const double power = sum / static_cast<double>(maxLength - 2 * lead + pad);
    if (!(power > 0)) return false;  // nothing to scale
    const double scale = std::sqrt(kTargetPower / power);
    for (long i = 0; i < s.length; ++i) s.x[i] *= scale;
    return true;
}

void ApplyListeningFilter(const Config& c, Padded& s) {
    ApplyResponse(c, s.x, s.length - 2 * c.Lead() + c.Padding(), kHandset, 26);
}

void ApplyAlignmentFilter(const Config& c, Padded& s) {
    // First-order high-pass, unity gain at the Nyquist frequency.
    const double a = c.rate == 16000 ? 0.881313605 : 0.771070709;
    const double b = 0.5 * (1.0 + a);
    double previousIn = 0, previousOut = 0;
    for (long i = 0; i < s.length; ++i) {
        const double in = s.x[i];
        previousOut = b * (in - previousIn) + a * previousOut;
        previousIn = in;
        s.x[i] = previousOut;
    }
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
