/*
 * Run pulls 80-sample frames from the input, optionally passes each through G.711 and back, and
 * asks a decision callback whether the frame is lost. A received frame goes into the concealer's
 * history; a lost one is rebuilt by the concealer. Either way WriteFrame stores the frame at
 * m_position in three streams. After the last frame a zero frame flushes the concealer's delay,
 * and Finish copies the streams out without their first kDelay samples. The random overload draws
 * its decisions from PlcLossModel; the other reads them from a mask.
 */
#include "core/modules/applications/plc/PlcChannel.h"

#include <algorithm>
#include <cmath>

#include "core/modules/compression/adpcm/G711.h"

namespace {

constexpr int kFrame = PlcConcealer::kFrame;
constexpr int kDelay = PlcConcealer::kMaxOverlap;

// One run of the channel: frames in, coded, lost or received, concealed,
// and written to three streams that lag the input by the concealer's delay.
class PlcChannel {
public:
    // The streams hold n/80 + 2 whole frames, room for every frame plus the release frame. For n =
    // 170 that is 3 frames plus release, 320 samples, which is the same figure PlcMarkerBound
    // gives.
    PlcChannel(int64_t n, const int16_t* input, const PlcSettings& settings, bool coded, int64_t markerBound)
        : m_n(n),
          m_input(input),
          m_law(settings.law),
          m_coded(coded),
          m_concealer(settings.mode, markerBound),
          m_received(static_cast<size_t>(n / kFrame + 2) * kFrame, 0),
          m_concealed(m_received.size(), 0),
          m_loss(m_received.size(), 0) {}

    // Frames of the run: a short last frame counts, but a signal of whole
    // frames sends no empty one after them.
    int64_t FrameCount() const { return (m_n + kFrame - 1) / kFrame; }

    // The next 80 input samples into the work frame, zero-padded at the end.
    void NextFrame() {
        const int64_t from = m_frameIndex * kFrame;
        // Only the last frame can be short: for n = 170 the third frame has from = 160 and count =
        // 10, so 70 zeros follow.
        const int64_t count = std::min<int64_t>(kFrame, m_n - from);
        std::copy(m_input + from, m_input + from + count, m_frame);
        std::fill(m_frame + count, m_frame + kFrame, int16_t{0});
        ++m_frameIndex;
    }

    // G.711 there and back: what a received frame holds after decoding.
    void CodeFrame() {
        // Uncoded runs hand the linear samples straight to the concealer.
        if (!m_coded) return;
        int16_t code[kFrame];
        if (m_law == PlcLawA) {
            G711ALawEncode(kFrame, m_frame, code);
            G711ALawDecode(kFrame, code, m_frame);
        } else {
            G711MuLawEncode(kFrame, m_frame, code);
            G711MuLawDecode(kFrame, code, m_frame);
        }
    }

    void Receive(const PlcMarkerBuffers* markers) {
        // History is fed only from received frames, including the zero release frame.
        m_concealer.AddToHistory(m_frame, markers ? markers->endOla : nullptr, m_position);
        WriteFrame(true);
        m_previousReceived = true;
    }

    void Lose(const PlcMarkerBuffers* markers) {
        PlcConcealMarkers m;
        if (markers)
            m = {markers->firstOla, markers->secondPeriod, markers->thirdPeriod, markers->firstOffset,
                 markers->secondOffset};
        // m_frame is written afterwards as the repaired output, and the returned value is used
        // below as a pitch period.
        const int pitch = m_concealer.ConcealFrame(m_frame, m, m_position);
        // One pitch period before the first frame of a loss.
        const int64_t pitchStart = m_position - pitch;
        // The marker is set only on the first frame of a loss run, where the previous frame was
        // received. It is also set only when the index lies strictly inside the buffer.
        if (m_previousReceived && markers && markers->pitchStart && pitchStart > 0 && pitchStart < markers->bound)
            markers->pitchStart[pitchStart] = 1;
        WriteFrame(false);
        m_previousReceived = false;
    }

    // A zero frame that releases the delayed samples.
    void Release(const PlcMarkerBuffers* markers) {
        std::fill(m_frame, m_frame + kFrame, int16_t{0});
        Receive(markers);
    }

    // The streams without their delay, n samples each.
    void Finish(int16_t* received, int16_t* concealed, int16_t* loss) const {
        // Skipping kDelay entries aligns every output with the input.
        std::copy(m_received.begin() + kDelay, m_received.begin() + kDelay + m_n, received);
        std::copy(m_concealed.begin() + kDelay, m_concealed.begin() + kDelay + m_n, concealed);
        std::copy(m_loss.begin() + kDelay, m_loss.begin() + kDelay + m_n, loss);
    }

private:
    void WriteFrame(bool received) {
        const auto at = static_cast<size_t>(m_position);
        std::copy(m_frame, m_frame + kFrame, m_concealed.begin() + at);
        // Lost frames leave the received stream at its initial zeros and mark all 80 loss samples
        // instead.
        if (received) std::copy(m_frame, m_frame + kFrame, m_received.begin() + at);
        else std::fill(m_loss.begin() + at, m_loss.begin() + at + kFrame, int16_t{1});
        m_position += kFrame;
    }

