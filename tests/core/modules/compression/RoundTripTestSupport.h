// Shared by the AAC and MP3 round-trip tests: broadband test signals, the lag
// of the cross-correlation peak, and ffmpeg/ffprobe as an independent decoder
// of the streams we make.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace roundtrip_test {

// Low-passed noise (a leaky random walk) of `frames` frames: broadband enough
// for a sharp cross-correlation peak, quiet enough in the highs for a coder
// at a low bit rate. Channels differ.
inline std::vector<int16_t> Walk(int64_t frames, int channels, unsigned seed, double scale = 0.5) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(-1000.0, 1000.0);
    std::vector<int16_t> s(static_cast<size_t>(frames * channels));
    double w[2] = {0, 0};
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            w[c] = 0.995 * w[c] + step(rng);
            s[static_cast<size_t>(i * channels + c)] =
                static_cast<int16_t>(std::fmax(-30000.0, std::fmin(30000.0, w[c] * scale)));
        }
    return s;
}

// The lag in [-maxLag, maxLag] at which channel `channel` of y best matches x
// (y[i + lag] against x[i]), skipping `margin` frames at both ends.
inline int PeakLag(const std::vector<int16_t>& x, const std::vector<int16_t>& y, int channels, int channel,
                   int maxLag, int64_t margin) {
    const int64_t frames = static_cast<int64_t>(x.size()) / channels;
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (int64_t i = margin; i + margin < frames; ++i)
            sum += static_cast<double>(x[static_cast<size_t>(i * channels + channel)]) *
                   y[static_cast<size_t>((i + lag) * channels + channel)];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

inline std::string RunAndRead(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (pclose(p) != 0) out = "FAILED:" + out;
    }
    return out;
}

// ffprobe's "codec_name,sample_rate,channels" of the stream's first audio
// stream, or a text starting "FAILED:".
inline std::string Probe(const std::vector<uint8_t>& stream, const std::string& suffix) {
    testing_support::TempDir dir;
    const std::string file = dir.File("stream" + suffix);
    testing_support::WriteBytes(file, stream);
    return RunAndRead("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                      "-of csv=p=0 '" + file + "' 2>&1");
}

// ffmpeg's decoding of the stream as interleaved 16-bit samples; ok false when
// ffmpeg reports an error.
inline std::vector<int16_t> FfmpegDecode(const std::vector<uint8_t>& stream, const std::string& suffix, bool& ok) {
    testing_support::TempDir dir;
    const std::string in = dir.File("stream" + suffix), out = dir.File("pcm.raw");
    testing_support::WriteBytes(in, stream);
    const std::string log =
        RunAndRead("ffmpeg -nostdin -v error -i '" + in + "' -f s16le -acodec pcm_s16le -y '" + out + "' 2>&1");
    ok = log.empty();
    const std::vector<uint8_t> bytes = testing_support::ReadBytes(out);
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

}  // namespace roundtrip_test
