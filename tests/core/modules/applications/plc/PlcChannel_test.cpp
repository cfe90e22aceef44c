// The channel (framing, G.711, delay release, loss stream) and the loss
// models' statistics.
#include "core/modules/applications/plc/PlcChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/modules/compression/adpcm/G711.h"

namespace {

// Samples per packet; the loss-stream test maps each sample to its packet with it.
constexpr int kFrame = 80;

struct Result {
    std::vector<int16_t> received, concealed, loss;
    int64_t lost = 0;
};

// Every output is prefilled with 0x5555, so a sample the channel never writes fails the
// comparisons against the G.711 round trip or against zeros.
Result RunChannel(const std::vector<int16_t>& input, const PlcSettings& s) {
    Result r;
    const size_t n = input.size();
    r.received.assign(n, 0x5555);
    r.concealed.assign(n, 0x5555);
    r.loss.assign(n, 0x5555);
    r.lost = RunPacketLossConcealment(static_cast<int64_t>(n), input.data(), s, r.received.data(),
                                      r.concealed.data(), r.loss.data(), nullptr);
    return r;
}

// Reference for a loss-free channel: encode then decode in one G.711 law. Any law other than
// PlcLawA takes the mu-law path.
std::vector<int16_t> RoundTrip(const std::vector<int16_t>& in, int law) {
    std::vector<int16_t> code(in.size()), out(in.size());
    const int n = static_cast<int>(in.size());
    if (law == PlcLawA) {
        G711ALawEncode(n, in.data(), code.data());
        G711ALawDecode(n, code.data(), out.data());
    } else {
        G711MuLawEncode(n, in.data(), code.data());
        G711MuLawDecode(n, code.data(), out.data());
    }
    return out;
}

TEST(PlcChannel, WithoutLossBothStreamsAreTheG711RoundTripInBothLaws) {
    // 8001 samples: 100 whole frames and one of a single sample; the last 30
    // samples come out only through the final zero frame.
    const std::vector<int16_t> input = codec_test::SpeechLike(8001, 3);
    for (int law : {PlcLawA, PlcLawMu}) {
        for (int model : {PlcLossIid, PlcLossBurst}) {
            SCOPED_TRACE(law * 2 + model);
            PlcSettings s;
            s.law = law;
            s.model = model;
            s.probability = 0.0;
            const Result r = RunChannel(input, s);
            EXPECT_EQ(r.lost, 0);
            const std::vector<int16_t> expected = RoundTrip(input, law);
            EXPECT_EQ(r.received, expected);
            EXPECT_EQ(r.concealed, expected);
            // With probability 0, no packet is lost under either model, so the loss stream stays 0
            // throughout.
            EXPECT_EQ(r.loss, std::vector<int16_t>(input.size(), 0));
        }
    }
}

TEST(PlcChannel, EveryFrameLostCountsTheShortLastFrameToo) {
    PlcSettings s;
    s.model = PlcLossIid;
    s.probability = 1.0;
    for (int mode : {PlcModeAppendixI, PlcModeLastPeriod}) {
        s.mode = mode;
        const Result r = RunChannel(codec_test::SpeechLike(8001, 4), s);
        // 8001 samples make 100 frames of 80 plus one of a single sample, so 101 packets are lost.
        EXPECT_EQ(r.lost, 101);
        EXPECT_EQ(r.received, std::vector<int16_t>(8001, 0));
        EXPECT_EQ(r.loss, std::vector<int16_t>(8001, 1));
        // The history was silent, so there is nothing to continue.
        EXPECT_EQ(r.concealed, std::vector<int16_t>(8001, 0));
    }
    // Whole frames: no empty packet follows them.
    EXPECT_EQ(RunChannel(codec_test::SpeechLike(8000, 4), s).lost, 100);
    // Empty input sends no packet at all.
    EXPECT_EQ(RunChannel({}, s).lost, 0);
}

TEST(PlcChannel, LossStreamMarksTheSamplesPutOutWhileAPacketWasMissing) {
    const std::vector<int16_t> input = codec_test::SpeechLike(80 * 30 + 17, 6);
    std::vector<uint8_t> mask(31, 0);
    // 31 entries: 30 whole frames plus the 17-sample tail. Seven entries are set, which is the
    // lost count expected below.
    for (int k : {0, 1, 7, 8, 9, 20, 30}) mask[k] = 1;  // frame 30 is the short last one
    std::vector<int16_t> received(input.size()), concealed(input.size()), loss(input.size());
    PlcSettings s;
    const int64_t lost = RunPacketLossConcealment(static_cast<int64_t>(input.size()), input.data(), s, mask, true,
                                                  received.data(), concealed.data(), loss.data(), nullptr);
    EXPECT_EQ(lost, 7);
    const std::vector<int16_t> coded = RoundTrip(input, s.law);
    for (size_t i = 0; i < input.size(); ++i) {
        // 80 samples per lost packet, starting 30 samples before its place.
        const size_t frame = (i + PlcConcealer::kMaxOverlap) / kFrame;
        const bool missing = mask[frame] != 0;
        ASSERT_EQ(loss[i], missing ? 1 : 0) << i;
        // The received signal is silent exactly there and equals the
        // concealed one elsewhere.
        ASSERT_EQ(received[i], missing ? 0 : concealed[i]) << i;
    }
    // Far from any loss the output is the coded input.
    for (size_t i = 3 * kFrame; i < 6 * kFrame; ++i) ASSERT_EQ(concealed[i], coded[i]) << i;
}

// ---- loss statistics over a million frames ----

constexpr int64_t kFrames = 1000000;

struct Counts {
    int64_t lost = 0, starts = 0, outside = 0;  // outside: frames not inside a burst
    std::vector<int64_t> lengths;               // of every loss event
};

// Next gets the number of frames left after the current one. A Lost fate opens a new event of
// length 1, and LostInBurst lengthens the last event. This relies on a burst always beginning with
// a Lost. Only frames outside a burst count toward the starting probability.
Counts Draw(int model, double p, double mu, double sigma, uint32_t seed) {
    PlcLossModel m(model, p, mu, sigma, seed);
    Counts c;
    for (int64_t k = 0; k < kFrames; ++k) {
        const PlcFrameFate f = m.Next(kFrames - k - 1);
        if (f != PlcFrameFate::LostInBurst) ++c.outside;
        if (f == PlcFrameFate::Lost) {
            ++c.starts;
            c.lengths.push_back(1);
        }
        if (f == PlcFrameFate::LostInBurst) ++c.lengths.back();
        if (f != PlcFrameFate::Received) ++c.lost;
    }
    return c;
}

// E[max(1, round(e))] for e ~ N(mu, sigma), by numerical integration.
double ExpectedBurstLength(double mu, double sigma) {
    double mean = 0;
    // Riemann sum over plus or minus 10 sigma in steps of sigma/2000, which is 40000 steps.
    // Rounding is floor(e + 0.5), so 2.5 rounds to 3.
    const double step = sigma / 2000;
    for (double e = mu - 10 * sigma; e <= mu + 10 * sigma; e += step) {
        const double density = std::exp(-0.5 * std::pow((e - mu) / sigma, 2)) / (sigma * std::sqrt(2 * M_PI));
        mean += std::max(1.0, std::floor(e + 0.5)) * density * step;
    }
    return mean;
}

TEST(PlcLossModel, IidLosesTheGivenFraction) {
    for (double p : {0.05, 0.1, 0.3}) {
        const Counts c = Draw(PlcLossIid, p, 3, 1, 11);
        // The tolerance is 2 % of p. With a million frames, this is several standard deviations of
        // the binomial count.
        EXPECT_NEAR(static_cast<double>(c.lost) / kFrames, p, 0.02 * p) << p;
    }
    EXPECT_EQ(Draw(PlcLossIid, 0.0, 3, 1, 12).lost, 0);
    EXPECT_EQ(Draw(PlcLossIid, 1.0, 3, 1, 13).lost, kFrames);
}

TEST(PlcLossModel, BurstStartsLengthsAndLostFractionFollowTheModel) {
    struct Case {
        double p, mu, sigma;
    };
    for (const Case& k : {Case{0.1, 3, 1}, Case{0.05, 5, 2}, Case{0.2, 1.2, 0.8}}) {
        SCOPED_TRACE(k.mu);
        const Counts c = Draw(PlcLossBurst, k.p, k.mu, k.sigma, 17);
        const double m = ExpectedBurstLength(k.mu, k.sigma);
        if (k.mu == 3) {
            EXPECT_NEAR(m, 3.006, 0.001);
        }
        // Starts per frame outside a burst estimate p, the chance that a frame not already in a
        // burst begins a loss.
        EXPECT_NEAR(static_cast<double>(c.starts) / c.outside, k.p, 0.02 * k.p);
        double total = 0;
        for (int64_t l : c.lengths) total += l;
        EXPECT_NEAR(total / c.lengths.size(), m, 0.02 * m);
        // Renewal ratio for mu = 3: p = 0.1 and m = 3.006 give 0.3006 / (0.9 + 0.3006) = 0.2504.
        const double fraction = k.p * m / (1 - k.p + k.p * m);
        if (k.mu == 3) {
            EXPECT_NEAR(fraction, 0.2504, 0.0001);
        }
        EXPECT_NEAR(static_cast<double>(c.lost) / kFrames, fraction, 0.02 * fraction);
    }
}

TEST(PlcLossModel, WithoutSpreadEveryBurstHasTheRoundedMeanLength) {
    for (double mu : {3.0, 2.5, 1.49, 0.2, 7.0}) {
        PlcLossModel m(PlcLossBurst, 0.3, mu, 0.0, 5);
        // With zero spread, each burst has round(mu) frames, at least 1. For example, 2.5 gives 3,
        // 1.49 gives 1 and 0.2 gives 1.
        const int64_t expected = std::max<int64_t>(1, static_cast<int64_t>(std::floor(mu + 0.5)));
        int64_t run = 0, bursts = 0;
        for (int64_t k = 0; k < 20000; ++k) {
            const PlcFrameFate f = m.Next(1000000);
            // A run is checked only when it ends, meaning the next frame is not LostInBurst. A run
            // still open when the loop stops goes unchecked.
            if (f != PlcFrameFate::LostInBurst && run > 0) {
                ASSERT_EQ(run, expected) << mu;
                ++bursts;
                run = 0;
            }
            if (f != PlcFrameFate::Received) ++run;
        }
        EXPECT_GT(bursts, 100);
    }
}

TEST(PlcLossModel, AHugeBurstEndsWithTheSignal) {
    for (double mu : {1e12, 1e300}) {
        // Probability 1 and an enormous mu: the burst is cut to the frames left. Next(5) starts
        // it, the five calls with 4 down to 0 frames left continue it, and the following call
        // starts a fresh burst.
        PlcLossModel m(PlcLossBurst, 1.0, mu, 1.0, 9);
        EXPECT_EQ(m.Next(5), PlcFrameFate::Lost);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(m.Next(4 - k), PlcFrameFate::LostInBurst);
        // The burst is over: a new one starts with the next frame.
        EXPECT_EQ(m.Next(0), PlcFrameFate::Lost);
    }
}

TEST(PlcLossModel, TheSeedDecidesTheLosses) {
    // Sixty-four draws at p = 0.5 make a coincidental match between two seeds negligible.
    auto pattern = [](uint32_t seed) {
        PlcLossModel m(PlcLossIid, 0.5, 3, 1, seed);
        std::vector<PlcFrameFate> v;
        for (int k = 0; k < 64; ++k) v.push_back(m.Next(100));
        return v;
    };
    EXPECT_EQ(pattern(1), pattern(1));
    EXPECT_NE(pattern(1), pattern(2));
}

}  // namespace
