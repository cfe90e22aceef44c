// Developer tool: trains a Mix-Max speech model from a WAV file of clean
// speech (made mono, 16 bits, at its own rate) and writes the model file.
//   wavelore_mixmax_train SPEECH.wav MODEL.mmx [FRAME MIXTURES ITERATIONS WINDOW]
// The defaults are the dialog's Reset values: 256 samples, 20 mixtures,
// 5 iterations, window 4 (Rectangular).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/framework/Progress.h"
#include "core/modules/enhancement/mixmax/MixmaxTrain.h"
#include "core/signal/Wav.h"

namespace {

class PrintProgress : public ProgressSink {
public:
    void SetPercent(int percent) override {
        if (percent == m_last) return;
        m_last = percent;
        std::fprintf(stderr, "\r%3d %%", percent);
        if (percent == 100) std::fprintf(stderr, "\n");
    }

private:
    int m_last = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: %s SPEECH.wav MODEL.mmx [FRAME MIXTURES ITERATIONS WINDOW]\n", argv[0]);
        return 2;
    }
    int frame = 256, mixtures = 20, iterations = 5, window = MixmaxRectangular;
    if (argc == 7) {
        frame = std::atoi(argv[3]);
        mixtures = std::atoi(argv[4]);
        iterations = std::atoi(argv[5]);
        window = std::atoi(argv[6]);
    }
    Wav wav;
    if (!wav.LoadFile(argv[1], WavKindSource) || !wav.ConvertTo(1, 0x8000, 0)) {
        std::fprintf(stderr, "cannot read %s as a mono 16-bit signal\n", argv[1]);
        return 1;
    }
    PrintProgress progress;
    std::string error;
    if (!MixmaxTrainModel(mixtures, frame, wav.Samples16(), wav.SampleCount(), iterations, argv[2], window,
                          &progress, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %lld samples at %u Hz, frame %d, %d mixtures, %d iterations, window %d\n", argv[2],
                static_cast<long long>(wav.SampleCount()), wav.m_sampleRate, frame, mixtures, iterations, window);
    return 0;
}
