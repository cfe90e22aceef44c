// G.728 LD-CELP speech coder at 16 kbit/s, in double precision: 5-sample
// vectors, a backward-adaptive 50th-order synthesis filter, a 10th-order
// log-gain predictor, a perceptual weighting filter in the encoder and an
// adaptive postfilter in the decoder that can be switched off.
//
// Samples are 16-bit linear at 8 kHz, full scale ±32768. One codeword per
// vector: the gain index (sign in its top bit) in bits 0-2, the shape index
// in bits 3-9.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace g728 {

constexpr int kVectorSize = 5;

struct CoderState;
struct EncoderState;
struct PostfilterState;

class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    // Codes one vector of five samples.
    uint16_t EncodeVector(const int16_t samples[kVectorSize]);

private:
    std::unique_ptr<EncoderState> s_;
};

class Decoder {
public:
    explicit Decoder(bool postfilter);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    // Decodes one codeword (only its low 10 bits count) into five samples.
    void DecodeVector(uint16_t codeword, int16_t samples[kVectorSize]);

private:
    std::unique_ptr<CoderState> s_;
    std::unique_ptr<PostfilterState> pf_;
};

// Codes `count` samples: ceil(count / 5) codewords, the last vector
// completed with zeros.
std::vector<uint16_t> Encode(const int16_t* in, int64_t count);
// Decodes `n` codewords into 5 n samples.
std::vector<int16_t> Decode(const uint16_t* codewords, int64_t n, bool postfilter);

}  // namespace g728
