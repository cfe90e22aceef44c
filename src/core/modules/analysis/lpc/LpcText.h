// Texts of the LPC module's coefficient window, written the same in every
// locale.
#pragma once

#include <string>

// value with `decimals` digits after the point, with a leading '+' for
// non-negative values when plusSign is set (printf's "%+.5f" or "%.2f").
std::string LpcFixed(double value, int decimals, bool plusSign);

// Appends the coefficient table of one frame to text: a head of two lines,
// then ten rows "a_k<TAB>-c_k<TAB>lar_k<TAB>lsf_k" with five decimals and a
// sign, each ending with a line feed. qlpc holds c (the quantised
// polynomial), printed negated so that it reads like the predictor a.
void FormatCoefficientTable(const float* lpc, const float* qlpc, const float* lar, const float* lsf,
                            std::string& text);
