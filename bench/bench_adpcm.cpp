// ADPCM coders: G.726 at 32 kbit/s, encode and decode of ten minutes of 8 kHz
// speech-like signal (A-law codes in and out). "xRealTime" is seconds of
// signal coded per second. Where spandsp is installed, its G.726 coder runs on
// the same A-law codes alternately with ours in the same benchmark. With a
// G.711 law spandsp reads and writes one octet per sample (its int16_t
// pointers are used as byte arrays), so it is given the octets themselves;
// "spandsp_same_codes" is the share of its ADPCM codes equal to ours (1 when
// both code the same signal), and "ratio_to_spandsp" our median time over its.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#ifdef WAVELORE_BENCH_SPANDSP
#include <spandsp.h>
#endif

#include "core/modules/compression/adpcm/G711.h"
#include "core/modules/compression/adpcm/G726.h"
#include "core/modules/compression/adpcm/ImaAdpcm.h"

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 600;
constexpr int kSamples = kRate * kSeconds;

// Pitch pulses through one drifting resonance, loudness in syllables.
const std::vector<int16_t>& Speech() {
    static const std::vector<int16_t> speech = [] {
        std::vector<int16_t> s(kSamples);
        const double pi = 3.14159265358979;
        double phase = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < kSamples; ++i) {
            const double t = static_cast<double>(i) / kRate;
            phase += (110.0 + 30.0 * std::sin(2 * pi * 0.5 * t)) / kRate;
            const double pulse = phase >= 1.0 ? 1.0 : 0.0;
            if (phase >= 1.0) phase -= 1.0;
            const double c = 2 * 0.96 * std::cos(2 * pi * (700.0 + 300.0 * std::sin(2 * pi * 1.1 * t)) / kRate);
            const double y = pulse + c * y1 - 0.96 * 0.96 * y2;
            y2 = y1;
            y1 = y;
            const double v = 3000.0 * y * std::fabs(std::sin(2 * pi * 2.0 * t)) + static_cast<double>((static_cast<int64_t>(i) * 7919) % 61) - 30;
            s[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
        }
        return s;
    }();
    return speech;
}

void BM_G726_32k_EncodeDecode_TenMinutes(benchmark::State& state) {
    std::vector<int16_t> alaw(kSamples);
    G711ALawEncode(kSamples, Speech().data(), alaw.data());
    std::vector<int16_t> work(kSamples), codes(kSamples), decoded(kSamples);
    G726State encoder, decoder;
    std::vector<double> ours, theirs;
#ifdef WAVELORE_BENCH_SPANDSP
    std::vector<uint8_t> alawOctets(kSamples), spanCodes(kSamples), spanOut(kSamples);
    for (int i = 0; i < kSamples; ++i) alawOctets[i] = static_cast<uint8_t>(alaw[i] & 0xFF);
    int spanBytes = 0;
#endif
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work = alaw;  // the A-law encoder inverts its input in place
        G726Encode(work.data(), codes.data(), kSamples, G726ALaw, 4, true, encoder, nullptr, nullptr, nullptr);
        G726Decode(codes.data(), decoded.data(), kSamples, G726ALaw, 4, true, decoder);
        benchmark::DoNotOptimize(decoded.data());
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        state.SetIterationTime(ours.back());
#ifdef WAVELORE_BENCH_SPANDSP
        const auto t1 = std::chrono::steady_clock::now();
        g726_state_t* enc = g726_init(nullptr, 32000, G726_ENCODING_ALAW, G726_PACKING_NONE);
        g726_state_t* dec = g726_init(nullptr, 32000, G726_ENCODING_ALAW, G726_PACKING_NONE);
        spanBytes = g726_encode(enc, spanCodes.data(), reinterpret_cast<const int16_t*>(alawOctets.data()), kSamples);
        g726_decode(dec, reinterpret_cast<int16_t*>(spanOut.data()), spanCodes.data(), spanBytes);
        g726_free(enc);
        g726_free(dec);
        benchmark::DoNotOptimize(spanOut.data());
        theirs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
#endif
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    if (!theirs.empty()) {
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        state.counters["spandsp_s"] = theirs[theirs.size() / 2];
#ifdef WAVELORE_BENCH_SPANDSP
        int same = 0;
        for (int i = 0; i < std::min(spanBytes, kSamples); ++i) same += spanCodes[i] == (codes[i] & 0x0F);
        state.counters["spandsp_same_codes"] = static_cast<double>(same) / kSamples;
#endif
        state.counters["ratio_to_spandsp"] = ours[ours.size() / 2] / theirs[theirs.size() / 2];
    }
}
BENCHMARK(BM_G726_32k_EncodeDecode_TenMinutes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The same with the three internal signals written, as the ADPCM module asks.
void BM_G726_32k_EncodeWithInternals_TenMinutes(benchmark::State& state) {
    std::vector<int16_t> alaw(kSamples);
    G711ALawEncode(kSamples, Speech().data(), alaw.data());
    std::vector<int16_t> work(kSamples), codes(kSamples), d(kSamples), y(kSamples), ap(kSamples);
    G726State encoder;
    for (auto _ : state) {
        work = alaw;
        G726Encode(work.data(), codes.data(), kSamples, G726ALaw, 4, true, encoder, d.data(), y.data(), ap.data());
        benchmark::DoNotOptimize(codes.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_G726_32k_EncodeWithInternals_TenMinutes)->Unit(benchmark::kMillisecond);

void BM_ImaAdpcm_EncodeDecode_TenMinutes(benchmark::State& state) {
    std::vector<uint8_t> codes(kSamples / 2);
    std::vector<int16_t> steps(kSamples), errors(kSamples), decoded(kSamples);
    for (auto _ : state) {
        ImaAdpcmState enc, dec;
        const int bytes = ImaAdpcmEncode(Speech().data(), codes.data(), kSamples, enc, steps.data(), errors.data());
        ImaAdpcmDecode(codes.data(), decoded.data(), bytes, dec);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImaAdpcm_EncodeDecode_TenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
