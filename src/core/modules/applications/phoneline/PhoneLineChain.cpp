/*
 * Runs the phone line emulation on a mono 16-bit Wav. RunPhoneLine checks the settings, copies the
 * input as a reference, scales loud signals down and moves to 16 kHz. It then applies the send set
 * and send filters, narrow-band noise and the band-pass, goes to 8 kHz for group delay, codec and
 * echo, and returns to 16 kHz for the receive filter, wide-band noise and receive set filter. Each
 * filter also runs on its own unit impulse so its transfer function can be graphed. The 16 kHz
 * result is trimmed to the reference length, rated against it, given graphs and returned with an
 * optional copy at the source rate.
 */
#include "core/modules/applications/phoneline/PhoneLineChain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "core/measures/QualityMeasures.h"
#include "core/modules/applications/phoneline/FilterFiles.h"
#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/applications/phoneline/PhoneLineFilters.h"
#include "core/signal/Wav.h"
#include "core/signal/WavRecords.h"

namespace phoneline {

namespace {

// Also returned for an input that is not mono 16-bit.
constexpr const char* kAllocFailed = "Could not allocate memory for the new signal";
// One impulse or spectrum block; 1024 samples give 513 spectrum points.
constexpr int kImpulseLength = 1024;
constexpr int kSpectrumPoints = kImpulseLength / 2 + 1;
constexpr int kLevelLimit = 7250;

// Two decimals: 15 becomes "15.00".
std::string Fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Replaces the samples of a mono 16-bit signal.
bool SetSamples(Wav& w, const std::vector<int16_t>& s, uint32_t rate) {
    // Built in a separate buffer first, so w changes only after the allocation succeeds.
    SampleBuffer buffer;
    // Two bytes per 16-bit sample.
    if (!buffer.Allocate(SampleBufferBytes(s.size() * 2, 16))) return false;
    std::copy(s.begin(), s.end(), buffer.Shorts());
    w.FreeTracks();
    w.m_samples.Swap(buffer);
    w.m_frames = static_cast<int64_t>(s.size());
    w.m_sampleRate = rate;
    w.m_offset = 0;
    return true;
}

std::unique_ptr<Wav> CopyOf(const Wav& w) {
    auto copy = std::make_unique<Wav>();
    // nullptr on failure; every caller turns that into kAllocFailed.
    if (!copy->CreateFrom(&w, false, WavKindDerived, 0, 0)) return nullptr;
    return copy;
}

using Impulse = std::vector<double>;

Impulse UnitImpulse() {
    Impulse h(kImpulseLength, 0.0);
    h[0] = 1.0;
    return h;
}

// A user filter on a signal and its impulse buffer; false with the box text.
bool UserFilter(const std::string& num, const std::string& den, Wav& w, Impulse& h, std::string& error) {
    // Two empty paths give ok with order -1, leaving the signal and impulse as they are.
    const FilterFileResult r = ReadFilterFiles(num, den);
    if (!r.ok) {
        error = r.error;
        return false;
    }
    if (r.taps.order >= 0) {
        ApplyIir(w.Samples16(), w.m_frames, r.taps.b.data(), r.taps.a.data(), r.taps.order);
        ApplyIir(h.data(), kImpulseLength, r.taps.b.data(), r.taps.a.data(), r.taps.order);
    }
    return true;
}

// The same taps go to the signal and to its impulse, so the graph shows the filter actually
// applied.
void FixedFilter(const float* taps, Wav& w, Impulse& h) {
    ApplyFir257(w.Samples16(), w.m_frames, taps);
    ApplyFir257(h.data(), kImpulseLength, taps);
}

std::array<int16_t, kSpectrumPoints> TransferDb(const Impulse& h) {
    std::array<int16_t, kSpectrumPoints> out{};
    SpectrumDb(h.data(), out.data(), false);
    return out;
}

// Sums in int and then clamps: 30000 + 10000 gives 32767 rather than wrapping.
int16_t AddSaturated(int a, int b) { return static_cast<int16_t>(std::clamp(a + b, -32768, 32767)); }

}  // namespace

// A peak of 14500 gives 14500 / 7250 = 2.0, so samples are halved; a peak at or below 7250 gives
// 1.0 and no scaling.
double LevelScaleFor(int peak) { return peak > kLevelLimit ? static_cast<double>(peak) / kLevelLimit : 1.0; }

std::string PhoneLineReportHead(const PhoneLineSettings& s) {
    std::string r = "Phone Line Emulation module has been applied :\r\n\r\nParameters:\r\n";
    r += std::string("Sets \t\t: ") + (s.setsMode == 1 ? "User defined\r\n" : "None\r\n");
    r += "BP & LR \t\t: ";
    switch (s.filterMode) {
    case FilterModeIrs: r += "IRS\r\n"; break;
    case FilterModeModifiedIrs: r += "Modified IRS\r\n"; break;
    case FilterModeUser: r += "User defined\r\n"; break;
    default: r += "None\r\n"; break;
    }
    r += "Nc \t\t: " + Fixed2(s.ncDbov) + " dBov\r\n";
    r += "Nfor \t\t: " + Fixed2(s.nforDbov) + " dBov\r\n";
    // With MNRU, its Q takes the place of the codec line; an index outside the list prints an
    // empty name.
    if (s.codec == kCodecMnru) {
        r += "MNRU \t\t: " + Fixed2(s.mnruQ) + " dB\r\n";
    } else {
        const auto& catalog = CodecCatalog();
        const std::string text =
            s.codec >= 0 && s.codec < static_cast<int>(catalog.size()) ? catalog[static_cast<size_t>(s.codec)]->Text() : "";
        r += "Codec \t\t: " + text + "\r\n";
    }
    r += "Echo Tr delay \t: " + Fixed2(s.delayMs) + " ms\r\n";
    r += "Echo WEPL \t: " + Fixed2(s.weplDb) + " dB\r\n";
    return r;
}

// Returns the first problem found, or an empty string. page is set to the settings page that holds
// the problem (0 sets, 1 filters, 3 codec, 4 echo) and stays -1 when all is well; the order of the
// checks decides which one is reported.
std::string CheckPhoneLineSettings(const PhoneLineSettings& s, int& page) {
    page = -1;
    if (s.filterMode == FilterModeUser && s.slrNum.empty() && s.slrDen.empty() && s.rlrNum.empty() &&
        s.rlrDen.empty() && s.bpNum.empty() && s.bpDen.empty()) {
        page = 1;
        return "Could not do user-defined filters when none of the filters is specified.";
    }
    if (s.setsMode == 1 && s.slrSetNum.empty() && s.slrSetDen.empty() && s.rlrSetNum.empty() &&
        s.rlrSetDen.empty()) {
        page = 0;
        return "Could not do user-defined sets filters when none of the filters is specified.";
    }
    const auto& catalog = CodecCatalog();
    if (s.codec >= 0 && s.codec < static_cast<int>(catalog.size()) && !catalog[static_cast<size_t>(s.codec)]->Available()) {
        page = 3;
        const auto& c = *catalog[static_cast<size_t>(s.codec)];
        return "The codec \"" + c.Text() + "\" is not available: " + c.UnavailableReason() + ".";
    }
    // Written as !(x >= 0) so that a NaN delay fails too.
    if (!(s.delayMs >= 0)) {
        page = 4;
        return "The echo delay must not be negative.";
    }
    return {};
}

bool RunPhoneLine(const Wav& input, const PhoneLineSettings& s, PhoneLineOutputs& out, std::string& error,
                  const PhoneLineProgress& progress) {
    // Outputs are reset first, so a failed run leaves nothing behind.
    out = PhoneLineOutputs{};
    auto stage = [&](const std::string& text, int percent) {
        if (progress) progress(text, percent);
    };
    auto fail = [&](const std::string& text) {
        error = text;
        return false;
    };
    int page = -1;
    if (const std::string check = CheckPhoneLineSettings(s, page); !check.empty()) return fail(check);
    if (input.m_channels != 1 || input.m_bitsPerSample != 16) return fail(kAllocFailed);
    // Without a seed, the generator starts from twice the current time; a given seed repeats the
    // noise.
    std::mt19937_64 rng(s.seed ? *s.seed : static_cast<uint64_t>(2 * std::time(nullptr)));

    stage("Creating Signal:", 10);
    auto ref = CopyOf(input);
    if (!ref) return fail(kAllocFailed);
    const uint32_t sourceRate = ref->m_sampleRate;
    stage("Creating Signal:", 50);
    ref->m_name += " (PHONE) ";
    std::string report = PhoneLineReportHead(s);

    // Level: loud inputs come down to a peak of 7250 before the loudness ratings.
    double scale = 1.0;
    // Only filter modes numbered below FilterModeUser are scaled; otherwise scale stays 1. Either
    // way scale is also passed to both noise stages.
    if (s.filterMode < FilterModeUser) {
        int peak = 0;
        for (int64_t i = 0; i < ref->m_frames; ++i) peak = std::max(peak, std::abs(int(ref->Samples16()[i])));
        scale = LevelScaleFor(peak);
        if (scale > 1.0) {
            int16_t* x = ref->Samples16();
            // trunc rounds toward zero: with scale 2.0, 20000 becomes 10000 and -7 becomes -3.
            for (int64_t i = 0; i < ref->m_frames; ++i) x[i] = static_cast<int16_t>(std::trunc(x[i] / scale));
        }
    }
    if (sourceRate != 16000) {
        stage("Resampling to 16 KHz:", 10);
        if (!ref->Resample(16000)) return fail("Could not resample the signal to 16khz");
        stage("Creating Signal:", 50);
    }
    // The chain runs on send, so ref stays the scaled 16 kHz reference for the measures and the
    // source spectrum.
    auto send = CopyOf(*ref);
    if (!send) return fail(kAllocFailed);
    stage("Creating Signal:", 90);
    // A stage that is skipped leaves its impulse a unit impulse.
    Impulse sendH = UnitImpulse(), bpH = UnitImpulse(), receiveH = UnitImpulse(), sendSetH = UnitImpulse(),
            receiveSetH = UnitImpulse();
    stage("Creating Signal:", 100);

    if (s.setsMode == 1) {
        stage("Applying user defined SLR set filter:", 10);
        // UserFilter has already set error, so the failure returns directly.
        if (!UserFilter(s.slrSetNum, s.slrSetDen, *send, sendSetH, error)) return false;
        stage("Applying user defined SLR set filter:", 100);
    }
    stage("Applying SLR filter:", 10);
    switch (s.filterMode) {
    case FilterModeIrs: FixedFilter(kIrsSendFir, *send, sendH); break;
    case FilterModeModifiedIrs: FixedFilter(kModifiedIrsSendFir, *send, sendH); break;
    case FilterModeUser:
        if (!UserFilter(s.slrNum, s.slrDen, *send, sendH, error)) return false;
        break;
    default: break;
    }
    stage("Applying SLR filter:", 100);

    std::vector<int16_t> work;
    try {
        // The allocation is done inside try, so a failure becomes an error message rather than an
        // exception.
        work.resize(static_cast<size_t>(send->m_frames));
    } catch (const std::bad_alloc&) {
        return fail(kAllocFailed);
    }
    stage("Adding narrow band noise:", 10);
    AddGaussianNoise(send->Samples16(), work.data(), send->m_frames, s.ncDbov, scale, rng);
    std::copy(work.begin(), work.end(), send->Samples16());
    stage("Adding narrow band noise:", 100);

    if (s.filterMode != FilterModeUser) {
        stage("Applying Band-Pass filter (Attenuation):", 10);
        FixedFilter(kBandPassFir, *send, bpH);
        stage("Applying Band-Pass filter (Attenuation):", 100);
    } else {
        stage("Applying user defined BP filter:", 10);
        if (!UserFilter(s.bpNum, s.bpDen, *send, bpH, error)) return false;
        stage("Applying user defined BP filter:", 100);
    }

    stage("Resampling to 8 KHz:", 10);
    auto line = CopyOf(*send);
    if (!line) return fail(kAllocFailed);
    stage("Resampling to 8 KHz:", 50);
    // IRS mode halves the rate with ConvertRateBy2, which sets the result to 8000; the other modes
    // use the Wav's own resampler.
    if (s.filterMode == FilterModeIrs) {
        if (!SetSamples(*line, ConvertRateBy2(line->Samples16(), line->m_frames, false), 8000))
            return fail(kAllocFailed);
    } else if (!line->Resample(8000)) {
        return fail("Could not resample the signal to 8khz");
    }
    stage("Resampling to 8 KHz:", 100);

    if (s.filterMode != FilterModeUser) {
        stage("Applying Band-Pass filter (group delay):", 10);
        // kGroupDelayAllPass holds the numerator in its first five values and the denominator in
        // the next five, giving order 4.
        const double b[5] = {kGroupDelayAllPass[0], kGroupDelayAllPass[1], kGroupDelayAllPass[2],
                             kGroupDelayAllPass[3], kGroupDelayAllPass[4]};
        const double a[5] = {kGroupDelayAllPass[5], kGroupDelayAllPass[6], kGroupDelayAllPass[7],
                             kGroupDelayAllPass[8], kGroupDelayAllPass[9]};
        ApplyIir(line->Samples16(), line->m_frames, b, a, 4);
        stage("Applying Band-Pass filter (group delay):", 100);
    }

    stage("Applying Codec:", 10);
    // The probe sees the 8 kHz signal just before coding.
    if (s.codecInputProbe) s.codecInputProbe(line->Samples16(), line->m_frames);
    // The codec reads from the line buffer and writes into this separate copy, since RoundTrip
    // needs out distinct from in.
    std::vector<int16_t> coded(line->Samples16(), line->Samples16() + line->m_frames);
    stage("Applying Codec:", 20);
    CodecRun run;
    run.mnruQ = s.mnruQ;
    if (!ApplyCodec(line->Samples16(), coded.data(), line->m_frames, s.codec, run))
        return fail(run.error.empty() ? "The codec failed" : run.error);
    stage("Applying Codec:", 100);

    stage("Adding round trip echo:", 10);
    // Echo mixes the coded signal back into the line buffer. Its failure text matches the delay
    // check in CheckPhoneLineSettings.
    if (!AddEcho(coded.data(), line->Samples16(), line->m_frames, static_cast<int>(line->m_sampleRate), s.delayMs,
                 s.weplDb))
        return fail("The echo delay must not be negative.");
    stage("Adding round trip echo:", 100);

    stage("Resampling to 16 KHz:", 10);
    auto receive = CopyOf(*line);
    if (!receive) return fail(kAllocFailed);
    stage("Resampling to 16 KHz:", 50);
    if (s.filterMode == FilterModeIrs) {
        if (!SetSamples(*receive, ConvertRateBy2(receive->Samples16(), receive->m_frames, true), 16000))
            return fail(kAllocFailed);
    } else if (!receive->Resample(16000)) {
        return fail("Could not resample the signal to 16khz");
    }
    stage("Resampling to 16 KHz:", 100);

    stage("Applying RLR filter:", 10);
    switch (s.filterMode) {
    case FilterModeIrs: FixedFilter(kIrsReceiveFir, *receive, receiveH); break;
    case FilterModeModifiedIrs: FixedFilter(kModifiedIrsReceiveFir, *receive, receiveH); break;
    case FilterModeUser:
        if (!UserFilter(s.rlrNum, s.rlrDen, *receive, receiveH, error)) return false;
        break;
    default: break;
    }
    stage("Applying RLR filter:", 100);

    stage("Adding wide band noise:", 10);
    work.resize(static_cast<size_t>(receive->m_frames));
    AddGaussianNoise(receive->Samples16(), work.data(), receive->m_frames, s.nforDbov, scale, rng);
    std::copy(work.begin(), work.end(), receive->Samples16());
    stage("Adding wide band noise:", 100);

    if (s.setsMode == 1) {
        stage("Applying user defined RLR set filter:", 10);
        if (!UserFilter(s.rlrSetNum, s.rlrSetDen, *receive, receiveSetH, error)) return false;
        stage("Applying user defined RLR set filter:", 100);
    }

    stage("Resampling back to original sampling rate", 10);
    std::unique_ptr<Wav> atSource;
    // A source-rate copy is made only when the source rate is not 16 kHz; otherwise receive itself
    // is the result.
    if (sourceRate != 16000) {
        atSource = CopyOf(*receive);
        if (!atSource) return fail(kAllocFailed);
        stage("Resampling back to original sampling rate", 20);
        if (!atSource->Resample(static_cast<int>(sourceRate)))
            return fail("Could not resample the signal back to its original sample rate");
    }
    stage("Resampling back to original sampling rate", 50);
    {
        // The resamplers can change the length, so the 16 kHz result is cut or zero-padded to
        // ref's frame count, and the measures compare equal lengths.
        std::vector<int16_t> same(static_cast<size_t>(ref->m_frames), 0);
        std::copy_n(receive->Samples16(), std::min(receive->m_frames, ref->m_frames), same.begin());
        if (!SetSamples(*receive, same, 16000)) return fail(kAllocFailed);
    }
    stage("Resampling back to original sampling rate", 100);

    stage("Quality evaluation", 20);
    report += "\r\nResults:\r\n";
    report += "SNR\t\t: " + ComputeSnrText(ref.get(), receive.get()) + "\r\n";
    report += "LSD\t\t: " + ComputeLsdText(ref.get(), receive.get(), 180, 0) + "\r\n";
    report += "PESQMOS\t: " + ComputePesqText(ref.get(), receive.get()) + "\r\n";
    stage("Quality evaluation", 100);

    // Graphs on the 16 kHz result: transfer functions, filters, spectra.
    stage("Preparing segment windows", 0);
    const bool sets = s.setsMode == 1;
    int16_t **channel = nullptr, **without = nullptr, **slr = nullptr, **bp = nullptr, **rlr = nullptr,
            **slrSet = nullptr, **rlrSet = nullptr, **source = nullptr, **output = nullptr;
    Wav& r = *receive;
    // Graph 0 holds the channel curve (plus the channel without sets when sets are on), graph 1
    // the three filters plus the two set curves, and graph 2 the source and output spectra. The &&
    // chain stops at the first failure.
    const bool graphsOk =
        r.AllocSegments(SegmentSetTime, kImpulseLength, 0, 3, 1) &&
        r.AddSegmentGraph(SegmentSetTime, 0, kSpectrumPoints, sets ? 2 : 1, "Channel Transfer Function", "Hz", "dB",
                          false, -32768, 32767, 0, 8000, true, 1.0, 1.0, 1.0) &&
        r.AddSegmentCurve(SegmentSetTime, 0, "Channel", TrackStylePolyline, &channel) &&
        (!sets || r.AddSegmentCurve(SegmentSetTime, 0, "Channel without sets", TrackStylePolyline, &without)) &&
        r.AddSegmentGraph(SegmentSetTime, 1, kSpectrumPoints, sets ? 5 : 3, "Filters", "Hz", "dB", false, -32768,
                          32767, 0, 8000, true, 1.0, 1.0, 1.0) &&
        r.AddSegmentCurve(SegmentSetTime, 1, "Send Loudness Rating", TrackStylePolyline, &slr) &&
        r.AddSegmentCurve(SegmentSetTime, 1, "Band-Pass Filter", TrackStylePolyline, &bp) &&
        r.AddSegmentCurve(SegmentSetTime, 1, "Receive Loudness Rating", TrackStylePolyline, &rlr) &&
        (!sets || (r.AddSegmentCurve(SegmentSetTime, 1, "Send Loudness Rating Set", TrackStylePolyline, &slrSet) &&
                   r.AddSegmentCurve(SegmentSetTime, 1, "Receive Loudness Rating Set", TrackStylePolyline, &rlrSet))) &&
        r.AddSegmentGraph(SegmentSetTime, 2, kSpectrumPoints, 2, "Spectrum", "Hz", "dB", true, -32768, 32767, 0, 8000,
                          true, 1.0, 1.0, 1.0) &&
        r.AddSegmentCurve(SegmentSetTime, 2, "Source", TrackStylePolyline, &source) &&
        r.AddSegmentCurve(SegmentSetTime, 2, "Output", TrackStylePolyline, &output);
    if (!graphsOk) return fail(kAllocFailed);
    stage("Preparing segment windows", 20);
    const int64_t segments = r.m_segmentCount[SegmentSetTime];
    std::vector<double> block(kImpulseLength);
    for (int64_t g = 0; g < segments; ++g) {
        for (const auto& [wav, curve] : {std::pair<const Wav*, int16_t**>{ref.get(), source},
                                         std::pair<const Wav*, int16_t**>{receive.get(), output}}) {
            std::fill(block.begin(), block.end(), 0.0);
            const int64_t start = g * kImpulseLength;
            // A partial last block is zero-padded: with 3000 frames, block 2 starts at 2048 and
            // copies 952 samples.
            const int64_t n = std::min<int64_t>(kImpulseLength, wav->m_frames - start);
            for (int64_t i = 0; i < n; ++i) block[static_cast<size_t>(i)] = wav->Samples16()[start + i];
            SpectrumDb(block.data(), curve[g], true);
        }
    }
    stage("Preparing segment windows", 60);
    const auto sendDb = TransferDb(sendH), bpDb = TransferDb(bpH), receiveDb = TransferDb(receiveH);
    const auto sendSetDb = TransferDb(sendSetH), receiveSetDb = TransferDb(receiveSetH);
    for (int64_t g = 0; g < segments; ++g) {
        for (int k = 0; k < kSpectrumPoints; ++k) {
            slr[g][k] = sendDb[k];
            bp[g][k] = bpDb[k];
            rlr[g][k] = receiveDb[k];
            // The channel response in dB is the send, band-pass and receive responses added, with
            // each addition saturated to int16.
            int16_t sum = AddSaturated(AddSaturated(sendDb[k], bpDb[k]), receiveDb[k]);
            if (sets) {
                slrSet[g][k] = sendSetDb[k];
                rlrSet[g][k] = receiveSetDb[k];
                // With sets on, the curve without sets keeps the sum before the set filters are
                // added.
                without[g][k] = sum;
                sum = AddSaturated(AddSaturated(sum, sendSetDb[k]), receiveSetDb[k]);
            }
            channel[g][k] = sum;
        }
    }
    stage("Preparing segment windows", 100);

    // With a source-rate copy, that copy is named "Result" and the 16 kHz signal "Result at
    // 16khz"; both get the report.
    if (atSource) {
        atSource->m_name += "Result";
        atSource->m_info += report;
        receive->m_name += "Result at 16khz";
    } else {
        receive->m_name += "Result";
    }
    receive->m_info += report;
    out.at16k = std::move(receive);
    out.atSource = std::move(atSource);
    out.report = std::move(report);
    // The codec notes, such as VSELP warnings, go back to the caller.
    out.log = std::move(run.log);
    return true;
}

}  // namespace phoneline
