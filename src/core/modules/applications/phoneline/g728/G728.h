// G.728 LD-CELP speech coder at 16 kbit/s, in double precision: 5-sample
// vectors, a backward-adaptive 50th-order synthesis filter, a 10th-order
// log-gain predictor, a perceptual weighting filter in the encoder and an
// adaptive postfilter in the decoder that can be switched off.
//
// Samples are 16-bit linear at 8 kHz, full scale ±32768. One codeword per
// vector: the gain index (sign in its top bit) in bits 0-2, the shape index
// in bits 3-9.
//
// Where this code comes from: it is written to reproduce, routine by
// routine and sum by sum, the floating-point G.728 coder of the ITU-T
// Software Tool Library (G.191): AT&T's "ANSI C Floating-Point G.728 16
// Kpbs with Packet Loss Concealment (PLC)" of 12/10/07, folder
// src/g728/g728float of the public repository
// openitu/STL at commit 139db49783b5096abf40d4f271d74fda9d591d20, built in
// double precision. G728.cpp and G728Postfilter.cpp name the routines
// each part follows. Our own: the object structure and state, the
// newest-first history buffers and the whole-signal calls. The reference's
// frame-erasure concealment is not implemented.
//
// The reference's notice, from its source files and the STL's LICENSE.md
// for G.728; by its own words it applies to the software "and all of its
// derivations", this code as well as the tables:
//   (c) Copyright 1990-2007 AT&T Intellectual Property.
//   All rights reserved.
//
//   NOTICE:
//   This software source code ("Software"), and all of its derivations,
//   is subject to the "ITU-T General Public License". It can be viewed
//   in the distribution disk, or in the ITU-T Recommendation G.191 on
//   "SOFTWARE TOOLS FOR SPEECH AND AUDIO CODING STANDARDS".
//
//   The availability of this "Software" does not provide any license by
//   implication, estoppel, or otherwise under any patent rights owned or
//   controlled by AT&T Inc. or others covering any use of the Software
//   herein.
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
