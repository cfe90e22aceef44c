// Linear-prediction conversions of the MELP coder: Schur recursion,
// bandwidth expansion, predictor <-> line spectral frequencies, reflection
// coefficients and the power response at one frequency.
#include "core/modules/compression/melp/MelpDsp.h"

#include <cmath>

namespace melp::dsp {

namespace {

// Largest order the scratch arrays in this file are sized for, so `order` must not exceed 10 in
// any routine here.
constexpr int kMaxOrder = 10;
// Grid step of the root search in x = cos(omega), 1/128, so the sweep from 1 down to -1 takes at
// most 256 steps per call.
constexpr float kRootStep = 0.0078125f;
// Each bisection halves the bracket, so four of them leave a bracket of one sixteenth of the grid
// step before the final interpolation.
constexpr int kBisections = 4;
// Bounds both the sorting passes and the spacing passes of ClampLsf.
constexpr int kMaxLoops = 10;

inline float Sqr(float x) { return x * x; }

// Step-up recursion from reflection coefficients to predictor a[1..order]; a1 holds the previous
// order's coefficients, so every a[j] update reads old values, not ones already changed in this
// pass.
void ReflToPred(const float* k, float* a, int order) {
    float a1[kMaxOrder + 1];
    for (int i = 1; i <= order; ++i) {
        a[i] = k[i];
        for (int j = 1; j < i; ++j) a1[j] = a[j];
        for (int j = 1; j < i; ++j) a[j] = a1[j] + k[i] * a1[i - j];
    }
}

// Chebyshev series sum c[0] + c[1] T1(x) + ... + c[n] Tn(x) (c[0] halved by
// the caller), by Clenshaw's recurrence, each step rounded to float.
float ChebyshevSum(float x, const float* c, int n) {
    float b[kMaxOrder / 2 + 3];
    b[n] = c[n];
    b[n - 1] = static_cast<float>(2.0 * x * b[n] + c[n - 1]);
    for (int i = n - 2; i >= 1; --i) b[i] = static_cast<float>(2.0 * x * b[i + 1] - b[i + 2] + c[i]);
    return static_cast<float>(x * b[1] - b[2] + c[0]);
}

// Roots of the two Chebyshev polynomials, alternating, from x = 1 down to -1
// on a grid refined by bisection and a final linear interpolation.
bool FindRoots(float* w, float c[2][kMaxOrder / 2 + 1], int n) {
    // k is the 1-based slot of the next root; the sweep stops once 2n roots are found or x reaches
    // -1.
    int k = 1;
    int poly = 0;
    float x0 = 1.0f;
    float y0 = ChebyshevSum(x0, c[poly], n);
    float x1 = x0;
    while (k <= 2 * n && x1 > -1.0f) {
        x1 = x0 - kRootStep;
        float y1 = ChebyshevSum(x1, c[poly], n);
        // A sign change, or an exact zero at a grid point (product 0), brackets a root between x0
        // and x1.
        if (y1 * y0 <= 0.0f) {
            float lo = x0, hi = x1, ylo = y0, yhi = y1;
            for (int b = 0; b < kBisections; ++b) {
                float mid = 0.5f * (lo + hi);
                float ym = ChebyshevSum(mid, c[poly], n);
                // Keep the half whose ends still differ in sign, so the bracket always holds the
                // root.
                if (ym * ylo <= 0.0f) {
                    hi = mid;
                    yhi = ym;
                } else {
                    lo = mid;
                    ylo = ym;
                }
            }
            // Linear interpolation between the bracketing points, written
            // as the weighted mean of the two ends (its rounding decides
            // close LSF pairs, and with them the spacing clamp).
            float root = (yhi != ylo) ? (lo * yhi - hi * ylo) / (yhi - ylo) : lo;
            w[k++] = root;
            // The next root (of the other polynomial) is searched from this one on.
            poly ^= 1;
            x0 = root;
            y0 = ChebyshevSum(x0, c[poly], n);
            continue;
        }
        x0 = x1;
        y0 = y1;
    }
    // Fewer than 2n roots: the remaining slots are filled with copies of the last root found, so
    // the caller still gets a full, ordered array, and the result reports the failure.
    if (k <= 2 * n) {
        for (; k <= 2 * n; ++k) w[k] = w[k - 1];
        return false;
    }
    return true;
}

}  // namespace

// Schur recursion: from autocorrelations r[0..order] it derives reflection coefficients
// k[1..order] without forming the predictor. It returns the residual energy r[0]·Π(1 - k_i²), and
// fills a only when a is non-null. Example, order 1 with r0 = 1 and r1 = 0.5: k1 = -0.5 and alpha
// = 0.75.
float Schur(const float* r, float* a, float* k, int order) {
    float y1[kMaxOrder + 2], y2[kMaxOrder + 2];
    k[1] = -r[1] / r[0];
    float alpha = r[0] * (1 - Sqr(k[1]));
    y2[1] = r[1];
    y2[2] = r[0] + k[1] * r[1];
    for (int i = 2; i <= order; ++i) {
        float temp = r[i];
        y1[1] = temp;
        for (int j = 1; j < i; ++j) {
            y1[j + 1] = y2[j] + k[j] * temp;
            temp += k[j] * y2[j];
            y2[j] = y1[j];
        }
        k[i] = -temp / y2[i];
        y2[i + 1] = y2[i] + k[i] * temp;
        y2[i] = y1[i];
        alpha *= 1 - Sqr(k[i]);
    }
    if (a) ReflToPred(k, a, order);
    return alpha;
}

// Scales a[i] by factor^i, which pulls every pole toward the origin. Example, factor 0.9: out[1] =
// 0.9·a[1] and out[2] = 0.81·a[2]. out[0] is left untouched.
void BandwidthExpand(const float* a, float* out, float factor, int order) {
    float gamma = factor;
    for (int i = 1; i <= order; ++i) {
        out[i] = a[i] * gamma;
        gamma *= factor;
    }
}

// Builds the sum and difference polynomials of A(z) with their fixed roots at z = -1 and z = 1
// divided out, in Chebyshev form (n = order/2 terms each, so order must be even). Their
// alternating roots in cos(omega) are then converted to frequencies where 1.0 = 4 kHz. The search
// runs from x = 1 down, so w rises with i. Example: a root at x = 0 gives acos(0)/π = 0.5, that is
// 2 kHz.
bool PredToLsf(const float* a, float* w, int order) {
    const int n = order / 2;
    float c[2][kMaxOrder / 2 + 1];
    c[0][n] = c[1][n] = 1.0f;
    for (int i = 1; i <= n; ++i) {
        c[0][n - i] = a[i] + a[order + 1 - i] - c[0][n + 1 - i];
        c[1][n - i] = c[1][n + 1 - i] + a[i] - a[order + 1 - i];
    }
    c[0][0] /= 2.0f;
    c[1][0] /= 2.0f;
    bool ok = FindRoots(w, c, n);
    // The angle is kept in float before it is scaled to 1.0 = 4 kHz.
    for (int i = 1; i <= order; ++i) {
        w[i] = static_cast<float>(std::acos(static_cast<double>(w[i])));
        w[i] = static_cast<float>(w[i] / M_PI);
    }
    return ok;
}

// Inverse of PredToLsf. It first sorts w in place (delta 0 adds no spacing), then multiplies the
// second-order factors 1 + c z^-1 + z^-2, with c = -2cos(πw), of the odd LSFs into f[0] and of the
// even ones into f[1]. It then restores the factors (1 + z^-1) and (1 - z^-1). a[0] is not
// written.
void LsfToPred(float* w, float* a, int order) {
    ClampLsf(w, 0.0f, order);
    const int n = order / 2;
    float f[2][kMaxOrder / 2 + 1];
    float c[2];
    f[0][0] = f[1][0] = 1.0f;
    f[0][1] = static_cast<float>(-2.0 * std::cos(static_cast<double>(w[1]) * M_PI));
    f[1][1] = static_cast<float>(-2.0 * std::cos(static_cast<double>(w[2]) * M_PI));
    int k = 3;
    for (int i = 2; i <= n; ++i) {
        c[0] = static_cast<float>(-2.0 * std::cos(static_cast<double>(w[k++]) * M_PI));
        c[1] = static_cast<float>(-2.0 * std::cos(static_cast<double>(w[k++]) * M_PI));
        f[0][i] = f[0][i - 2];
        f[1][i] = f[1][i - 2];
        // Runs from the highest term down, so f[j-1] and f[j-2] still hold the values from before
        // this factor was multiplied in.
        for (int j = i; j >= 2; --j) {
            f[0][j] += c[0] * f[0][j - 1] + f[0][j - 2];
            f[1][j] += c[1] * f[1][j - 1] + f[1][j - 2];
        }
        f[0][1] += c[0] * f[0][0];
        f[1][1] += c[1] * f[1][0];
    }
    // The sum and difference polynomials are symmetric and antisymmetric, so each half of a comes
    // from one pass over i = n..1.
    for (int i = n; i > 0; --i) {
        f[0][i] += f[0][i - 1];
        f[1][i] -= f[1][i - 1];
        a[i] = static_cast<float>(0.5 * (f[0][i] + f[1][i]));
        a[order + 1 - i] = static_cast<float>(0.5 * (f[0][i] - f[1][i]));
    }
}

// Step-down recursion, the inverse of ReflToPred: it peels off k[order] first and works on the
// copy b, so a is left unchanged.
void PredToRefl(const float* a, float* k, int order) {
    float b[kMaxOrder + 1], b1[kMaxOrder + 1];
    for (int i = 1; i <= order; ++i) b[i] = a[i];
    for (int i = order; i > 0; --i) {
        k[i] = b[i];
        float e = 1 - Sqr(k[i]);
        for (int j = 1; j < i; ++j) b1[j] = b[j];
        for (int j = 1; j < i; ++j) b[j] = (b1[j] - k[i] * b1[i - j]) / e;
    }
}

// Up to 10 bubble-sort passes order the LSFs. Only when they end sorted do up to 10 passes push
// apart neighbours closer than delta, each side moving half the shortfall: less when its other
// neighbour is within 2·delta, not at all when within delta, and bounded by 0 and 1 at the ends.
// Example, delta 0.01 with far neighbours: 0.100 and 0.104 become 0.097 and 0.107.
const char* ClampLsf(float* w, float delta, int order) {
    bool unsorted = true;
    for (int j = 0; unsorted && j < kMaxLoops; ++j) {
        unsorted = false;
        for (int i = 1; i < order; ++i) {
            if (w[i] > w[i + 1]) {
                float tmp = w[i + 1];
                w[i + 1] = w[i];
                w[i] = tmp;
                unsorted = true;
            }
        }
    }
    if (!unsorted) {
        for (int j = 0; j < kMaxLoops; ++j) {
            for (int i = 1; i < order; ++i) {
                float d = w[i + 1] - w[i];
                if (d < delta) {
                    float step1 = static_cast<float>((delta - d) / 2.0);
                    float step2 = step1;
                    float tmp;
                    // The first LSF moves down by at most half its distance from 0, so it cannot
                    // cross 0.
                    if (i == 1 && w[i] < delta) {
                        step1 = static_cast<float>(w[i] / 2.0);
                    } else if (i > 1) {
                        tmp = w[i] - w[i - 1];
                        if (tmp < delta)
                            step1 = 0;
                        else if (tmp < 2 * delta)
                            step1 = static_cast<float>((tmp - delta) / 2.0);
                    }
                    // The last LSF likewise moves up by at most half its distance to 1.
                    if (i == order - 1 && w[i + 1] > 1.0 - delta) {
                        step2 = static_cast<float>((1 - w[i + 1]) / 2.0);
                    } else if (i < order - 1) {
                        tmp = w[i + 2] - w[i + 1];
                        if (tmp < delta)
                            step2 = 0;
                        else if (tmp < 2 * delta)
                            step2 = static_cast<float>((tmp - delta) / 2.0);
                    }
                    w[i] -= step1;
                    w[i + 1] += step2;
                }
            }
        }
    }
    if (unsorted) return "LSPs still unsorted";
    for (int j = 1; j < order; ++j)
        if (w[j + 1] - w[j] < 0.99 * delta) return "LSPs not separated by enough";
    return nullptr;
}

// Evaluates |A(e^{-jw})|² by a complex Horner scheme starting from a[order]; w is in radians, not
// in the 1.0 = 4 kHz scale. Example: all of a[1..order] zero returns 1.
float PowerAt(const float* a, float w, int order) {
    float cs = static_cast<float>(std::cos(static_cast<double>(w)));
    float sn = -static_cast<float>(std::sin(static_cast<double>(w)));
    float re = cs * a[order];
    float im = sn * a[order];
    for (int i = order - 1; i > 0; --i) {
        re += a[i];
        float tmp = cs * re - sn * im;
        im = sn * re + cs * im;
        re = tmp;
    }
    re += 1.0f;
    return Sqr(re) + Sqr(im);
}

// Bit-reversal reordering, then Danielson-Lanczos butterflies. nn must be a power of two. The
// inverse transform (isign +1) is not divided by nn.
void Fft(float* datam1, int nn, int isign) {
    float* data = datam1 - 1;  // 1-based indexing as in the classic routine
    const int n = nn << 1;
    int j = 1;
    for (int i = 1; i < n; i += 2) {
        if (j > i) {
            float t = data[j];
            data[j] = data[i];
            data[i] = t;
            t = data[j + 1];
            data[j + 1] = data[i + 1];
            data[i + 1] = t;
        }
        int m = n >> 1;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    int mmax = 2;
    while (n > mmax) {
        int istep = 2 * mmax;
        // isign -1 makes theta negative, the forward transform; the twiddle factors advance by a
        // trigonometric recurrence in double, and each butterfly product is rounded to float.
        double theta = 6.28318530717959 / (isign * mmax);
        double wtemp = std::sin(0.5 * theta);
        double wpr = -2.0 * wtemp * wtemp;
        double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int m = 1; m < mmax; m += 2) {
            for (int i = m; i <= n; i += istep) {
                j = i + mmax;
                float tempr = static_cast<float>(wr * data[j] - wi * data[j + 1]);
                float tempi = static_cast<float>(wr * data[j + 1] + wi * data[j]);
                data[j] = data[i] - tempr;
                data[j + 1] = data[i + 1] - tempi;
                data[i] += tempr;
                data[i + 1] += tempi;
            }
            wr = (wtemp = wr) * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        mmax = istep;
    }
}

}  // namespace melp::dsp
