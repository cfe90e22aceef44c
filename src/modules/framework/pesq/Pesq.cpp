// The PESQ engine's run: lay out and level both signals, filter them as the
// listener hears them, align them in time and apply the perceptual model.
#include "modules/framework/pesq/Pesq.h"

#include <algorithm>
#include <new>

#include "modules/framework/pesq/PesqInternal.h"

namespace pesq {
namespace {

Padded Lay(const Config& c, const float* samples, size_t count) {
    Padded s;
    s.length = static_cast<long>(count) + 2 * c.Lead();
    s.x.assign(static_cast<size_t>(s.length + c.Padding()), 0.0);
    std::copy(samples, samples + count, s.x.begin() + c.Lead());
    return s;
}

}  // namespace

PesqScore ComputePesq(const float* reference, size_t referenceCount, const float* degraded, size_t degradedCount,
                      int sampleRate) {
    PesqScore out;
    if (sampleRate != 8000 && sampleRate != 16000) {
        out.error = "PESQ works at 8000 or 16000 Hz only";
        return out;
    }
    const Config c = Config::ForRate(sampleRate);
    const size_t quarter = static_cast<size_t>(sampleRate / 4);
    if (referenceCount < quarter || degradedCount < quarter) {
        out.error = "Reference or degraded signal shorter than a quarter of a second";
        return out;
    }
    try {
        Padded ref = Lay(c, reference, referenceCount);
        Padded deg = Lay(c, degraded, degradedCount);
        const long maxLength = std::max(ref.length, deg.length);
        AlignLevel(c, ref, maxLength);
        AlignLevel(c, deg, maxLength);
        ApplyListeningFilter(c, ref);
        ApplyListeningFilter(c, deg);

        // The alignment works on copies without DC; the model on the filtered signals.
        Padded refAlign = ref, degAlign = deg;
        RemoveDc(c, refAlign);
        RemoveDc(c, degAlign);
        Alignment a;
        if (!AlignSignals(c, refAlign, degAlign, a)) {
            out.error = "No speech found in the reference signal";
            return out;
        }
        out.raw = PerceptualScore(c, ref, deg, a);
        out.ok = true;
    } catch (const std::bad_alloc&) {
        out.error = "Out of memory";
    }
    return out;
}

}  // namespace pesq
