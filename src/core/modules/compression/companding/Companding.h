// The Companding module: a signal passed through a G.711 A-law or µ-law
// encoder and decoder (8-bit logarithmic codes and back), with its difference
// from the source and three quality measures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Wav;

enum CompandLaw { CompandALaw = 0, CompandMuLaw = 1 };

// Encodes and decodes count 16-bit samples in place with the given law (any
// value other than CompandALaw is µ-law).
void CompandSamples(int16_t* samples, int64_t count, int law);

struct CompandOutputs {
    std::unique_ptr<Wav> result;      // name + " (CMPND) A-Law" or " (CMPND) µ-Law"
    std::unique_ptr<Wav> difference;  // source minus result; may be null
    std::string report;
};

// Companding of a copy of source. An 8-bit copy is widened to 16 bits for
// the coding and narrowed again before the measures. False, with error set,
// when memory runs out.
bool RunCompanding(const Wav& source, int law, CompandOutputs& out, std::string& error);
