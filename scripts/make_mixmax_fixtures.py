#!/usr/bin/python3
"""Writes the reference figures of the Mix-Max tests (run by hand, never by
the build or the tests):

  tests/data/enhancement/mixmax_em.txt         EM from the block initialisation,
                                                fitted by scikit-learn's GaussianMixture
  tests/data/enhancement/mixmax_estimator.txt  one model (M = 2, N = 16), a noise
                                                estimate and three frames: every term
                                                of the per-frame estimate, by numpy/scipy
  tests/data/enhancement/mixmax_windows.txt    training windows of scipy.signal.windows

Each line is a key followed by numbers (%.17g). Needs python3-numpy,
python3-scipy and python3-sklearn.
"""
import math
import os
import warnings

import numpy as np
import scipy.signal.windows as win
import scipy.special
from sklearn.exceptions import ConvergenceWarning
from sklearn.mixture import GaussianMixture

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "enhancement")
EPS = np.finfo(float).eps
SQRT2_SINGLE = float(np.float32(math.sqrt(2.0)))


def fmt(values):
    return " ".join("%.17g" % float(v) for v in np.ravel(values))


def write(name, lines):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("# written by scripts/make_mixmax_fixtures.py\n")
        for key, values in lines:
            f.write("%s %s\n" % (key, fmt(values)))


def em_fixture():
    rng = np.random.default_rng(20)
    F, K, M = 40, 5, 3
    centres = rng.normal(0.0, 2.0, size=(M, K))
    labels = rng.integers(0, M, size=F)
    X = centres[labels] + rng.normal(0.0, 0.7, size=(F, K))
    B = F // M
    means0 = np.array([X[m * B:(m + 1) * B].mean(axis=0) for m in range(M)])
    lines = [("shape", [F, K, M]), ("frames", X)]
    for iterations in (1, 5):
        gm = GaussianMixture(n_components=M, covariance_type="diag", reg_covar=0.0, max_iter=iterations,
                             tol=0.0, weights_init=np.full(M, 1.0 / M), means_init=means0,
                             precisions_init=np.ones((M, K)), random_state=0)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ConvergenceWarning)
            gm.fit(X)
        lines += [("weights_%d" % iterations, gm.weights_), ("means_%d" % iterations, gm.means_),
                  ("stds_%d" % iterations, np.sqrt(gm.covariances_))]
    write("mixmax_em.txt", lines)


def log_cdf(y, mu, sd):
    return np.log(0.5 * scipy.special.erf((y - mu) / (SQRT2_SINGLE * sd + EPS)) + 0.5 + EPS)


def log_pdf(y, mu, sd):
    z = (y - mu) / (sd + EPS)
    return -0.5 * math.log(2 * math.pi) - np.log(sd + EPS) - 0.5 * z * z


def estimator_fixture():
    rng = np.random.default_rng(4103)
    M, N = 2, 16
    K = N // 2 + 1
    w = np.array([0.35, 0.65])
    ms = rng.normal(-1.0, 1.0, size=(M, K))
    ss = rng.uniform(0.4, 1.5, size=(M, K))
    mn = rng.normal(-2.0, 0.5, size=K)
    sn = rng.uniform(0.3, 1.0, size=K)
    level = 0.8
    low, high, threshold, rate = 0.35, 0.18, 1120, 8000
    t = threshold * (N // 2) // 4000
    floor = np.where(np.arange(K) <= t, math.log(low), math.log(high))
    lines = [("shape", [M, N]), ("weights", w), ("means", ms), ("stds", ss), ("noise_mean", mn),
             ("noise_std", sn), ("level", [level]), ("floor_args", [low, high, threshold, rate]),
             ("floor", floor)]
    mu = ms + math.log(level)
    for f in range(3):
        y = rng.normal(-1.0, 1.5, size=K)
        gn = log_pdf(y, mn, sn)
        Gn = log_cdf(y, mn, sn)
        rn = np.exp(gn) / (np.exp(Gn) + EPS)
        gs = log_pdf(y[None, :], mu, ss)
        Gs = log_cdf(y[None, :], mu, ss)
        rs = np.exp(gs - Gs)
        P = rs / (rs + rn[None, :] + EPS)
        E = P * y[None, :] + (1 - P) * (mu - ss * ss * rs)
        a, c = gs + Gn[None, :], gn[None, :] + Gs
        hi, lo = np.maximum(a, c), np.minimum(a, c)
        l = hi + np.log(np.exp(lo - hi) + 1)
        V = np.log(w) + l.sum(axis=1)
        A = V.max()
        q = np.exp(V - A - math.log(np.exp(V - A).sum()))
        x = (q[:, None] * E).sum(axis=0)
        xpost = np.maximum(x, y + floor)
        full = np.concatenate([xpost, xpost[1:K - 1][::-1]])
        p = "frame%d_" % f
        lines += [(p + "y", y), (p + "gn", gn), (p + "Gn", Gn), (p + "rn", rn), (p + "gs", gs), (p + "Gs", Gs),
                  (p + "rs", rs), (p + "P", P), (p + "E", E), (p + "l", l), (p + "q", q), (p + "x", x),
                  (p + "xpost", full)]
    write("mixmax_estimator.txt", lines)


def windows_fixture():
    n = 16
    lines = []
    for index, w in enumerate((win.bartlett, win.blackman, win.hamming, win.hann)):
        lines.append(("window_%d" % index, w(n + 2, sym=True)[1:-1]))
    write("mixmax_windows.txt", lines)


if __name__ == "__main__":
    em_fixture()
    estimator_fixture()
    windows_fixture()