    int64_t m_n;
    const int16_t* m_input;
    int m_law;
    bool m_coded;
    PlcConcealer m_concealer;
    std::vector<int16_t> m_received, m_concealed, m_loss;
    int16_t m_frame[kFrame] = {};
    int64_t m_frameIndex = 0;
    int64_t m_position = 0;
    bool m_previousReceived = false;
};

template <typename Decide>
int64_t Run(int64_t n, const int16_t* input, const PlcSettings& settings, bool coded, int16_t* received,
            int16_t* concealed, int16_t* loss, const PlcMarkerBuffers* markers, Decide&& lost) {
    // A negative length runs as an empty signal, so only the release frame is written.
    if (n < 0) n = 0;
    PlcChannel channel(n, input, settings, coded, markers ? markers->bound : 0);
    const int64_t frames = channel.FrameCount();
    int64_t lostFrames = 0;
    for (int64_t k = 0; k < frames; ++k) {
        channel.NextFrame();
        channel.CodeFrame();
        // The callback gets the frame index and the number of frames that follow it.
        if (lost(k, frames - k - 1)) {
            ++lostFrames;
            channel.Lose(markers);
        } else {
            channel.Receive(markers);
        }
    }
    channel.Release(markers);
    channel.Finish(received, concealed, loss);
    return lostFrames;
}

}  // namespace

PlcLossModel::PlcLossModel(int model, double probability, double mu, double sigma, uint32_t seed)
    : m_engine(seed), m_model(model), m_probability(probability), m_mu(mu), m_sigma(sigma) {}

// Each mt19937 output is a 32-bit value, and scaling it by 2^-32 maps it into [0, 1).
double PlcLossModel::Uniform() { return static_cast<double>(m_engine()) * 0x1p-32; }

PlcFrameFate PlcLossModel::Next(int64_t framesAfter) {
    // Frames after the first in a burst take no random draw, which keeps the engine's sequence
    // tied to burst starts.
    if (m_model == PlcLossBurst && m_burstLeft > 0) {
        --m_burstLeft;
        return PlcFrameFate::LostInBurst;
    }
    // A uniform draw below 1 - P means the frame is received, so a loss starts with probability P.
    if (Uniform() < 1.0 - m_probability) return PlcFrameFate::Received;
    if (m_model != PlcLossBurst) return PlcFrameFate::Lost;

    // Polar Box-Muller: x sqrt(-2 ln s / s) is a standard normal draw.
    double x, s;
    do {
        x = 2.0 * Uniform() - 1.0;
        const double y = 2.0 * Uniform() - 1.0;
        s = x * x + y * y;
    } while (s >= 1.0 || s == 0.0);
    const double e = m_mu + m_sigma * x * std::sqrt(-2.0 * std::log(s) / s);
    // e frames rounded to the nearest, at least one; never past the end.
    if (e < 1.5) {
        m_burstLeft = 0;
    } else {
        // For e = 3.2, trunc(3.7) - 1 gives 2 further frames, a burst of 3. With framesAfter = 1
        // the burst is cut to 1 further frame.
        const double further = std::trunc(e + 0.5) - 1.0;
        m_burstLeft = further < static_cast<double>(framesAfter) ? static_cast<int64_t>(further) : framesAfter;
    }
    return PlcFrameFate::Lost;
}

// Rounds n down to whole frames and adds two: n = 170 gives 320.
int64_t PlcMarkerBound(int64_t n) { return n / kFrame * kFrame + 2 * kFrame; }

int64_t RunPacketLossConcealment(int64_t n, const int16_t* input, const PlcSettings& settings,
                                 int16_t* received, int16_t* concealed, int16_t* loss,
                                 const PlcMarkerBuffers* markers) {
    PlcLossModel model(settings.model, settings.probability, settings.mu, settings.sigma, settings.seed);
    return Run(n, input, settings, true, received, concealed, loss, markers, [&](int64_t, int64_t after) {
        // Frames lost within a burst count as lost here as well.
        return model.Next(after) != PlcFrameFate::Received;
    });
}

int64_t RunPacketLossConcealment(int64_t n, const int16_t* input, const PlcSettings& settings,
                                 const std::vector<uint8_t>& lossMask, bool coded, int16_t* received,
                                 int16_t* concealed, int16_t* loss, const PlcMarkerBuffers* markers) {
    return Run(n, input, settings, coded, received, concealed, loss, markers, [&](int64_t k, int64_t) {
        // Indices past the mask's end count as received.
        return k < static_cast<int64_t>(lossMask.size()) && lossMask[static_cast<size_t>(k)] != 0;
    });
}
