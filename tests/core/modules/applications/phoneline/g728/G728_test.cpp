#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/applications/phoneline/g728/G728.h"
#include "core/modules/applications/phoneline/g728/G728Tables.h"
#include "support/TestSupport.h"

using namespace g728;

namespace {

// Little-endian 16-bit words of a file under ../shared/codec-vectors (g728/
// unless a folder is given).
std::vector<uint16_t> Words(const std::string& name, const std::string& folder = "g728/") {
    const std::vector<uint8_t> b = testing_support::ReadBytes(testing_support::SharedPath("codec-vectors/" + folder + name));
    std::vector<uint16_t> w(b.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return w;
}

std::vector<std::vector<double>> TableRows(const std::string& name) {
    std::ifstream f(testing_support::SharedPath("tables/g728/" + name));
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream is(line);
        is.imbue(std::locale::classic());
        std::vector<double> r;
        std::string tok;
        while (is >> tok) {
            try {
                r.push_back(std::stod(tok));
            } catch (...) {
            }
        }
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}

// Vectors (of `per` words) equal, the first that differs, and the largest
// sample difference.
struct Agreement {
    size_t equal = 0, total = 0, firstDifference = 0;
    int largestDifference = 0;
};

Agreement Compare(const std::vector<uint16_t>& ref, const std::vector<uint16_t>& got, size_t per, bool samples) {
    Agreement a;
    a.total = ref.size() / per;
    a.firstDifference = a.total;
    for (size_t v = 0; v < a.total && v * per + per <= got.size(); ++v) {
        bool same = true;
        for (size_t k = 0; k < per; ++k) {
            const size_t i = v * per + k;
            if (ref[i] != got[i]) same = false;
            if (samples)
                a.largestDifference = std::max(a.largestDifference, std::abs(int(int16_t(ref[i])) - int(int16_t(got[i]))));
        }
        if (same) ++a.equal;
        if (!same && a.firstDifference == a.total) a.firstDifference = v;
    }
    return a;
}

std::vector<uint16_t> AsWords(const std::vector<int16_t>& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(G728, TablesEqualTheSharedData) {
    SKIP_WITHOUT_SHARED("tables/g728");
    const auto shapes = TableRows("shape_codebook.txt");
    ASSERT_EQ(shapes.size(), 128u);
    for (int j = 0; j < 128; ++j)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(kShapeCodebook[j][k], shapes[j][4 - k]) << j << " " << k;  // stored last sample first
    struct Case {
        const char* file;
        const double* table;
        size_t count;
    } cases[] = {{"gain_codebook.txt", kGainCodebook, 8},          {"window_synthesis.txt", kWindowSynthesis, 105},
                 {"window_loggain.txt", kWindowLogGain, 34},       {"window_weighting.txt", kWindowWeighting, 60},
                 {"bwe_synthesis.txt", kBweSynthesis, 50},         {"bwe_loggain.txt", kBweLogGain, 10},
                 {"bwe_weighting_zero.txt", kBweWeightingZero, 10}, {"bwe_weighting_pole.txt", kBweWeightingPole, 10},
                 {"bwe_postfilter_zero.txt", kBwePostfilterZero, 10}, {"bwe_postfilter_pole.txt", kBwePostfilterPole, 10}};
    for (const Case& c : cases) {
        const auto rows = TableRows(c.file);
        ASSERT_EQ(rows.size(), c.count) << c.file;
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(c.table[i], rows[i][0]) << c.file << " " << i;
            if (std::string(c.file).rfind("gain", 0) != 0) {
                // Windows and expansion factors: the float is the integer scaled exactly.
                const double q = std::string(c.file).rfind("window", 0) == 0 ? 32768.0 : 16384.0;
                EXPECT_EQ(c.table[i] * q, rows[i][1]) << c.file << " " << i;
            }
        }
    }
    const auto lpf = TableRows("pitch_lpf.txt");
    ASSERT_GE(lpf.size(), 2u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kPitchLowpassB[i], lpf[0][i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kPitchLowpassA[i], lpf[1][i]);
}

// The Appendix I vectors, every one of them word for word: encoder inN ->
// incwN, decoder cwN -> outaN with the postfilter off and cw4 -> outb4 with
// it on. in5 switches the weighting filter on while the input is still
// starting up; outb4 runs every part of the postfilter (pitch search, long-
// term tap, short-term section, gain control).
TEST(G728, AppendixOneVectors) {
    SKIP_WITHOUT_SHARED("codec-vectors/g728");
    struct Case {
        char kind;  // 'e' encoder, 'd' decoder, 'p' decoder with postfilter
        int n;
    } cases[] = {
        {'e', 1}, {'e', 2}, {'e', 3}, {'e', 4}, {'e', 5}, {'e', 6}, {'d', 1},
        {'d', 2}, {'d', 3}, {'d', 4}, {'d', 5}, {'d', 6}, {'p', 4},
    };
    for (const Case& c : cases) {
        const std::string id = std::to_string(c.n);
        std::vector<uint16_t> ref, got;
        std::string what;
        size_t per = 1;
        if (c.kind == 'e') {
            const std::vector<uint16_t> in = Words("in" + id + ".bin");
            const std::vector<int16_t> samples(in.begin(), in.end());
            ref = Words("incw" + id + ".bin");
            got = Encode(samples.data(), static_cast<int64_t>(samples.size()));
            what = "in" + id + " -> incw" + id;
        } else {
            const std::vector<uint16_t> cw = Words("cw" + id + ".bin");
            const bool pf = c.kind == 'p';
            ref = Words((pf ? "outb" : "outa") + id + ".bin");
            got = AsWords(Decode(cw.data(), static_cast<int64_t>(cw.size()), pf));
            what = "cw" + id + (pf ? " -> outb" : " -> outa") + id;
            per = kVectorSize;
        }
        const Agreement a = Compare(ref, got, per, c.kind != 'e');
        std::printf("G.728 %s: %zu of %zu vectors equal, largest sample difference %d\n", what.c_str(), a.equal,
                    a.total, a.largestDifference);
        ASSERT_GT(ref.size(), 0u) << what;
        EXPECT_EQ(got.size(), ref.size()) << what;
        EXPECT_EQ(a.equal, a.total) << what << ": first difference at vector " << a.firstDifference;
    }
}

namespace {

// A voiced-speech-like test signal: a 140 Hz pulse train shaped by two
// resonances, with a slow level change.
std::vector<int16_t> VoicedSignal(int n, double peak) {
    std::vector<double> x(static_cast<size_t>(n));
    double y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (int i = 0; i < n; ++i) {
        const double pulse = (i % 57 == 0) ? 1.0 : 0.0;
        const double y = pulse + 1.6 * y1 - 0.85 * y2;  // ~ 700 Hz
        y2 = y1;
        y1 = y;
        const double z = y + 0.6 * z1 - 0.7 * z2;  // ~ 1700 Hz
        z2 = z1;
        z1 = z;
        x[static_cast<size_t>(i)] = z * (0.6 + 0.4 * std::sin(2 * M_PI * i / 4000.0));
    }
    double m = 0;
    for (double v : x) m = std::max(m, std::fabs(v));
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(x[static_cast<size_t>(i)] / m * peak));
    return s;
}

double LevelDb(const int16_t* s, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += double(s[i]) * s[i];
    return 10 * std::log10(e / n);
}

}  // namespace

// The round trip keeps the level of speech within 0.5 dB, postfilter on or off.
TEST(G728, RoundTripKeepsTheLevelOfSpeech) {
    SKIP_WITHOUT_SHARED("codec-vectors/inputs");
    for (const char* name : {"speech_f.pcm", "speech_m.pcm"}) {
        const std::vector<uint16_t> words = Words(name, "inputs/");
        ASSERT_GT(words.size(), 8000u) << name;
        const std::vector<int16_t> in(words.begin(), words.end());
        for (bool postfilter : {false, true}) {
            std::vector<int16_t> out(in.size());
            std::string error;
            ASSERT_TRUE(phoneline::G728RoundTrip(in.data(), out.data(), static_cast<int64_t>(in.size()), postfilter, error));
            const double d = LevelDb(out.data(), in.size()) - LevelDb(in.data(), in.size());
            std::printf("G.728 level change on %s, postfilter %s: %+.3f dB\n", name, postfilter ? "on" : "off", d);
            EXPECT_LT(std::fabs(d), 0.5) << name << " postfilter " << postfilter;
        }
    }
}

// A voiced signal comes back close in shape, and two runs give the same
// result: no state outlives a call.
TEST(G728, RoundTripFollowsTheWaveform) {
    const std::vector<int16_t> in = VoicedSignal(16000, 12000);
    std::vector<int16_t> out(in.size());
    std::string error;
    ASSERT_TRUE(phoneline::G728RoundTrip(in.data(), out.data(), static_cast<int64_t>(in.size()), false, error));
    double se = 0, ne = 0;
    for (size_t i = 800; i < in.size(); ++i) {
        se += double(in[i]) * in[i];
        ne += double(in[i] - out[i]) * (in[i] - out[i]);
    }
    EXPECT_GT(10 * std::log10(se / ne), 10.0);
    std::vector<int16_t> a(in.size()), b(in.size());
    phoneline::G728RoundTrip(in.data(), a.data(), static_cast<int64_t>(in.size()), true, error);
    phoneline::G728RoundTrip(in.data(), b.data(), static_cast<int64_t>(in.size()), true, error);
    EXPECT_EQ(a, b);
}

// 23 samples in, 23 out: four full vectors and a fifth completed with zeros,
// so the last three input samples are coded too.
TEST(G728, AdapterCodesTheTail) {
    std::vector<int16_t> in = VoicedSignal(23, 8000);
    std::vector<int16_t> out(23, 7);
    phoneline::CodecRun run;
    ASSERT_TRUE(phoneline::ApplyCodec(in.data(), out.data(), 23, phoneline::kCodecG728, run)) << run.error;
    std::vector<int16_t> padded = in;
    padded.resize(25, 0);
    const std::vector<uint16_t> cw = Encode(padded.data(), 25);
    ASSERT_EQ(cw.size(), 5u);
    EXPECT_EQ(Encode(in.data(), 23), cw);
    const std::vector<int16_t> full = Decode(cw.data(), 5, true);
    EXPECT_EQ(out, std::vector<int16_t>(full.begin(), full.begin() + 23));
    // Fewer than one vector and nothing at all.
    std::vector<int16_t> three(3, 0);
    EXPECT_TRUE(phoneline::ApplyCodec(in.data(), three.data(), 3, phoneline::kCodecG728, run));
    EXPECT_TRUE(Encode(in.data(), 0).empty());
    EXPECT_TRUE(Decode(nullptr, 0, true).empty());
}

// Silence stays quiet; full-scale input never wraps; any 16-bit word decodes.
TEST(G728, ExtremeInputs) {
    std::vector<int16_t> zeros(4000, 0);
    const auto cw = Encode(zeros.data(), 4000);
    for (int16_t s : Decode(cw.data(), static_cast<int64_t>(cw.size()), true)) EXPECT_LE(std::abs(s), 64);
    std::vector<int16_t> square(4000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 20) % 2 ? 32767 : -32768;
    const auto cw2 = Encode(square.data(), 4000);
    for (uint16_t c : cw2) EXPECT_LT(c, 1024);
    const auto out = Decode(cw2.data(), static_cast<int64_t>(cw2.size()), false);
    int positive = 0;
    for (size_t i = 400; i < out.size(); ++i) positive += (out[i] > 0) == (square[i] > 0);
    EXPECT_GT(positive, 3000);
    std::vector<uint16_t> words(2000);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 40503u);
    const auto noise = Decode(words.data(), 2000, true);
    EXPECT_EQ(noise.size(), 10000u);
}
