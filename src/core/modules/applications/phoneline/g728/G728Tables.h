// The G.728 LD-CELP tables (floating-point values), generated into
// G728Tables.cpp by scripts/gen_g728_tables.py.
#pragma once

namespace g728 {

extern const double kShapeCodebook[128][5];   // shape codevectors, index = shape code
extern const double kGainCodebook[8];         // 0..3 positive levels, 4..7 the same negated
extern const double kWindowSynthesis[105];    // hybrid windows, newest sample first
extern const double kWindowLogGain[34];
extern const double kWindowWeighting[60];
extern const double kBweSynthesis[50];        // bandwidth expansion factors, lag 1 first
extern const double kBweLogGain[10];
extern const double kBweWeightingZero[10];
extern const double kBweWeightingPole[10];
extern const double kBwePostfilterZero[10];
extern const double kBwePostfilterPole[10];
extern const double kPitchLowpassB[4];        // decimation low-pass: b0..b3
extern const double kPitchLowpassA[3];        // a1..a3 (y[n] = sum b x - sum a y)

}  // namespace g728
