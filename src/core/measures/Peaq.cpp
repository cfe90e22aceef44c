/*
 * Runs the PEAQ measurement over a reference and a test signal of the same format. Both are
 * brought to 48000 Hz, aligned by an offset that skips the start of one of them, and fed to the
 * analyzer chunk by chunk as channel-split floats. Progress follows the test signal's position,
 * and a std::bad_alloc anywhere in the run yields false.
 */
#include "core/measures/Peaq.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "core/framework/Progress.h"
#include "core/measures/peaq/Analyzer.h"
#include "core/measures/peaq/EarModel.h"
#include "core/signal/Wav.h"

namespace {

constexpr int64_t kChunkFrames = 32768;
constexpr int kModelRate = 48000;
constexpr uint32_t kMinRate = 44100;

// Channel-split, zero-padded copy of frames [from, from + count) of a signal,
// full scale 1.0; positions from `count` up to the chunk's end hold zeros.
void ReadChunk(const Wav& wav, int64_t from, int64_t count, std::vector<std::vector<float>>* channels) {
    const int n = wav.m_channels;
    // Any width other than 16 is scaled as 8 bits; Measure admits only these two.
    const float scale = wav.m_bitsPerSample == 16 ? 1.0f / 32768.0f : 1.0f / 128.0f;
    for (int c = 0; c < n; ++c) {
        std::vector<float>& out = (*channels)[c];
        // Zeroing first pads the last, short chunk beyond count.
        std::fill(out.begin(), out.end(), 0.0f);
        // Samples are interleaved, so frame f of channel c sits at index f * n + c.
        for (int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(wav.SampleAt((from + i) * n + c)) * scale;
    }
}

// The signal itself at the model's rate, or a resampled copy in `holder`.
const Wav* AtModelRate(const Wav* wav, std::unique_ptr<Wav>* holder) {
    if (wav->m_sampleRate == kModelRate) return wav;
    auto copy = std::make_unique<Wav>();
    if (!copy->CreateFrom(wav, false, wav->GetKind()) || !copy->Resample(kModelRate)) return nullptr;
    *holder = std::move(copy);
    return holder->get();
}

// The measurement proper, on signals of the same format.
bool Measure(const Wav* reference, const Wav* test, double listeningLevelDb, int offsetSamples,
             ProgressSink* progress, PeaqResult* result) {
    if (reference->m_sampleRate < kMinRate || reference->m_channels < 1 || reference->m_channels > 2) return false;
    if (reference->m_bitsPerSample != 8 && reference->m_bitsPerSample != 16) return false;
    if (reference->m_frames < 1 || !std::isfinite(listeningLevelDb)) return false;

    // The offset counts frames at the signals' own rate.
    int64_t offset = offsetSamples;
    // E.g. an offset of 441 frames at 44100 Hz becomes llround(441 * 48000 / 44100) = 480 model
    // frames.
    if (reference->m_sampleRate != kModelRate)
        offset = std::llround(static_cast<double>(offset) * kModelRate / reference->m_sampleRate);
    std::unique_ptr<Wav> refHolder, testHolder;
    const Wav* ref = AtModelRate(reference, &refHolder);
    // The test copy is made only when the reference one succeeded.
    const Wav* tst = ref ? AtModelRate(test, &testHolder) : nullptr;
    if (!ref || !tst) return false;

    const int64_t frames = ref->m_frames;
    // A negative offset skips the start of the reference, a positive one the start of the test.
    const int64_t refSkip = offset < 0 ? -offset : 0;
    const int64_t testSkip = offset > 0 ? offset : 0;
    if (refSkip >= frames || testSkip >= frames) return false;
    const int64_t refLeft = frames - refSkip, testLeft = frames - testSkip;
    // Blocks run while both signals have data; the last one is zero-padded.
    const int64_t total = (std::min(refLeft, testLeft) + peaq::kStepSize - 1) / peaq::kStepSize * peaq::kStepSize;

    const int channels = ref->m_channels;
    std::vector<std::vector<float>> refChunk(channels, std::vector<float>(kChunkFrames));
    std::vector<std::vector<float>> testChunk(channels, std::vector<float>(kChunkFrames));
    peaq::Analyzer analyzer(channels, listeningLevelDb);
    ReportProgress(progress, 0);
    for (int64_t done = 0; done < total; done += kChunkFrames) {
        const int64_t chunk = std::min(kChunkFrames, total - done);
        // The clamp gives 0 frames once a signal has run out, so its chunk is all zeros.
        ReadChunk(*ref, refSkip + done, std::clamp<int64_t>(refLeft - done, 0, chunk), &refChunk);
        ReadChunk(*tst, testSkip + done, std::clamp<int64_t>(testLeft - done, 0, chunk), &testChunk);
        // Two pointers suffice because Measure admits at most two channels.
        const float* refBlocks[2];
        const float* testBlocks[2];
        for (int c = 0; c < channels; ++c) {
            refBlocks[c] = refChunk[c].data();
            testBlocks[c] = testChunk[c].data();
        }
        analyzer.ProcessBlocks(refBlocks, testBlocks, static_cast<int>(chunk / peaq::kStepSize));
        for (int64_t b = 0; b < chunk; b += peaq::kStepSize) {
            // Progress counts test frames consumed, skipped ones included, over the reference
            // length, capped at the test data left.
            const int64_t consumed = testSkip + std::min(done + b + peaq::kStepSize, testLeft);
            ReportProgress(progress, static_cast<int>(consumed * 100 / frames));
        }
    }
    if (!analyzer.Finish(result)) return false;
    ReportProgress(progress, 100);
    return true;
}

}  // namespace

bool RunPeaq(const Wav* reference, const Wav* test, double listeningLevelDb, int offsetSamples,
             ProgressSink* progress, PeaqResult* result) {
    // A null result or signals of different formats are refused before any copy is made.
    if (!result || !IsSameWavFormat(reference, test)) return false;
    try {
        return Measure(reference, test, listeningLevelDb, offsetSamples, progress, result);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
