/*
 * Runs one ADPCM pass over a signal. RunAdpcm copies the source, widens an 8-bit copy to 16 bits
 * and builds a blank prediction-error signal of that format, then hands both to CodeG726 or
 * CodeIma. Those code and decode the copy in place while filling the error signal and its
 * adaptation tracks. Stereo signals are split into one buffer per channel, coded channel by
 * channel and interleaved back. Before each buffer allocation the shared gate is asked, so a test
 * can fail any one of them, and any failure ends the run with kAdpcmAllocFailed.
 */
#include "core/modules/compression/adpcm/Adpcm.h"

#include <climits>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/modules/compression/adpcm/G711.h"
#include "core/modules/compression/adpcm/G726.h"
#include "core/modules/compression/adpcm/ImaAdpcm.h"
#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

const char* const kAdpcmAllocFailed = "Could not allocate memory for the new signal";

namespace {

// The gate is a function-local static shared by every function here; an empty std::function means
// no gate is set.
AdpcmAllocationGate& Gate() {
    static AdpcmAllocationGate gate;
    return gate;
}

// True when no gate is set, else the gate's answer; false makes the caller fail as if memory ran
// out.
bool MayAllocate() { return !Gate() || Gate()(); }

template <typename T>
bool Allocate(std::vector<T>& v, size_t n) {
    if (!MayAllocate()) return false;
    try {
        // Assigning value-initialises, so every buffer starts at zero; a bad_alloc turns into
        // false, like a closed gate.
        v.assign(n, T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The coders count samples in int; a signal a RIFF file can hold fits.
bool FitsTheCoders(const Wav& w) { return w.SampleCount() <= INT_MAX; }

// Channel `channel` of an interleaved buffer of `channels` channels, to and from a buffer of its own.
void TakeChannel(const int16_t* interleaved, int channels, int frames, int channel, int16_t* out) {
    // The index is widened to 64 bits because i * channels can pass INT_MAX even when frames alone
    // fits in int.
    for (int i = 0; i < frames; ++i) out[i] = interleaved[static_cast<int64_t>(i) * channels + channel];
}

void PutChannel(int16_t* interleaved, int channels, int frames, int channel, const int16_t* in) {
    for (int i = 0; i < frames; ++i) interleaved[static_cast<int64_t>(i) * channels + channel] = in[i];
}

// Gives the prediction-error signal its track slots and one 16-bit buffer per
// label and channel (buffers[track][channel]); a signal without frames gets
// the slots only.
bool AddTracks(Wav& w, const std::vector<const char*>& labels, std::vector<int16_t*> (&buffers)[2]) {
    if (!MayAllocate() || !w.AllocTracks(static_cast<uint8_t>(labels.size()), "Prediction Error")) return false;
    // Both channel lists get one null slot per label, so a mono signal leaves buffers[1] all null
    // and a zero-frame signal leaves both lists null.
    for (auto& b : buffers) b.assign(labels.size(), nullptr);
    if (w.m_frames <= 0) return true;
    for (size_t t = 0; t < labels.size(); ++t) {
        if (!MayAllocate()) return false;
        const bool ok = w.m_channels == 2
                            ? w.AddTrack16Stereo(labels[t], TrackStyleSteps, &buffers[0][t], &buffers[1][t])
                            : w.AddTrack16(labels[t], TrackStyleSteps, &buffers[0][t]);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

AdpcmAllocationGate SetAdpcmAllocationGate(AdpcmAllocationGate gate) {
    // Installs the new gate and returns the old one, so a test can put it back.
    return std::exchange(Gate(), std::move(gate));
}

bool CodeG726(Wav& reconstructed, Wav& predictionError, int bits, bool muLaw) {
    // Both signals are read and written through Samples16 with one frame layout, so both must be
    // 16-bit and share a format.
    if (reconstructed.m_bitsPerSample != 16 || !IsSameWavFormat(&reconstructed, &predictionError) ||
        predictionError.m_bitsPerSample != 16 || !FitsTheCoders(reconstructed))
        return false;
    const int frames = static_cast<int>(reconstructed.m_frames);
    const int channels = reconstructed.m_channels;
    // Counts the values of all channels interleaved. For example, 1000 stereo frames give 2000
    // G.711 words, while codes holds only 1000, one channel at a time.
    const int total = frames * channels;
    const char law = muLaw ? G726MuLaw : G726ALaw;

    std::vector<int16_t> g711;
    if (!Allocate(g711, static_cast<size_t>(total))) return false;
    int16_t* samples = reconstructed.Samples16();
    // The whole interleaved signal is companded first; G.726 then codes the G.711 words, not the
    // linear samples.
    if (muLaw) G711MuLawEncode(total, samples, g711.data());
    else G711ALawEncode(total, samples, g711.data());

    std::vector<int16_t*> tracks[2];  // [channel][0: scale factor, 1: speed control]
    if (!AddTracks(predictionError, {"Scale Factor", "Speed Control"}, tracks)) return false;
    std::vector<int16_t> codes;
    if (!Allocate(codes, static_cast<size_t>(frames))) return false;
    // One state serves both channels and both directions; every encode and decode call here passes
    // reset true, so each starts from the reset state.
    G726State state;

    if (channels == 1) {
        G726Encode(g711.data(), codes.data(), frames, law, bits, true, state, predictionError.Samples16(),
                   tracks[0][0], tracks[0][1]);
        // Decoding writes over the G.711 words the codes were made from.
        G726Decode(codes.data(), g711.data(), frames, law, bits, true, state);
    } else {
        std::vector<int16_t> channel[2], difference;
        if (!Allocate(channel[0], frames) || !Allocate(channel[1], frames) || !Allocate(difference, frames))
            return false;
        for (int c = 0; c < 2; ++c) TakeChannel(g711.data(), 2, frames, c, channel[c].data());
        for (int c = 0; c < 2; ++c) {
            G726Encode(channel[c].data(), codes.data(), frames, law, bits, true, state, difference.data(),
                       tracks[c][0], tracks[c][1]);
            // The channel's error goes into its slots of the interleaved error signal before the
            // scratch buffer is reused for the other channel.
            PutChannel(predictionError.Samples16(), 2, frames, c, difference.data());
            // Decoding in place swaps the channel's G.711 words for the decoder's, which leaves
            // codes free for the next channel.
            G726Decode(codes.data(), channel[c].data(), frames, law, bits, true, state);
        }
        for (int c = 0; c < 2; ++c) PutChannel(g711.data(), 2, frames, c, channel[c].data());
    }

    // Expands the decoded words over the samples of reconstructed, which become the output.
    if (muLaw) G711MuLawDecode(total, g711.data(), samples);
    else G711ALawDecode(total, g711.data(), samples);
    return true;
}

bool CodeIma(Wav& reconstructed, Wav& predictionError) {
    if (reconstructed.m_bitsPerSample != 16 || !IsSameWavFormat(&reconstructed, &predictionError) ||
        predictionError.m_bitsPerSample != 16 || !FitsTheCoders(reconstructed))
        return false;
    const int frames = static_cast<int>(reconstructed.m_frames);
    const int channels = reconstructed.m_channels;

    std::vector<int16_t*> tracks[2];  // [channel][0: step size]
    if (!AddTracks(predictionError, {"Step Size"}, tracks)) return false;
    std::vector<uint8_t> codes;
    // Reserves frames / 2 + 1 bytes, so 5 frames get 3.
    if (!Allocate(codes, static_cast<size_t>(frames / 2 + 1))) return false;

    if (channels == 1) {
        ImaAdpcmState state;
        ImaAdpcmEncode(reconstructed.Samples16(), codes.data(), frames, state, tracks[0][0],
                       predictionError.Samples16());
        // The decoder starts from the same cleared state the encoder started from.
        state = ImaAdpcmState{};
        // Only frames / 2 is passed, which is 2 for 5 frames, so an odd last sample keeps the
        // source value already in the buffer.
        ImaAdpcmDecode(codes.data(), reconstructed.Samples16(), frames / 2, state);
        return true;
    }
    std::vector<int16_t> channel[2], error;
    if (!Allocate(channel[0], frames) || !Allocate(channel[1], frames) || !Allocate(error, frames)) return false;
    for (int c = 0; c < 2; ++c) TakeChannel(reconstructed.Samples16(), 2, frames, c, channel[c].data());
    for (int c = 0; c < 2; ++c) {
        ImaAdpcmState state;
        ImaAdpcmEncode(channel[c].data(), codes.data(), frames, state, tracks[c][0], error.data());
        PutChannel(predictionError.Samples16(), 2, frames, c, error.data());
        state = ImaAdpcmState{};
        ImaAdpcmDecode(codes.data(), channel[c].data(), frames / 2, state);
    }
    // Interleaves both decoded channels back over the source copy.
    for (int c = 0; c < 2; ++c) PutChannel(reconstructed.Samples16(), 2, frames, c, channel[c].data());
    return true;
}

bool RunAdpcm(const Wav& source, const AdpcmParams& params, AdpcmOutputs& out, std::string& error) {
    // Clearing out first means a failed run hands back no outputs, not even ones from an earlier
    // call.
    out = AdpcmOutputs{};
    auto fail = [&] {
        error = kAdpcmAllocFailed;
        return false;
    };

    auto reconstructed = std::make_unique<Wav>();
    if (!MayAllocate() || !reconstructed->CreateFrom(&source, false, WavKindDerived, 0, 0)) return fail();
    reconstructed->m_name += " (ADPCM)";
    // An 8-bit copy is coded as 16-bit samples; without the wider buffer
    // nothing is coded at all.
    const bool widened = reconstructed->m_bitsPerSample == 8;
    if (widened && (!MayAllocate() || !reconstructed->To16Bit())) return fail();
    auto predictionError = std::make_unique<Wav>();
    // Built from the widened copy, so it has the 16-bit format the coders check for.
    if (!MayAllocate() || !predictionError->CreateFrom(reconstructed.get(), true, WavKindDerived, 0, 0))
        return fail();

    std::string report = "ADPCM module has been applied :\r\n\r\nParameters:\r\n";
    if (params.method == AdpcmMethod::G726) {
        if (!CodeG726(*reconstructed, *predictionError, params.bits, params.muLaw)) return fail();
        // The method's words are appended only after coding has succeeded.
        reconstructed->m_name += " G.726, " + std::to_string(params.bits) + " bits per sample";
        predictionError->m_name += " G.726 Prediction Error, Scale Factor & Speed Control";
        report += "Encoder/Decoder\t: G.726\r\n";
        report += params.muLaw ? "Companding\t: µ-Law\r\n" : "Companding\t: A-Law\r\n";
        report += "Bits/sample\t: " + std::to_string(params.bits) + "\r\n";
    } else {
        if (!CodeIma(*reconstructed, *predictionError)) return fail();
        predictionError->m_name += " IMA Prediction Error & Step Size";
        reconstructed->m_name += " IMA, 4 bits per sample";
        report += "Encoder/Decoder\t: IMA\r\n";
    }
    // Narrowed back after coding, so the measures compare signals of the source's width.
    if (widened && (!MayAllocate() || !reconstructed->To8Bit())) return fail();

    report += "\r\nResults:\r\n";
    report += "SNR\t\t: " + ComputeSnrText(&source, reconstructed.get());
    report += "\r\nLSD\t\t: " + ComputeLsdText(&source, reconstructed.get(), 180, 0);
    report += "\r\nPESQMOS\t: " + ComputePesqText(&source, reconstructed.get());
    reconstructed->m_info += report;
    predictionError->m_info += report;

    // A null difference is not a failure; the run still succeeds and out.difference stays null.
    std::unique_ptr<Wav> difference(MakeDifferenceSignal(&source, reconstructed.get()));
    if (difference) {
        difference->m_name = "(DIFF) " + reconstructed->m_name;
        difference->m_info += "DIFF:\r\n\r\n" + report;
    }
    out.reconstructed = std::move(reconstructed);
    out.predictionError = std::move(predictionError);
    out.difference = std::move(difference);
    out.report = std::move(report);
    return true;
}
