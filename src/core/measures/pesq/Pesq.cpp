// The PESQ engine's run: lay out and level both signals, filter them as the
// listener hears them, align them in time and apply the perceptual model.
#include "core/measures/pesq/Pesq.h"

#include <algorithm>
#include <new>

#include "core/measures/pesq/PesqInternal.h"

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

Prepared Prepare(const float* reference, size_t referenceCount, const float* degraded, size_t degradedCount,
                 int sampleRate) {
    Prepared p;
    p.c = Config::ForRate(sampleRate);
    const Config& c = p.c;
    p.ref = Lay(c, reference, referenceCount);
    p.deg = Lay(c, degraded, degradedCount);
    const long maxLength = std::max(p.ref.length, p.deg.length);
    p.levelled = LevelAndHear(c, p.ref, p.deg, maxLength);
    if (!p.levelled) return p;
    // The alignment works on copies without DC and with the low end
    // (below about 300 Hz) thinned out; the model on the signals as heard.
    p.refAlign = p.ref;
    p.degAlign = p.deg;
    RemoveDc(c, p.refAlign);
    RemoveDc(c, p.degAlign);
    ApplyAlignmentFilter(c, p.refAlign, p.degAlign);
    return p;
}

PesqScore ComputePesq(const float* reference, size_t referenceCount, const float* degraded, size_t degradedCount,
                      int sampleRate, PesqRecord* record) {
    PesqScore out;
    if (sampleRate != 8000 && sampleRate != 16000) {
        out.error = "PESQ works at 8000 or 16000 Hz only";
        return out;
    }
    const size_t quarter = static_cast<size_t>(sampleRate / 4);
    if (referenceCount < quarter || degradedCount < quarter) {
        out.error = "Reference or degraded signal shorter than a quarter of a second";
        return out;
    }
    try {
        const Prepared p = Prepare(reference, referenceCount, degraded, degradedCount, sampleRate);
        if (!p.levelled) {
            out.error = "A signal is silent in the speech band";
            return out;
        }
        Alignment a;
        if (!AlignSignals(p.c, p.refAlign, p.degAlign, a, record)) {
            out.error = "No speech found in the reference signal";
            return out;
        }
        const std::optional<double> raw = PerceptualScore(p.c, p.ref, p.deg, a, record);
        if (!raw) {
            out.error = "The reference signal is silent";
            return out;
        }
        out.raw = *raw;
        out.ok = true;
    } catch (const std::bad_alloc&) {
        out.error = "Out of memory";
    }
    return out;
}

}  // namespace pesq
