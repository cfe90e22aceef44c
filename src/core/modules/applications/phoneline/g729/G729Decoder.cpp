// The G.729 / Annex D decoder, following the ITU-T fixed-point C description
// of G.729 with Annex D, version 1.3 (ITU-T G.729 Software Package Release 2,
// November 2006) statement by statement:
//   Synthesise -> Decod_ld8kD (decld8kd.c) with its frame-erasure
//   concealment; DecodeLag -> Dec_lag3D (declag3d.c); DecodePulses8k,
//   DecodePulses6k -> Decod_ACELP, Decod_ACELP64 (de_acelp.c, deacelpd.c);
//   DecodeGains -> Dec_gain_8k, Dec_gain_6k (dec_g8k.c, dec_g6k.c);
//   UpdateDispersion, SynthesiseDispersed -> Update64, Syn_filt64
//   (filterd.c, the phase dispersion); DecodeParams -> the frame loop of
//   decoderd.c; PostFilter -> Post with calc_st_filt, calc_rc0_h, filt_mu
//   and scale_st; LongTermPostFilter -> pst_ltp and filt_plt; SearchDelay ->
//   search_del; LongInterpolation -> compute_ltp_l; SelectLag -> select_ltp
//   (pst.c).
//
// The description's notice (readme.txt of the package, "SOFTWARE AND
// INTELLECTUAL PROPERTY"), which goes with this code derived from it as with
// its tables:
//   This software package is provided as part of ITU-T Recommendation G.729D.
//
//           Original Copyright (c) 1995, AT&T, France Telecom, NTT,
//           Universite de Sherbrooke.
//           All rights reserved.
//           +
//           Copyright (c) 1998, Ericsson, NTT.
//           All rights reserved.
//
// The terms under which the authors give the C description, version 1.3,
// follow it there; README.md (Licence) quotes them whole.
#include "core/modules/applications/phoneline/g729/G729Decoder.h"

#include <algorithm>
#include <iterator>

#include "core/modules/applications/phoneline/g729/G729Tables.h"

