// Linear-prediction helpers of the LPC module.
//
// Sign conventions pinned here (the same as the LPC-10e coder's):
// - The predictor a predicts x(n) as sum_{j=1..p} a_j x(n - j); the
//   prediction-error polynomial is A(z) = 1 - sum_j a_j z^-j, so the
//   polynomial coefficients are c_j = -a_j.
// - Reflection coefficients k: in the step-up recursion the order-m
//   predictor has a_m = k_m, and a_j <- a_j - k_m a_(m-j) for j < m.
// - Log-area ratio: L = ln((1 + k) / (1 - k)) for |k| < threshold; at and
//   above the threshold k is taken as +-threshold (0.9 in the module), so L
//   stays within +-ln(19) = +-2.944.
// - Line spectral pairs: the roots of P(z) = A(z) + z^-(p+1) A(1/z) and
//   Q(z) = A(z) - z^-(p+1) A(1/z) on the unit circle, as cos(omega), found by
//   a sign-change search on a grid of `intervals` steps of cos(omega) from 1
//   down to -1, each bracket refined by `bisections` halvings; the values
//   come out in the order found, that is with decreasing cosine (increasing
//   frequency), alternating between P and Q.
#pragma once

#include <cstdint>

namespace lpcmath {

// Levinson-Durbin on r[0..order]. Fills a[0..order-1] (a_1..a_p) and
// k[0..order-1]. r[0] <= 0 (a silent window) gives a = k = 0 and false.
bool LevinsonDurbin(const double* r, int order, double* a, double* k);

// Step-up: k -> a (single precision, in the coder's order of operations).
void StepUp(const float* k, float* a, int order);

// Step-down: a -> k. Where 1 - k_m^2 is 0 the recursion goes on with
// k_m = +-0.999 in the division, so nothing divides by zero.
void StepDown(const float* a, float* k, int order);
void StepDown(const double* a, double* k, int order);

// Polynomial coefficients c (A(z) = 1 + sum c_j z^-j) to reflection
// coefficients: the step-down of a = -c.
void PolynomialToReflection(const float* c, float* k, int order);

// Reflection coefficients to log-area ratios (see the convention above).
void ReflectionToLar(const float* k, float* lar, int order, float threshold);

// Line spectral pairs of A(z) = 1 + sum c_j z^-j (c = -a), order 10 or less.
// Returns the number of roots found; out gets them (cosine domain).
int PolynomialToLsp(const float* c, int order, float* out, int intervals, int bisections);

// Float to 16 bits, toward zero, saturating; NaN gives 0.
int16_t SaturateToInt16(double v);

}  // namespace lpcmath
