// The Phone Line Simulator's processing chain: send side at 16 kHz (send set,
// send loudness rating, channel noise, band-pass), line at 8 kHz (group-delay
// all-pass, codec, echo), receive side at 16 kHz (receive loudness rating,
// noise floor, receive set), and back to the source rate; with the report
// (SNR, LSD, PESQ) and the three graphs on the 16 kHz result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Wav;

namespace phoneline {

enum FilterMode { FilterModeNone = -1, FilterModeIrs = 0, FilterModeModifiedIrs = 1, FilterModeUser = 2 };

struct PhoneLineSettings {
    int filterMode = FilterModeModifiedIrs;
    int setsMode = 0;  // 1: user-defined sets filters
    std::string slrNum, slrDen, rlrNum, rlrDen, bpNum, bpDen;
    std::string slrSetNum, slrSetDen, rlrSetNum, rlrSetDen;
    double ncDbov = -76.15;
    double nforDbov = -70.15;
    int codec = 1;
    double mnruQ = 15.0;
    double delayMs = 0.0;
    double weplDb = 110.0;
    std::optional<uint64_t> seed;  // the noise generator's seed; from the clock when absent
    // Sees the 8 kHz line signal just before the codec codes it (for checks of
    // the line level); may be empty.
    std::function<void(const int16_t* samples, int64_t count)> codecInputProbe;
};

struct PhoneLineOutputs {
    std::unique_ptr<Wav> at16k;     // the receive side at 16 kHz, with the graphs
    std::unique_ptr<Wav> atSource;  // the result at the source rate; null when that is 16 kHz
    std::string report;
    std::vector<std::string> log;   // the codec's notes
};

// Stage text and percentage, as the progress window shows them.
using PhoneLineProgress = std::function<void(const std::string& stage, int percent)>;

// The checks made before anything runs: the message of the first that fails
// (empty when all pass) and the page to show with it (-1: stay).
std::string CheckPhoneLineSettings(const PhoneLineSettings& settings, int& page);

// One Apply on `input` (mono, 16 bits, any rate: the adjusted copy of the
// selected signal). False with `error` (the box text) and no outputs when a
// stage fails.
bool RunPhoneLine(const Wav& input, const PhoneLineSettings& settings, PhoneLineOutputs& out, std::string& error,
                  const PhoneLineProgress& progress = {});

// The factor that brings a loud input down to a peak of 7250 before the
// fixed filters: peak / 7250 above that, else 1.
double LevelScaleFor(int peak);

// The report's head (parameters) for these settings.
std::string PhoneLineReportHead(const PhoneLineSettings& settings);

}  // namespace phoneline
