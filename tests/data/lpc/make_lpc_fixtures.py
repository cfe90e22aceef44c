#!/usr/bin/python3
"""Makes the linear-prediction fixtures of the LPC tests (run from the
repository root with Debian's python3-numpy and python3-scipy):

    /usr/bin/python3 tests/data/lpc/make_lpc_fixtures.py

windows.txt  one analysis window per block: "window NAME LEN", LEN samples,
             then "auto" a1..a10 k1..k10 (scipy.linalg.solve_toeplitz of the
             autocorrelation; k by step-down, limited to +-0.999) and "cov"
             a1..a10 k1..k10 (numpy.linalg.solve of the covariance matrix Phi
             and vector psi over samples 11..LEN, k likewise), or "cov none"
             when Phi is singular.
lsp.txt      per line: c1..c10 of A(z) = 1 + sum c_j z^-j, then the ten line
             spectral pairs cos(w) of the roots of P(z) = A(z) + z^-11 A(1/z)
             and Q(z) = A(z) - z^-11 A(1/z) (numpy.roots, the roots at z = +-1
             left out), by decreasing cosine.
Samples are float32 values, written with 9 significant digits.
"""
import os

import numpy as np
from scipy.linalg import solve_toeplitz

HERE = os.path.dirname(os.path.abspath(__file__))
ORDER = 10
rng = np.random.default_rng(20261214)


def step_down(a):
    a = list(map(float, a))
    k = [0.0] * len(a)
    for m in range(len(a), 0, -1):
        km = a[m - 1]
        k[m - 1] = km
        den = 1.0 - km * km
        if den == 0.0:
            km = 0.999 if km > 0 else -0.999
            den = 1.0 - km * km
        a = [(a[i] + km * a[m - 2 - i]) / den for i in range(m - 1)]
    return np.clip(np.array(k), -0.999, 0.999)


def ar_signal(poles, n, excitation):
    a = np.poly(poles).real  # 1, -a1 ...
    y = np.zeros(n)
    for i in range(n):
        acc = excitation[i]
        for j in range(1, len(a)):
            if i - j >= 0:
                acc -= a[j] * y[i - j]
        y[i] = acc
    return y


def pole_pairs(freqs, radii):
    p = []
    for f, r in zip(freqs, radii):
        w = 2 * np.pi * f / 8000.0
        p += [r * np.exp(1j * w), r * np.exp(-1j * w)]
    return p


def windows():
    out = []
    n = 156
    pulses = np.zeros(n)
    pulses[::57] = 3000.0
    vowel = pole_pairs([700, 1200, 2500, 3300, 3800], [0.97, 0.95, 0.9, 0.85, 0.8])
    out.append(("voiced-a", ar_signal(vowel, n, pulses + rng.normal(0, 20, n))))
    vowel2 = pole_pairs([300, 2300, 3000, 3500, 3900], [0.98, 0.94, 0.9, 0.8, 0.7])
    p2 = np.zeros(n)
    p2[5::40] = 2500.0
    out.append(("voiced-i", ar_signal(vowel2, n, p2 + rng.normal(0, 10, n))))
    out.append(("voiced-short", ar_signal(vowel, 120, pulses[:120] + rng.normal(0, 20, 120))))
    out.append(("unvoiced-white", rng.normal(0, 300, n)))
    out.append(("unvoiced-hiss", ar_signal(pole_pairs([3500], [0.9]), n, rng.normal(0, 200, n))))
    out.append(("unvoiced-low", rng.normal(0, 5, 100)))
    out.append(("silent", np.zeros(n)))
    t = np.arange(n)
    out.append(("near-singular-sines",
                1000 * np.sin(2 * np.pi * 440 * t / 8000) + 500 * np.sin(2 * np.pi * 1300 * t / 8000)
                + rng.normal(0, 4.0, n)))
    out.append(("near-singular-sine", 2000 * np.sin(2 * np.pi * 250 * t / 8000) + rng.normal(0, 3.0, n)))
    out.append(("resonant", ar_signal(pole_pairs([500], [0.995]), n, pulses)))
    out.append(("decaying", 4000 * np.exp(-t / 30.0) * np.cos(2 * np.pi * 900 * t / 8000) + rng.normal(0, 2, n)))
    out.append(("impulse", np.concatenate([[0.0] * 20, [1000.0], [0.0] * (n - 21)])))
    return [(name, w.astype(np.float32)) for name, w in out]


def auto(w):
    w = w.astype(np.float64)
    r = np.array([np.dot(w[: len(w) - j], w[j:]) for j in range(ORDER + 1)])
    if r[0] <= 0:
        return np.zeros(ORDER), np.zeros(ORDER)
    a = solve_toeplitz(r[:ORDER], r[1:ORDER + 1])
    return a, step_down(a)


def cov(w):
    w = w.astype(np.float64)
    n = len(w)
    s = lambda i: w[i - 1]  # 1-based
    phi = np.zeros((ORDER, ORDER))
    psi = np.zeros(ORDER)
    for r in range(1, ORDER + 1):
        for c in range(1, ORDER + 1):
            phi[r - 1, c - 1] = sum(s(i - r) * s(i - c) for i in range(ORDER + 1, n + 1))
        psi[r - 1] = sum(s(i) * s(i - r) for i in range(ORDER + 1, n + 1))
    if np.linalg.matrix_rank(phi) < ORDER:
        return None
    a = np.linalg.solve(phi, psi)
    return a, step_down(a)


def fmt(values):
    return " ".join("%.9g" % v for v in values)


def lsp_of(c):
    a_poly = np.concatenate([[1.0], c, [0.0]])
    rev = a_poly[::-1]
    res = []
    for q in (a_poly + rev, a_poly - rev):
        for z in np.roots(q):
            if abs(z.imag) < 1e-9 and abs(abs(z.real) - 1) < 1e-6:
                continue  # the trivial roots at z = +-1
            if z.imag > 0:
                res.append(np.cos(np.angle(z)))
    return sorted(res, reverse=True)


def main():
    lines = []
    lsp_lines = []
    for name, w in windows():
        lines.append("window %s %d" % (name, len(w)))
        lines.append(fmt(w))
        a, k = auto(w)
        lines.append("auto " + fmt(a) + " " + fmt(k))
        cv = cov(w)
        lines.append("cov none" if cv is None else "cov " + fmt(cv[0]) + " " + fmt(cv[1]))
        if name.startswith("voiced") or name.startswith("unvoiced-hiss"):
            c = -a
            roots = lsp_of(c)
            if len(roots) == ORDER:
                lsp_lines.append(fmt(c) + " " + fmt(roots))
    with open(os.path.join(HERE, "windows.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(HERE, "lsp.txt"), "w") as f:
        f.write("\n".join(lsp_lines) + "\n")


if __name__ == "__main__":
    main()