namespace g729 {

namespace {

constexpr int16_t kLspStart[kOrder] = {30000, 26000, 21000, 15000, 8000, 0, -8000, -15000, -21000, -26000};

// Pitch lag of a subframe from its index: the first subframe's absolute
// code, or the second's code relative to the first lag t0.
void DecodeLag(int index, bool firstSubframe, Rate rate, int16_t& t0, int16_t& frac) {
    if (firstSubframe) {
        if (index < 197) {
            t0 = Add(Mult(static_cast<int16_t>(index + 2), 10923), 19);
            frac = static_cast<int16_t>(index - 3 * t0 + 58);
        } else {
            t0 = static_cast<int16_t>(index - 112);
            frac = 0;
        }
        return;
    }
    int16_t t0Min, t0Max;
    LagRange(t0, 5, 9, t0Min, t0Max);
    if (rate == Rate::k6400) {
        index &= 15;
        if (index <= 3) {
            t0 = static_cast<int16_t>(t0Min + index);
            frac = 0;
        } else if (index < 12) {
            static constexpr int16_t kFracOf[8] = {1, 2, 0, 1, 2, 0, 1, 2};
            frac = kFracOf[index - 4];
            t0 = static_cast<int16_t>(Mult(static_cast<int16_t>(index - frac), 10923) + t0Min + 2);
            if (frac == 2) {
                frac = -1;
                ++t0;
            }
        } else {
            t0 = static_cast<int16_t>(t0Min + index - 6);
            frac = 0;
        }
    } else {
        const int16_t i = Sub(Mult(static_cast<int16_t>(index + 2), 10923), 1);
        t0 = static_cast<int16_t>(i + t0Min);
        frac = static_cast<int16_t>(index - 2 - 3 * i);
    }
}

// Fixed codevector: four pulses of +-1 (Q13) at 8 kbit/s.
void DecodePulses8k(int sign, int index, int16_t* code) {
    int pos[4];
    pos[0] = (index & 7) * 5;
    index >>= 3;
    pos[1] = (index & 7) * 5 + 1;
    index >>= 3;
    pos[2] = (index & 7) * 5 + 2;
    index >>= 3;
    const int j = index & 1;
    index >>= 1;
    pos[3] = (index & 7) * 5 + 3 + j;
    std::fill(code, code + kSubframe, int16_t{0});
    for (int k = 0; k < 4; ++k) {
        code[pos[k]] = (sign & 1) ? 8191 : -8192;
        sign >>= 1;
    }
}

// Two pulses on Gray-coded tracks at 6.4 kbit/s (they may coincide and add).
void DecodePulses6k(int sign, int index, int16_t* code) {
    const int pos0 = kTrack0Low[kGrayDecode[index & 15]];
    index >>= 4;
    const int pos1 = kTrack1Low[kGrayDecode[index & 31]];
    std::fill(code, code + kSubframe, int16_t{0});
    for (int p : {pos0, pos1}) {
        code[p] = (sign & 1) ? Add(code[p], 8191) : Sub(code[p], 8192);
        sign >>= 1;
    }
}

// Pitch and code gains from the gain index (conjugate codebooks of either
// rate); on an erased frame the previous gains decay.
void DecodeGains(int index, const int16_t* code, bool erased, Rate rate, int16_t& gainPitch, int16_t& gainCode,
                 int16_t pastEnergyErr[4]) {
    if (erased) {
        gainPitch = Mult(gainPitch, 29491);
        if (gainPitch > 29491) gainPitch = 29491;
        gainCode = Mult(gainCode, 32111);
        PushErasedGainError(pastEnergyErr);
        return;
    }
    int16_t gainPred, gainPredExp;
    PredictCodeGain(pastEnergyErr, code, kSubframe, gainPred, gainPredExp);
    if (rate == Rate::k8000)
        GainsFromCodebook(kGainCb1[kGainImap1[index >> 4]], kGainCb2[kGainImap2[index & 15]], rate, gainPred,
                          gainPredExp, pastEnergyErr, gainPitch, gainCode);
    else
        GainsFromCodebook(kGainCb1Low[kGainImap1Low[index >> 3]], kGainCb2Low[kGainImap2Low[index & 7]], rate,
                          gainPred, gainPredExp, pastEnergyErr, gainPitch, gainCode);
}

}  // namespace

G729Decoder::G729Decoder() { Reset(); }

void G729Decoder::Reset() {
    std::fill(std::begin(excHistory_), std::end(excHistory_), int16_t{0});
    std::copy(kLspStart, kLspStart + kOrder, lastLsp_);
    std::fill(std::begin(synthMem_), std::end(synthMem_), int16_t{0});
    pitchSharp_ = kSharpMin;
    prevT0_ = 60;
    gainCode_ = gainPitch_ = 0;
    std::fill(std::begin(pastEnergyErr_), std::end(pastEnergyErr_), int16_t{-14336});
    lspMem_.Reset();
    std::copy(kLspResetFreq, kLspResetFreq + kOrder, prevLsp_);
    prevMaMode_ = 0;
    seed_ = kRandomSeed;
    std::fill(std::begin(gainMem_), std::end(gainMem_), int16_t{0});
    prevState_ = prevCbGain_ = onset_ = 0;
    std::fill(std::begin(synth_), std::end(synth_), int16_t{0});
    voicing_ = 60;
    std::fill(std::begin(numCoef_), std::end(numCoef_), int16_t{0});
    std::fill(std::begin(postSynthMem_), std::end(postSynthMem_), int16_t{0});
    std::fill(std::begin(resHistory_), std::end(resHistory_), int16_t{0});
    postGain_ = 16384;
    post_ = HighPassState{};
}

void G729Decoder::DecodeFrame(const int16_t* bitWords, Rate rate, int16_t out[kFrame]) {
    const int bits = BitCount(rate);
    const bool erased = std::find(bitWords, bitWords + bits, int16_t{0}) != bitWords + bits;
    int16_t prm[kMaxParams];
    SerialToParams(bitWords, rate, prm);
    const bool parityError = rate == Rate::k8000 && CheckPitchParity(prm[2], prm[3]) != 0;
    DecodeParams(prm, erased, parityError, rate, out);
}

void G729Decoder::DecodeParams(const int16_t* prm, bool erased, bool parityError, Rate rate, int16_t out[kFrame]) {
    int16_t az[2 * kOrderP1];
    int t0First = 0;
    Synthesise(prm, erased, parityError, rate, az, t0First);
    int voicing = 0;
    for (int i = 0; i < kFrame; i += kSubframe) {
        const int v = PostFilter(t0First, synth_ + kOrder + i, az + (i / kSubframe) * kOrderP1, out + i);
        if (v != 0) voicing = v;
    }
    voicing_ = voicing;
    std::copy(synth_ + kFrame, synth_ + kFrame + kOrder, synth_);
    // Output high-pass at 100 Hz, doubled.
    HighPass(post_, kPostHpB, kPostHpA, 2, 1, out, kFrame);
}

void G729Decoder::Synthesise(const int16_t* prm, bool erased, bool parityError, Rate rate, int16_t* az, int& t0First) {
    int16_t* exc = excHistory_ + kExcHistory;
    int16_t* synth = synth_ + kOrder;
    // A copy: an erased frame's fixed codebook indices are drawn at random.
    int16_t work[kMaxParams];
    std::copy(prm, prm + ParamCount(rate), work);

    // LSPs: on an erased frame the previous ones, with the predictor memory
    // brought along.
    int16_t lsf[kOrder], lspNew[kOrder];
    if (!erased) {
        const int mode = (work[0] >> 7) & 1;
        DecodeLsf(static_cast<int16_t>(work[0] & 127), static_cast<int16_t>((work[1] >> 5) & 31),
                  static_cast<int16_t>(work[1] & 31), mode, lspMem_, lsf);
        std::copy(lsf, lsf + kOrder, prevLsp_);
        prevMaMode_ = mode;
    } else {
        std::copy(prevLsp_, prevLsp_ + kOrder, lsf);
        int16_t buf[kOrder];
        RemoveLspPrediction(prevLsp_, buf, prevMaMode_, lspMem_);
        PushLspResidual(buf, lspMem_);
    }
    LsfToLspQ13(lsf, lspNew, kOrder);
    InterpolateLpcPair(lastLsp_, lspNew, az);
    std::copy(lspNew, lspNew + kOrder, lastLsp_);

    int16_t t0 = 0, frac = 0;
    int16_t code[kSubframe];
    int16_t* pw = work + 2;
    for (int sub = 0; sub < kFrame; sub += kSubframe) {
        const int16_t* a = az + (sub / kSubframe) * kOrderP1;
        const int index = *pw++;
        bool badLag = erased;
        if (sub == 0 && rate == Rate::k8000) {
            ++pw;  // the parity bit, already checked
            badLag = erased || parityError;
        }
        if (!badLag) {
            DecodeLag(index, sub == 0, rate, t0, frac);
            prevT0_ = t0;
        } else {
            t0 = prevT0_;
            frac = 0;
            prevT0_ = static_cast<int16_t>(std::min<int>(prevT0_ + 1, kPitchMax));
        }
        if (sub == 0) t0First = t0;
        PastExcitationAt(exc + sub, t0, frac, kSubframe);

        // Fixed codevector (random on an erased frame).
        if (erased) {
            if (rate == Rate::k6400) {
                pw[0] = static_cast<int16_t>(Random(seed_) & 0x01ff);
                pw[1] = static_cast<int16_t>(Random(seed_) & 0x0003);
            } else {
                pw[0] = static_cast<int16_t>(Random(seed_) & 0x1fff);
                pw[1] = static_cast<int16_t>(Random(seed_) & 0x000f);
            }
        }
        if (rate == Rate::k6400)
            DecodePulses6k(pw[1], pw[0], code);
        else
            DecodePulses8k(pw[1], pw[0], code);
        pw += 2;
        // Pitch sharpening of the codevector.
        const int16_t sharp2 = Shl(pitchSharp_, 1);
        for (int i = t0; i < kSubframe; ++i) code[i] = Add(code[i], Mult(code[i - t0], sharp2));

        DecodeGains(*pw++, code, erased, rate, gainPitch_, gainCode_, pastEnergyErr_);
        pitchSharp_ = std::clamp<int16_t>(gainPitch_, kSharpMin, kSharpMax);

        // Excitation: on an erased frame either the periodic or the random
        // part, by the previous frame's voicing.
        int16_t gp = gainPitch_, gc = gainCode_;
        if (erased) {
            if (voicing_ == 0)
                gp = 0;
            else
                gc = 0;
        }
        for (int i = 0; i < kSubframe; ++i) {
            int32_t t = LMult(exc[sub + i], gp);
            t = LMac(t, code[i], gc);
            exc[sub + i] = Round(LShl(t, 1));
        }
        if (rate == Rate::k8000) UpdateDispersion(gainPitch_, gainCode_);

        // Synthesis; on saturation the whole excitation memory is scaled down
        // by 4 and the subframe made again.
        const bool ov = AllPoleFilter(a, exc + sub, synth + sub, kSubframe, synthMem_, false);
        if (ov) {
            for (auto& e : excHistory_) e = Shr(e, 2);
        }
        if (rate == Rate::k6400)
            SynthesiseDispersed(a, exc + sub, synth + sub, code);
        else if (ov)
            AllPoleFilter(a, exc + sub, synth + sub, kSubframe, synthMem_, false);
        std::copy(synth + sub + kSubframe - kOrder, synth + sub + kSubframe, synthMem_);
    }
    std::copy(excHistory_ + kFrame, excHistory_ + kFrame + kExcHistory, excHistory_);
}

void G729Decoder::UpdateDispersion(int16_t gainPitch, int16_t gainCode) {
    std::copy_backward(gainMem_, gainMem_ + 5, gainMem_ + 6);
    gainMem_[0] = gainPitch;
    prevState_ = 2;
    prevCbGain_ = gainCode;
    onset_ = 0;
}

void G729Decoder::SynthesiseDispersed(const int16_t* a, const int16_t* exc, int16_t* y, int16_t* code) {
    const int16_t cbGain = gainCode_, ltpGain = gainPitch_;
    int16_t ltpPart[kSubframe], pulses[kSubframe], total[kSubframe];
    int positions[kSubframe];
    int count = 0;
    for (int i = 0; i < kSubframe; ++i) {
        ltpPart[i] = Sub(exc[i], Round(LShl(LMult(cbGain, code[i]), 1)));
        pulses[i] = code[i];
        code[i] = 0;
        if (pulses[i] != 0) positions[count++] = i;
    }
    int state = ltpGain < 14745 ? (ltpGain > 9830 ? 1 : 0) : 2;
    std::copy_backward(gainMem_, gainMem_ + 5, gainMem_ + 6);
    gainMem_[0] = ltpGain;
    if (Shr(cbGain, 1) > prevCbGain_) {
        onset_ = 2;
    } else if (--onset_ < 0) {
        onset_ = 0;
    }
    int low = 0;
    for (int16_t g : gainMem_) low += g < 9830 ? 1 : 0;
    if (low > 2 && onset_ == 0) state = 0;
    if (state > prevState_ + 1 && onset_ == 0) --state;
    if (onset_ != 0 && state < 2) ++state;
    prevState_ = static_cast<int16_t>(state);
    prevCbGain_ = cbGain;

    if (state < 2) {
        const int16_t* imp = state == 1 ? kPhaseDispMid : kPhaseDispLow;
        // Each pulse spreads by the dispersion filter, circularly.
        for (int n = 0; n < count; ++n) {
            const int pos = positions[n];
            for (int i = pos, j = 0; i < kSubframe; ++i, ++j) code[i] = Add(code[i], Mult(pulses[pos], imp[j]));
            for (int i = 0; i < pos; ++i) code[i] = Add(code[i], Mult(pulses[pos], imp[kSubframe - pos + i]));
        }
    } else {
        // Impulse 32767 at 0: each pulse keeps its place, scaled by Mult.
        for (int n = 0; n < count; ++n) {
            const int pos = positions[n];
            code[pos] = Add(code[pos], Mult(pulses[pos], 32767));
        }
    }
    for (int i = 0; i < kSubframe; ++i) total[i] = Add(ltpPart[i], Round(LShl(LMult(cbGain, code[i]), 1)));
    AllPoleFilter(a, total, y, kSubframe, synthMem_, false);
}

// ---- post-filter ---------------------------------------------------------------------

namespace {

constexpr int kImpulseLen = 20;
constexpr int kUpSample = 8;                 // fractional resolution of the long-term delay
constexpr int kShortTaps = 4, kLongTaps = 16;
constexpr int kSubP1 = kSubframe + 1;

struct LagCandidate {
    int16_t num = 0, den = 1, shNum = 0, shDen = 0;
    int delay = 0, phase = 0, offset = 0;
};

// Numerator and denominator (with their shifts) of the long-term gain for
// the long-filter interpolation of the given delay and phase; yUp gets the
// interpolated past.
void LongInterpolation(const int16_t* s, int delay, int phase, int16_t* yUp, LagCandidate& c) {
    const int16_t* h = kPstUpLong + (phase - 1) * kLongTaps;
    const int16_t* p2 = s + (kLongTaps / 2 - delay);
    for (int n = 0; n < kSubframe; ++n) {
        int32_t acc = 0;
        for (int i = 0; i < kLongTaps; ++i) acc = LMac(acc, h[i], *p2--);
        yUp[n] = Round(acc);
        p2 += kLongTaps + 1;
    }
    int32_t acc = 0;
    for (int n = 0; n < kSubframe; ++n) acc = LMac(acc, yUp[n], s[n]);
    if (acc < 0) {
        c.num = 0;
        c.shNum = 0;
    } else {
        const int16_t sh = std::max<int16_t>(0, Sub(16, NormL(acc)));
        c.num = ExtractL(LShr(acc, sh));
        c.shNum = sh;
    }
    acc = 0;
    for (int n = 0; n < kSubframe; ++n) acc = LMac(acc, yUp[n], yUp[n]);
    const int16_t sh = std::max<int16_t>(0, Sub(16, NormL(acc)));
    c.den = ExtractL(LShr(acc, sh));
    c.shDen = sh;
}

// 1 when candidate a is kept, 2 when b has the larger normalised gain.
int SelectLag(const LagCandidate& a, const LagCandidate& b) {
    if (b.den == 0) return 1;
    int16_t hi, lo;
    LExtract(LMult(a.num, a.num), hi, lo);
    int32_t t1 = Mpy32By16(hi, lo, b.den);
    LExtract(LMult(b.num, b.num), hi, lo);
    int32_t t2 = Mpy32By16(hi, lo, a.den);
    const int16_t e1 = Add(Shl(a.shNum, 1), b.shDen);
    const int16_t e2 = Add(Shl(b.shNum, 1), a.shDen);
    if (e2 > e1)
        t1 = LShr(t1, e2 - e1);
    else if (e1 > e2)
        t2 = LShr(t2, e1 - e2);
    return LSub(t2, t1) > 0 ? 2 : 1;
}

// Best delay around t0 in steps of 1/8 sample by the short interpolation
// filters. Returns false when no long-term filtering is worth doing.
bool SearchDelay(int t0, const int16_t* s, int16_t* yUp, LagCandidate& best) {
    int32_t acc = 0;
    for (int i = 0; i < kSubframe; ++i) acc = LMac(acc, s[i], s[i]);
    if (acc == 0) return false;
    int16_t shEner = Sub(16, NormL(acc));
    int16_t ener;
    if (shEner > 0) {
        ener = ExtractL(LShr(acc, shEner));
    } else {
        shEner = 0;
        ener = ExtractL(acc);
    }
    // Integer delay of t0 - 1 .. t0 + 1 with the largest correlation.
    int lambda = t0 - 1;
    int32_t numInt = -1;
    int iMax = 0;
    for (int i = 0; i < 3; ++i) {
        const int16_t* past = s - lambda - i;
        acc = 0;
        for (int n = 0; n < kSubframe; ++n) acc = LMac(acc, s[n], past[n]);
        if (acc < 0) acc = 0;
        if (LSub(acc, numInt) > 0) {
            numInt = acc;
            iMax = i;
        }
    }
    if (numInt == 0) return false;
    lambda += iMax;
    acc = 0;
    for (int i = 0; i < kSubframe; ++i) acc = LMac(acc, s[i - lambda], s[i - lambda]);
    if (acc == 0) return false;
    const int32_t denInt = acc;

    // Fractional delays lambda + 1 - phi/8 and lambda - phi/8: each phase's
    // 41 interpolated samples, and the energies of the first and last 40.
    int32_t den0[kUpSample - 1], den1[kUpSample - 1];
    int32_t denMax = denInt;
    const int16_t* h = kPstUpShort;
    const int16_t* past0 = s - (lambda - (kShortTaps / 2 - 1));
    int16_t* y = yUp;
    for (int phi = 1; phi < kUpSample; ++phi, y += kSubP1, h += kShortTaps) {
        const int16_t* past = past0;
        for (int n = 0; n <= kSubframe; ++n) {
            const int16_t* p1 = past++;
            acc = 0;
            for (int i = 0; i < kShortTaps; ++i) acc = LMac(acc, h[i], p1[-i]);
            y[n] = Round(acc);
        }
        acc = 0;
        for (int n = 1; n < kSubframe; ++n) acc = LMac(acc, y[n], y[n]);
        den0[phi - 1] = LMac(acc, y[0], y[0]);
        den1[phi - 1] = LMac(acc, y[kSubframe], y[kSubframe]);
        if (AbsS(y[0]) > AbsS(y[kSubframe])) {
            if (LSub(den0[phi - 1], denMax) > 0) denMax = den0[phi - 1];
        } else {
            if (LSub(den1[phi - 1], denMax) > 0) denMax = den1[phi - 1];
        }
    }
    if (denMax == 0) return false;
    const int16_t shDen = Sub(16, NormL(denMax));
    if (shDen <= 0) return false;
    const int16_t shNum = shDen >= shEner ? shDen : shEner;
    int16_t denBest = ExtractL(LShr(denInt, shDen));
    int16_t numBest = ExtractL(LShr(numInt, shNum));
    int16_t hiMax, loMax;
    LExtract(LMult(numBest, numBest), hiMax, loMax);
    int phiMax = 0, bestSide = 1;
    y = yUp;
    for (int phi = 1; phi < kUpSample; ++phi) {
        for (int side = 0; side < 2; ++side) {
            // side 0: samples 0..39 (delay lambda + 1 - phi/8); side 1:
            // samples 1..40 (delay lambda - phi/8).
            const int16_t* yy = y + side;
            acc = 0;
            for (int n = 0; n < kSubframe; ++n) acc = LMac(acc, s[n], yy[n]);
            acc = LShr(acc, shNum);
            const int16_t num = acc < 0 ? 0 : ExtractL(acc);
            int16_t hi, lo;
            LExtract(LMult(num, num), hi, lo);
            const int32_t t0v = Mpy32By16(hi, lo, denBest);
            const int16_t den = ExtractL(LShr(side == 0 ? den0[phi - 1] : den1[phi - 1], shDen));
            const int32_t t1v = Mpy32By16(hiMax, loMax, den);
            if (LSub(t0v, t1v) > 0) {
                numBest = num;
                hiMax = hi;
                loMax = lo;
                denBest = den;
                bestSide = side == 0 ? 0 : 1;
                phiMax = phi;
            }
        }
        y += kSubP1;
    }
    if (numBest == 0 || denBest <= 1) return false;
    // Worth it only when the normalised correlation is at least 1/2.
    int32_t t1 = LMult(denBest, ener);
    int32_t t0v = LComp(hiMax, loMax);
    int16_t e = Add(Sub(Sub(Shl(shNum, 1), shDen), shEner), 1);
    if (e < 0)
        t0v = LShr(t0v, Negate(e));
    else if (e > 0)
        t1 = LShr(t1, e);
    if (LSub(t0v, t1) < 0) return false;
    best.delay = lambda + 1 - bestSide;
    best.offset = bestSide;
    best.phase = phiMax;
    best.num = numBest;
    best.den = denBest;
    best.shDen = shDen;
    best.shNum = shNum;
    return true;
}

}  // namespace

int G729Decoder::LongTermPostFilter(int t0, const int16_t* res, int16_t* out) {
    // Scaled copy of the residual with its past, for the search.
    const int16_t* sig = res - kResHistory;
    int16_t all = 0;
    for (int i = 0; i < kResHistory + kSubframe; ++i) all = static_cast<int16_t>(all | AbsS(sig[i]));
    const int16_t shSig = Sub(3, NormS(all));
    int16_t scaled[kResHistory + kSubframe];
    for (int i = 0; i < kResHistory + kSubframe; ++i) scaled[i] = Shr(sig[i], shSig);
    const int16_t* s = scaled + kResHistory;

    int16_t yUp[(kUpSample - 1) * kSubP1];
    LagCandidate c;
    if (!SearchDelay(t0, s, yUp, c)) {
        std::copy(res, res + kSubframe, out);
        return 0;
    }
    const int delay = c.delay;
    const int16_t* ltp;
    int16_t* ltpMut = nullptr;
    if (c.phase == 0) {
        ltp = res - delay;
    } else {
        LagCandidate l;
        LongInterpolation(s, delay, c.phase, out, l);
        if (SelectLag(c, l) == 1) {
            ltpMut = yUp + ExtractL(LShr(LMult(static_cast<int16_t>(c.phase - 1), kSubP1), 1)) + c.offset;
        } else {
            c.num = l.num;
            c.den = l.den;
            c.shNum = l.shNum;
            c.shDen = l.shDen;
            ltpMut = out;
        }
        for (int i = 0; i < kSubframe; ++i) ltpMut[i] = Shl(ltpMut[i], shSig);
        ltp = ltpMut;
    }
    int16_t num = c.num, den = c.den;
    const int16_t d = Sub(c.shNum, c.shDen);
    if (d >= 0)
        den = Shr(den, d);
    else
        num = Shl(num, d);
    int16_t gain;
    if (num >= den) {
        gain = 21845;
    } else {
        num = Shr(num, 2);
        den = Shr(den, 1);
        gain = DivS(den, Add(den, num));
    }
    const int16_t gain1 = Add(Sub(32767, gain), 1);
    for (int n = 0; n < kSubframe; ++n) out[n] = Round(LMac(LMult(gain, res[n]), gain1, ltp[n]));
    return delay;
}

int G729Decoder::PostFilter(int t0, const int16_t* signal, const int16_t* az, int16_t* out) {
    constexpr int16_t kGammaPole = 22938, kGammaZero = 18022;
    int16_t denCoef[kOrderP1];
    ScaleByPowers(az, kGammaPole, kOrder, denCoef);
    ScaleByPowers(az, kGammaZero, kOrder, numCoef_);
    int16_t* res = resHistory_ + kResHistory;
    AllZeroFilter(numCoef_, signal, res, kSubframe);

    int16_t ltp[kSubP1];
    const int voiced = LongTermPostFilter(t0, res, ltp + 1);
    ltp[0] = postSynthMem_[kOrder - 1];

    // Impulse response of the short-term filter: its first reflection
    // coefficient for the tilt compensation, its gain for normalisation.
    int16_t h[kImpulseLen];
    int16_t zeros[kOrder] = {};
    AllPoleFilter(denCoef, numCoef_, h, kImpulseLen, zeros, false);
    int16_t firstParcor;
    {
        int32_t acc = 0;
        for (int i = 0; i < kImpulseLen; ++i) acc = LMac(acc, h[i], h[i]);
        const int16_t sh = NormL(acc);
        const int16_t acf0 = ExtractH(LShl(acc, sh));
        acc = 0;
        for (int i = 0; i < kImpulseLen - 1; ++i) acc = LMac(acc, h[i], h[i + 1]);
        const int16_t acf1 = ExtractH(LShl(acc, sh));
        if (acf0 < AbsS(acf1)) {
            firstParcor = 0;
        } else {
            firstParcor = DivS(AbsS(acf1), acf0);
            if (acf1 > 0) firstParcor = Negate(firstParcor);
        }
    }
    int32_t g = 0;
    for (int i = 0; i < kImpulseLen; ++i) g = LAdd(g, AbsS(h[i]));
    const int16_t g0 = ExtractH(LShl(g, 14));
    if (g0 > 1024) {
        const int16_t f = DivS(1024, g0);
        for (int i = 1; i <= kSubframe; ++i) ltp[i] = MultR(ltp[i], f);
    }
    AllPoleFilter(denCoef, ltp + 1, ltp + 1, kSubframe, postSynthMem_, true);

    // Tilt compensation 1 + mu z^-1.
    {
        int16_t mu, fact, tiltShift;
        int32_t tiltRound;
        if (firstParcor > 0) {
            mu = MultR(firstParcor, 6554);
            tiltShift = 15;
            fact = 0x4000;
            tiltRound = 0x4000;
        } else {
            mu = MultR(firstParcor, 29491);
            tiltShift = 12;
            fact = 0x0800;
            tiltRound = 0x0800;
        }
        const int16_t mu2 = Add(32767, Sub(1, AbsS(mu)));
        const int16_t ga = DivS(fact, mu2);
        mu = Shr(mu, 1);
        for (int n = 0; n < kSubframe; ++n) {
            int32_t t = LShl(ltp[n + 1], 15);
            t = LAdd(LMac(t, mu, ltp[n]), 0x4000);
            const int16_t v = ExtractL(LShr(t, 15));
            out[n] = Sat16(LShr(LAdd(LMult(v, ga), tiltRound), tiltShift));
        }
    }

    // Gain control towards the input's level.
    {
        int32_t acc = 0;
        for (int i = 0; i < kSubframe; ++i) acc = LAdd(acc, LAbs(signal[i]));
        int16_t g0v;
        bool done = false;
        if (acc == 0) {
            g0v = 0;
        } else {
            const int16_t inNorm = NormL(acc);
            const int16_t inLevel = ExtractH(LShl(acc, inNorm));
            acc = 0;
            for (int i = 0; i < kSubframe; ++i) acc = LAdd(acc, LAbs(out[i]));
            if (acc == 0) {
                postGain_ = 0;
                done = true;
                g0v = 0;
            } else {
                const int16_t outNorm = NormL(acc);
                const int16_t outLevel = ExtractH(LShl(acc, outNorm));
                int16_t sh = Sub(Add(inNorm, 1), outNorm);
                if (inLevel < outLevel) {
                    g0v = DivS(inLevel, outLevel);
                } else {
                    g0v = Add(Shr(DivS(Sub(inLevel, outLevel), outLevel), 1), 0x4000);
                    sh = Sub(sh, 1);
                }
                g0v = MultR(Shr(g0v, sh), static_cast<int16_t>(32768 - 32358));
            }
        }
        if (!done) {
            int16_t gain = postGain_;
            for (int i = 0; i < kSubframe; ++i) {
                gain = Add(MultR(32358, gain), g0v);
                out[i] = Round(LShl(LMult(gain, out[i]), 1));
            }
            postGain_ = gain;
        }
    }
    std::copy(resHistory_ + kSubframe, resHistory_ + kSubframe + kResHistory, resHistory_);
    return voiced;
}

}  // namespace g729
