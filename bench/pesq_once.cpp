// A PESQ run as a program of its own, for the cold-start benchmark: loads
// the reference and the degraded file named on the command line, scores
// them once, prints the score and exits (status 1 when they cannot be scored).
#include <cstdio>

#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s reference.wav degraded.wav\n", argv[0]);
        return 2;
    }
    Wav ref, deg;
    if (!ref.LoadFile(argv[1], WavKindSource) || !deg.LoadFile(argv[2], WavKindSource)) return 1;
    const std::string score = ComputePesqText(&ref, &deg);
    if (score == "Error") return 1;
    std::printf("%s\n", score.c_str());
    return 0;
}
