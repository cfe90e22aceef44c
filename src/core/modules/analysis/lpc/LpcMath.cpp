/*
 * Linear-prediction conversions: Levinson-Durbin turns an autocorrelation into predictor and
 * reflection coefficients; step-up and step-down convert between reflection and predictor
 * coefficients; reflection coefficients become log-area ratios; and a grid search with bisection
 * finds the line spectral pairs. The float StepDown converts to double and runs the double
 * StepDown. The scratch arrays hold 32 values, so order must not exceed 32.
 */
#include "core/modules/analysis/lpc/LpcMath.h"

#include <cmath>
#include <vector>

namespace lpcmath {

bool LevinsonDurbin(const double* r, int order, double* a, double* k)
{
    for (int i = 0; i < order; ++i) {
        a[i] = 0;
        k[i] = 0;
    }
    // The negated test also rejects NaN.
    if (!(r[0] > 0))
        return false;
    double err = r[0];
    double tmp[32];
    for (int m = 1; m <= order; ++m) {
        // Order 1 with r0 = 1, r1 = 0.5 gives k1 = a1 = 0.5 and leaves err = 0.75.
        double acc = r[m];
        for (int j = 1; j < m; ++j)
            acc -= a[j - 1] * r[m - j];
        // err reaches 0 once some |km| = 1; every later reflection coefficient is then 0.
        double km = err > 0 ? acc / err : 0.0;
        k[m - 1] = km;
        for (int j = 1; j < m; ++j)
            tmp[j - 1] = a[j - 1] - km * a[m - j - 1];
        for (int j = 1; j < m; ++j)
            a[j - 1] = tmp[j - 1];
        a[m - 1] = km;
        err *= (1.0 - km * km);
    }
    return true;
}

void StepUp(const float* k, float* a, int order)
{
    float temp[32];
    if (order <= 0)
        return;
    a[0] = k[0];
    for (int i = 2; i <= order; ++i) {
        for (int j = 1; j <= i - 1; ++j)
            temp[j - 1] = a[j - 1] - k[i - 1] * a[i - j - 1];
        for (int j = 1; j <= i - 1; ++j)
            a[j - 1] = temp[j - 1];
        a[i - 1] = k[i - 1];
    }
}

void StepDown(const double* a, double* k, int order)
{
    double cur[32], next[32];
    for (int i = 0; i < order; ++i)
        cur[i] = a[i];
    // Works down from the top order. It undoes step-up with a_j = (a'_j + k_m a'_(m-j)) / (1 -
    // k_m^2).
    for (int m = order; m >= 1; --m) {
        double km = cur[m - 1];
        k[m - 1] = km;
        double den = 1.0 - km * km;
        if (den == 0.0 || !std::isfinite(den)) {
            // Only the divisor uses the replacement value; k[m-1] keeps the original.
            km = km < 0 ? -0.999 : 0.999;
            den = 1.0 - km * km;
        }
        for (int i = 1; i <= m - 1; ++i)
            next[i - 1] = (cur[i - 1] + km * cur[m - i - 1]) / den;
        for (int i = 1; i <= m - 1; ++i)
            cur[i - 1] = next[i - 1];
    }
}

void StepDown(const float* a, float* k, int order)
{
    if (order <= 0)
        return;
    std::vector<double> ad(a, a + order), kd(static_cast<size_t>(order));
    StepDown(ad.data(), kd.data(), order);
    for (int i = 0; i < order; ++i)
        k[i] = static_cast<float>(kd[i]);
}

void PolynomialToReflection(const float* c, float* k, int order)
{
    if (order <= 0)
        return;
    std::vector<float> a(static_cast<size_t>(order));
    for (int i = 0; i < order; ++i)
        a[static_cast<size_t>(i)] = -c[i];
    StepDown(a.data(), k, order);
}

void ReflectionToLar(const float* k, float* lar, int order, float threshold)
{
    for (int i = 0; i < order; ++i) {
        double v = k[i];
        if (!std::isfinite(v))
            v = 0;
        // For example, k = 0.95 with threshold 0.9 gives ln(19) = 2.944. A non-finite k gives 0.
        if (v >= threshold)
            v = threshold;
        else if (v <= -threshold)
            v = -threshold;
        lar[i] = static_cast<float>(std::log((1.0 + v) / (1.0 - v)));
    }
}

namespace {

// Evaluates sum_{i=0..n} q[i] cos(i w) at x = cos(w) by the Chebyshev
// recursion (q[0] the constant term).
double ChebyshevSum(const double* q, int n, double x)
{
    double b1 = 0, b2 = 0;
    for (int i = n; i >= 1; --i) {
        // Clenshaw's backward recursion, so cos(i w) is never computed directly.
        double b0 = 2 * x * b1 - b2 + q[i];
        b2 = b1;
        b1 = b0;
    }
    return x * b1 - b2 + q[0];
}

}  // namespace

int PolynomialToLsp(const float* c, int order, float* out, int intervals, int bisections)
{
    // Odd, too small or too large orders, and a zero grid, return 0 roots.
    if (order < 2 || order > 20 || (order & 1) || intervals < 1)
        return 0;
    // P(z) = A(z) + z^-(p+1) A(1/z) has a root at z = -1, Q(z) one at z = 1;
    // dividing them out leaves two symmetric polynomials of degree p whose
    // halves are written as cosine sums.
    const int half = order / 2;
    double p[12] = {0}, q[12] = {0};
    p[0] = q[0] = 1;
    for (int i = 1; i <= half; ++i) {
        double ai = c[i - 1], bi = c[order - i];
        // These divide A(z) + z^-(p+1) A(1/z) by (1 + z^-1) and the difference by (1 - z^-1), term
        // by term.
        p[i] = ai + bi - p[i - 1];
        q[i] = ai - bi + q[i - 1];
    }
    // Cosine-sum coefficients: F(w) = 2 sum_{i<half} f[i] cos((half - i) w) + f[half].
    double pf[12], qf[12];
    for (int i = 0; i <= half; ++i) {
        // Only the middle term f[half] is left undoubled.
        pf[half - i] = (i == half) ? p[i] : 2 * p[i];
        qf[half - i] = (i == half) ? q[i] : 2 * q[i];
    }
    int found = 0;
    const double* poly = pf;
    double xl = 1.0;
    double yl = ChebyshevSum(poly, half, xl);
    const double step = 2.0 / intervals;
    // The search ends at x = -1 even when fewer than order roots were found; the count returned
    // then shows how many were found.
    while (found < order && xl > -1.0) {
        double xr = xl - step;
        if (xr < -1.0)
            xr = -1.0;
        double yr = ChebyshevSum(poly, half, xr);
        // A sign change, or an exact zero at the right end, brackets a root.
        if ((yl <= 0 && yr > 0) || (yl >= 0 && yr < 0) || yr == 0) {
            double lo = xl, hi = xr, ylo = yl;
            for (int b = 0; b < bisections; ++b) {
                double mid = 0.5 * (lo + hi);
                double ym = ChebyshevSum(poly, half, mid);
                // Each halving keeps the half whose left end has the same sign as lo.
                if ((ylo <= 0) == (ym <= 0)) {
                    lo = mid;
                    ylo = ym;
                } else {
                    hi = mid;
                }
            }
            double root = 0.5 * (lo + hi);
            out[found++] = static_cast<float>(root);
            // The roots of P and Q interlace: look for the next one in the other.
            poly = (poly == pf) ? qf : pf;
            // The next search starts at the root just found, now evaluated in the other
            // polynomial.
            xl = root;
            yl = ChebyshevSum(poly, half, xl);
            continue;
        }
        xl = xr;
        yl = yr;
    }
    return found;
}

int16_t SaturateToInt16(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    // Values between the limits are truncated toward zero: -1.7 gives -1.
    return static_cast<int16_t>(std::trunc(v));
}

}  // namespace lpcmath
