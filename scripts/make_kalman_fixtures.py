#!/usr/bin/python3
"""Writes the reference figures of the Kalman filtering tests (run by hand,
never by the build or the tests):

  tests/data/enhancement/kalman_lpc.txt    LPC of an AR(10) process by statsmodels' yule_walker
  tests/data/enhancement/kalman_pass.txt   a direct Kalman filter (numpy) on a known model

The AR(10) excitation comes from a generator the test repeats exactly
(splitmix64, then Box-Muller), so only the figures are stored, not the
100000 samples. Each line is a key followed by numbers (%.17g).
Needs python3-numpy and python3-statsmodels.
"""
import math
import os

import numpy as np
from statsmodels.regression.linear_model import yule_walker

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "enhancement")
MASK = (1 << 64) - 1


def fmt(values):
    return " ".join("%.17g" % float(v) for v in np.ravel(values))


class SplitMix:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        # 53 bits in (0, 1].
        return ((self.next() >> 11) + 1) * (1.0 / 9007199254740992.0)

    def gauss_pairs(self, n):
        out = []
        while len(out) < n:
            u1 = self.uniform()
            u2 = self.uniform()
            r = math.sqrt(-2.0 * math.log(u1))
            out.append(r * math.cos(2.0 * math.pi * u2))
            out.append(r * math.sin(2.0 * math.pi * u2))
        return out[:n]


def ar10():
    # Five pole pairs inside the unit circle: radius, angle / pi.
    poles = [(0.95, 0.08), (0.90, 0.22), (0.85, 0.41), (0.80, 0.63), (0.75, 0.86)]
    roots = []
    for r, a in poles:
        roots += [r * np.exp(1j * np.pi * a), r * np.exp(-1j * np.pi * a)]
    poly = np.real(np.poly(roots))  # 1, a1..a10 of A(z)
    theta = -poly[1:]               # predictor form
    n = 100000
    e = SplitMix(20261214).gauss_pairs(n)
    x = [0.0] * n
    for t in range(n):
        s = e[t]
        for k in range(1, 11):
            if t - k >= 0:
                s += theta[k - 1] * x[t - k]
        x[t] = s
    x = np.array(x)
    rho, sigma = yule_walker(x, order=10, method="adjusted", demean=False)
    with open(os.path.join(OUT, "kalman_lpc.txt"), "w") as f:
        f.write("# AR(10), 100000 samples, excitation splitmix64(20261214) + Box-Muller, unit variance\n")
        f.write("# statsmodels yule_walker(x, order=10, method='adjusted', demean=False)\n")
        f.write("true_theta %s\n" % fmt(theta))
        f.write("rho %s\n" % fmt(rho))
        f.write("sigma2 %s\n" % fmt(sigma * sigma))


def kalman_pass():
    p, q = 4, 2
    e = p + q + 2
    theta = np.array([1.2, -0.6, 0.25, -0.1])
    c = np.array([-0.5, 0.2])
    s2, n2 = 0.04, 0.01
    n = 200
    rng = np.random.default_rng(22)
    # Observations from the model itself.
    s = np.zeros(n + p)
    v = np.zeros(n + q)
    for t in range(n):
        s[t + p] = theta @ s[t + p - 1::-1][:p] + math.sqrt(s2) * rng.standard_normal()
        v[t + q] = -(c @ v[t + q - 1::-1][:q]) + math.sqrt(n2) * rng.standard_normal()
    z = s[p:] + v[q:]
    x0 = rng.standard_normal(e) * 0.1
    M = rng.standard_normal((e, e)) * 0.05
    P0 = M @ M.T + np.diag(np.r_[np.full(p + 1, s2), np.full(q + 1, n2)])

    F = np.zeros((e, e))
    for j in range(p):
        F[j, j + 1] = 1
    for j in range(q):
        F[p + 1 + j, p + 2 + j] = 1
    for j in range(1, p + 1):
        F[p, j] = theta[p - j]
    for j in range(1, q + 1):
        F[e - 1, p + 1 + j] = -c[q - j]
    Q = np.zeros((e, e))
    Q[p, p] = s2
    Q[e - 1, e - 1] = n2
    H = np.zeros(e)
    H[p] = 1
    H[e - 1] = 1

    x = x0.copy()
    P = P0.copy()
    A = P0.copy()
    states = [x0.copy()]
    for t in range(n):
        xm = F @ x
        Pm = F @ P @ F.T + Q
        S = H @ Pm @ H  # R = 0
        K = Pm @ H / S
        x = xm + K * (z[t] - H @ xm)
        P = Pm - np.outer(K, H @ Pm)
        A = A + np.outer(x, x) + P
        states.append(x.copy())
    with open(os.path.join(OUT, "kalman_pass.txt"), "w") as f:
        f.write("# direct Kalman filter, p = 4, q = 2, 200 observations, R = 0, H = e_p + e_(e-1)\n")
        f.write("theta %s\n" % fmt(theta))
        f.write("c %s\n" % fmt(c))
        f.write("variances %s\n" % fmt([s2, n2]))
        f.write("z %s\n" % fmt(z))
        f.write("x0 %s\n" % fmt(x0))
        f.write("P0 %s\n" % fmt(P0))
        f.write("states %s\n" % fmt(np.array(states)))
        f.write("P %s\n" % fmt(P))
        f.write("A %s\n" % fmt(A))


if __name__ == "__main__":
    ar10()
    kalman_pass()
