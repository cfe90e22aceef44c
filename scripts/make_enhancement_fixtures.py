#!/usr/bin/python3
"""Writes the reference figures of the enhancement tests (run by hand, never by
the build or the tests):

  tests/data/enhancement/npp_frames.txt     noise pre-processor, 20 frames, both estimators
  tests/data/enhancement/omlsa_frames.txt   OM-LSA frames 1-10 at 8000 Hz
  tests/data/enhancement/library.txt        exp1, windows and real FFTs of numpy/scipy

Each line is a key followed by numbers (%.17g). The per-bin figures keep the
bins listed under "bins". Needs python3-numpy and python3-scipy.
"""
import math
import os

import numpy as np
import scipy.signal
import scipy.special

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "enhancement")

NPP_BINS = [0, 1] + list(range(8, 128, 8)) + [127, 128]


def fmt(values):
    return " ".join("%.17g" % float(v) for v in np.ravel(values))


def test_signal(n, seed):
    """Speech-like test input: two harmonic bursts over white noise, 16-bit."""
    rng = np.random.default_rng(seed)
    t = np.arange(n)
    noise = rng.normal(0.0, 300.0, n)
    env = np.where((t // 400) % 3 == 1, 1.0, 0.0)
    voiced = sum(np.sin(2 * np.pi * f * t / 8000.0) / (i + 1) for i, f in enumerate([180, 360, 540, 720, 900]))
    x = noise + 4000.0 * env * voiced
    return np.clip(np.round(x), -32768, 32767).astype(np.int64)


# ---------------------------------------------------------------- NPP

def npp_window(kind):
    n = np.arange(256)
    if kind == 0:
        w = np.ones(256)
        w[:76] = np.sin(np.pi * (n[:76] + 1) / 152)
        w[180:] = np.sin(np.pi * (255 - n[180:]) / 152)
        return w
    if kind == 1:
        return np.where(n <= 127, (2 * n + 1) / 256.0, (511 - 2 * n) / 256.0)
    return np.ones(256)


def parzen_lag():
    n = np.arange(32)
    x = n / 32.0
    return np.where(n <= 16, 1 - 6 * x ** 2 + 6 * x ** 3, 2 * (1 - x) ** 3)


def mean256(v):
    return (2 * np.sum(v[1:128]) + v[0] + v[128]) / 256.0


def approx_e1(a):
    if a < 0.1:
        return -2.31 * math.log10(a) - 0.6
    if a <= 1:
        return 0.166 - 1.544 * math.log10(a)
    if a <= 200:
        return 10 ** (-0.52 * a - 0.26)
    return 1e-20


def npp_gain(est, xi, gamma, q):
    eps = 2.220446049250313e-16
    G = np.empty(129)
    for k in range(129):
        rho = xi[k] / (xi[k] + 1 - q[k])
        v = max(rho * gamma[k], eps)
        u = max(xi[k] * gamma[k], eps)
        g = xi[k] * math.exp(0.5 * approx_e1(u)) if est == 0 else rho * math.exp(0.5 * approx_e1(v))
        g = min(g, 1.0)
        pres = (1 - q[k]) ** 2
        p = max(pres / (pres + q[k] * (xi[k] + 1 - q[k]) * math.exp(-v)), 0.12)
        G[k] = g * p
    return G


class Npp:
    def __init__(self, est, window=0, rate=2400):
        self.est, self.rate = est, rate
        self.w = npp_window(window)
        self.Gam, self.GamMax, self.aeta = 1.41, 35.35, 0.93
        self.gq, self.qmax, self.qmin, self.aq = 0.58, 0.999, 0.001, 0.066
        self.A = np.zeros(256)
        self.T = np.zeros(76)
        self.S = np.zeros(129)
        self.alpha_c = 0.9
        self.s = 0
        self.c = 8
        self.xi_min = 0.12
        self.L = 0.0
        self.count = 0
        self.noise_flag = False
        self.first = True
        self.xi = np.zeros(129)
        self.qs = None

    def initial_noise(self, d):
        X = np.fft.rfft(d * self.w)
        R = np.abs(X) ** 2 / 256.0
        r = np.fft.irfft(R, 256)  # numpy's inverse carries the 1/256
        lag = parzen_lag()
        r[:32] *= lag
        r[256 - np.arange(1, 32)] *= lag[1:]
        r[32:225] = 0
        self.N = math.sqrt(2) * np.real(np.fft.rfft(r)) + 0.001
        self.Ne = mean256(self.N)
        self.snr_lt = np.sum(self.w ** 2) / 96 * 1e6 / self.Ne
        # smoothing and minimum search start from this estimate
        self.sm = self.N / math.sqrt(2)
        self.m1 = 1.22474487139159 * self.sm
        self.m2 = 2 * self.sm ** 2
        self.act_min = self.N / math.sqrt(2)
        self.min_total = self.act_min.copy()
        self.B = np.tile(self.min_total, (8, 1))
        self.flag = np.zeros(129, dtype=bool)

    def slope(self, qm):
        if qm > 0.18:
            return 1.32
        if qm < 0.03 or self.count < 49:
            return 8.8
        if qm < 0.05:
            return 4.4
        if qm < 0.06:
            return 2.2
        return 1.32

    def frame(self, x):
        if self.first:
            d = np.zeros(256)
            if self.rate == 2400:
                d[76:] = x
            else:
                d[:180] = x
            self.initial_noise(d)
            self.first = False
        self.A = np.concatenate([self.A[180:], x])
        X = np.fft.rfft(self.A * self.w)
        P = np.abs(X) ** 2
        Y = P / 256.0 + 0.001
        E = mean256(Y)
        # smoothing
        r = mean256(self.sm) / E - 1
        self.alpha_c = 0.7 * self.alpha_c + 0.3 * max(1 / (r * r + 1), 0.7)
        amin = min(max(self.snr_lt ** -0.3125, 0.05), 0.3) if self.snr_lt > 0 else 0.3
        alpha = np.maximum(0.94 * self.alpha_c / ((math.sqrt(2) * self.sm / self.N - 1) ** 2 + 1), amin)
        self.sm = alpha * self.sm + (1 - alpha) * Y
        beta = np.minimum(alpha ** 2, 0.8)
        self.m1 = beta * self.m1 + (1 - beta) * self.sm
        self.m2 = beta * self.m2 + (1 - beta) * self.sm ** 2
        qinv = np.minimum(2 * (self.m2 - self.m1 ** 2) / self.N ** 2, 0.5)
        # minimum search
        qm = max(0.0, mean256(qinv))
        bc = 1 + 1.5 * math.sqrt(qm)
        P1 = self.sm * bc * (1 + 8.066905819615052 * qinv * (qinv ** 2 + 1.1928383595286172 * qinv + 1.4228633519629226))
        P2 = self.sm * bc * (1 + 1.137863051636519 * qinv * (qinv ** 2 + 1.7051077144137983 * qinv + 2.9073923177534473))
        if self.c == 0:
            self.B[self.s] = P1
            self.act_min = P2.copy()
            self.flag[:] = False
        else:
            better = P1 < self.B[self.s]
            self.B[self.s] = np.where(better, P1, self.B[self.s])
            self.act_min = np.where(better, P2, self.act_min)
            if self.c != 8:
                self.flag |= better
        if self.c == 8:
            sl = self.slope(qm)
            self.min_total = self.B.min(axis=0)
            take = self.flag & (self.min_total < self.act_min) & (self.act_min < sl * self.min_total)
            self.min_total = np.where(take, self.act_min, self.min_total)
            self.B[:, take] = self.act_min[take]
            self.s = (self.s + 1) % 8
        elif self.c > 0:
            self.min_total = np.minimum(self.min_total, self.act_min)
            self.N = math.sqrt(2) * self.min_total
        self.c = 0 if self.c == 8 else self.c + 1
        # frame decision
        gamma = Y / self.N
        gmean = mean256(gamma)
        gmax = np.max(gamma)
        F = gmax < self.GamMax and gmean < self.Gam and E <= 2 * self.Gam * self.Ne
        self.noise_flag = F
        q = np.full(129, self.qmax)
        if self.count == 0:
            G = np.full(129, 0.12)
        else:
            xi = self.aeta * self.S / (256 * self.N)
            hi = gamma > 0.7071067811865475
            xi[hi] += (1 - self.aeta) * (gamma[hi] - 0.7071067811865475)
            if F:
                self.xi_min = 0.9 * self.xi_min + 0.012
            else:
                self.xi_min = 0.9 * self.xi_min + 0.1 * min(0.25, 0.12 * math.exp(0.65 * math.log(self.snr_lt + 0.5) - 5))
            self.xi = np.maximum(xi, self.xi_min)
            if not F:
                if gmean > self.Gam:
                    self.L = 0.9772727272727273 * self.L + 0.022727272727272707 * E
                    if self.Ne <= self.L:
                        self.snr_lt = self.L / self.Ne - 1
                if self.qs is None:
                    self.qs = np.full(129, 0.5)
                self.qs = (1 - self.aq) * self.qs + np.where(gamma < self.gq, self.aq, 0.0)
                q = np.clip(self.qs, self.qmin, self.qmax)
            G = npp_gain(self.est, self.xi, gamma, q)
        self.S = G ** 2 * P
        z = np.fft.irfft(G * X, 256) * self.w
        z[:76] += self.T
        self.T = z[180:].copy()
        self.Ne = mean256(self.N)
        self.count += 1
        return z[:180], q, G


def write_npp(path):
    x = test_signal(20 * 180, 11)
    with open(path, "w") as f:
        f.write("# noise pre-processor per frame, default settings, Tukey window, 2400\n")
        f.write("bins " + fmt(NPP_BINS) + "\n")
        f.write("input " + fmt(x) + "\n")
        for est in (0, 1):
            npp = Npp(est)
            for j in range(20):
                out, q, G = npp.frame(x[j * 180:(j + 1) * 180].astype(float))
                f.write("N.%d.%d %s\n" % (est, j, fmt(npp.N[NPP_BINS])))
                f.write("xi.%d.%d %s\n" % (est, j, fmt(npp.xi[NPP_BINS])))
                f.write("q.%d.%d %s\n" % (est, j, fmt(q[NPP_BINS])))
                f.write("G.%d.%d %s\n" % (est, j, fmt(G[NPP_BINS])))


# ---------------------------------------------------------------- OM-LSA

def ipp_window(kind, n):
    k = np.arange(n)
    if n == 1:
        return np.ones(1)
    x = 2 * np.pi * k / (n - 1)
    if kind == "bartlett":
        return 1 - np.abs(2 * k / (n - 1) - 1)
    if kind == "blackman":
        return 0.42 - 0.5 * np.cos(x) + 0.08 * np.cos(2 * x)
    if kind == "hamming":
        return 0.54 - 0.46 * np.cos(x)
    return 0.5 - 0.5 * np.cos(x)


def omlsa_expint(x):
    if x == 0:
        x = 1e-10
    if x <= 2:
        return -0.5772156649 - math.log(x) - sum((-x) ** n / (n * math.factorial(n)) for n in range(1, 11))
    a5 = x + 5 / (1 + 5 / x)
    a4 = x + 4 / (1 + 4 / a5)
    a3 = x + 3 / (1 + 3 / a4)
    a2 = x + 2 / (1 + 2 / a3)
    a1 = x + 1 / (1 + 1 / a2)
    return math.exp(-x) / a1


def level_prob(db):
    return np.where(db <= -10, 0.05, np.where(db < -5, 0.05 + (db + 10) / 5 * 0.95, 1.0))


def omlsa_frames(y, fs, frames_wanted):
    frame_ms, O, alpha, alpha_d, floor_db = 32.0, 75, 0.92, 0.95, -15.0
    M = 2 * int(frame_ms * fs * 0.0005)
    Mo = int(M * O * 0.01)
    H = M - Mo
    K = M // 2 + 1
    N = len(y)
    F = (N - Mo) // H
    V = int(math.floor(0.75 * fs / H + 0.5))
    kl = int(math.floor(500 * M / fs + 1 + 0.5))
    ku = min(int(math.floor(10000 * M / fs + 1 + 0.5)), K)
    c = O * frame_ms * 0.001 * 0.01 / 0.024
    a_s, a_s2, beta = 0.8 ** c, 0.95 ** c, 0.7 ** c
    gh0 = 10 ** (0.05 * floor_db)
    xi_min = gh0 ** 2
    w = ipp_window("bartlett", M)
    T = np.array([sum(w[(n + j * H) % M] ** 2 for j in range(0, (M + H - 1) // H)) for n in range(H)])
    a = w / math.sqrt(T.mean())
    hg = ipp_window("hann", 31)
    hg = hg / hg.sum()

    def frame_spectrum(t):
        return np.fft.rfft(y[t:t + M] * a)

    lam = np.mean([np.abs(frame_spectrum(f * H)) ** 2 for f in range(min(F, 6))], axis=0)
    lam = np.maximum(lam, 1e-12)
    G2g = np.ones(K)
    zeta = np.zeros(K)
    xi = np.zeros(K)
    zf_prev = 0.0
    zpeak = 0.0
    rows = []
    for f in range(1, min(F, frames_wanted) + 1):
        Y = frame_spectrum((f - 1) * H)
        Y2 = np.abs(Y) ** 2
        pad = np.concatenate([[0.0], Y2, [0.0]])
        Sf = 0.25 * pad[:-2] + 0.5 * pad[1:-1] + 0.25 * pad[2:]
        if f == 1:
            S, Smin, Stmp = Sf.copy(), Sf.copy(), Sf.copy()
            S2, Smin2, Stmp2 = Y2.copy(), Y2.copy(), Y2.copy()
        S = a_s * S + (1 - a_s) * Sf
        Smin = np.minimum(Smin, S)
        Stmp = np.minimum(Stmp, S)
        low = Y2 < 5 * Smin
        S2 = np.where(low, (1 - alpha_d) * Y2 + a_s2 * S2, S2)
        Smin2 = np.where(low, np.minimum(Smin2, S), Smin2)
        Stmp2 = np.where(low, np.minimum(Stmp2, S), Stmp2)
        if f % V == 0:
            Smin, Stmp, Smin2, Stmp2 = Stmp, S.copy(), Stmp2, S2.copy()
        upd = S < 5 * Smin2
        lam = np.where(upd, alpha_d * lam + (1 - alpha_d) * Y2, lam)
        lam = np.maximum(lam, 1e-12)
        gamma = Y2 / lam
        gamma[0] = 1.0
        zeta = beta * zeta + (1 - beta) * xi
        zl = zeta.copy()
        zg = np.convolve(zeta, hg, mode="same")
        with np.errstate(divide="ignore"):
            if np.all(zl > 0):
                Pl = level_prob(10 * np.log10(zl))
            else:
                Pl = np.ones(K)
                Pl[0] = 0.05
            if np.all(zg > 0):
                Pg = level_prob(10 * np.log10(zg))
            else:
                Pg = np.ones(K)
                Pg[0] = 0.05
        hi = min(ku, K - 1)
        zf = np.mean(zeta[kl:hi + 1])
        delta = zf - zf_prev
        zf_prev = zf
        if zf <= 0:
            Pf = 0.05
        else:
            z = 10 * math.log10(zf)
            if z <= -10:
                Pf = 0.05
            elif delta >= 0:
                zpeak = min(max(z, 0.0), 10.0)
                Pf = 1.0
            elif z >= zpeak - 5:
                Pf = 1.0
            elif z <= zpeak - 10:
                Pf = 0.05
            else:
                Pf = 0.05 + (z - zpeak + 10) / 5 * 0.95
        q = np.minimum(1 - Pl * Pg * Pf, 0.95)
        xi = alpha * G2g + (1 - alpha) * np.maximum(gamma - 1, 0)
        xi = np.maximum(xi, xi_min)
        v = gamma * xi / (1 + xi)
        p = 1 / (1 + q / (1 - q) * (1 + xi) * np.exp(-v))
        e1 = np.array([omlsa_expint(t) for t in v])
        GH1 = np.where(v > 5, xi / (1 + xi), xi / (1 + xi) * np.exp(0.5 * e1))
        G = np.maximum(GH1 ** p * gh0 ** (1 - p), gh0)
        G2g = G ** 2 * gamma
        rows.append((lam.copy(), xi.copy(), p, G))
    return rows


def write_omlsa(path):
    x = test_signal(9 * 64 + 256, 23)
    y = x / 32768.0
    rows = omlsa_frames(y, 8000.0, 10)
    with open(path, "w") as f:
        f.write("# OM-LSA frames 1-10, 8000 Hz, 32 ms, 75 %, Bartlett, defaults\n")
        f.write("bins " + fmt(NPP_BINS) + "\n")
        f.write("input " + fmt(x) + "\n")
        for i, (lam, xi, p, G) in enumerate(rows, start=1):
            f.write("lambda.%d %s\n" % (i, fmt(lam[NPP_BINS])))
            f.write("xi.%d %s\n" % (i, fmt(xi[NPP_BINS])))
            f.write("p.%d %s\n" % (i, fmt(p[NPP_BINS])))
            f.write("G.%d %s\n" % (i, fmt(G[NPP_BINS])))


# ---------------------------------------------------------------- library

def write_library(path):
    with open(path, "w") as f:
        f.write("# scipy.special.exp1, scipy.signal.get_window(fftbins=False), numpy.fft.rfft\n")
        xs = np.concatenate([np.logspace(-10, math.log10(60), 200), [2.0, 2.0000001, 1.0, 5.0]])
        f.write("expint.x " + fmt(xs) + "\n")
        f.write("expint.e1 " + fmt(scipy.special.exp1(xs)) + "\n")
        for name in ("bartlett", "blackman", "hamming", "hann"):
            for n in (3, 8, 31, 255, 256):
                f.write("window.%s.%d %s\n" % (name, n, fmt(scipy.signal.get_window(name, n, fftbins=False))))
        rng = np.random.default_rng(5)
        for n in (256, 1410):
            x = rng.normal(0, 1, n)
            X = np.fft.rfft(x)
            f.write("rfft.%d.in %s\n" % (n, fmt(x)))
            f.write("rfft.%d.out %s\n" % (n, fmt(np.column_stack([X.real, X.imag]))))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_npp(os.path.join(OUT, "npp_frames.txt"))
    write_omlsa(os.path.join(OUT, "omlsa_frames.txt"))
    write_library(os.path.join(OUT, "library.txt"))
