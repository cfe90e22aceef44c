#!/usr/bin/python3
"""Makes pse_fixtures.txt, the oracle of the power spectrum tests.

Needs python3-numpy and python3-scipy; run from this folder:
    /usr/bin/python3 make_pse_fixtures.py > pse_fixtures.txt
The tests only read the text file.

Sections: "# name" followed by whitespace-separated numbers.
  signal            1000 int16 samples at 8000 Hz (tone + noise)
  welch/W/O         scipy.signal.welch of the signal with window W
                    (get_window(W, 64, fftbins=False)), nperseg 64,
                    noverlap 64 - hop, hop = trunc(64 - 64 * O / 100),
                    two-sided density, no detrend; then its std(ddof=1)
  periodogram/W     scipy.signal.periodogram of the first 480 samples
  mvsignal          2400 int16 samples: two tones (1000 Hz, 2500 Hz) in
                    white noise at 10 dB SNR
  mv/P              the averaged minimum variance spectrum of mvsignal
                    (N = 240, hop 120, order P): per segment
                    |1 / (fs e^H R^-1 e)| at w = pi j / N, R the Toeplitz
                    matrix of the plain autocorrelation, numpy.linalg.inv
  toeplitz/n        r (n values) of an SPD Toeplitz matrix, then the
                    n*n values of numpy.linalg.inv of it, row by row
"""
import numpy as np
from scipy import signal as sps
from scipy.linalg import toeplitz

FS = 8000
WINDOWS = {"Rectangular": "boxcar", "Hamming": "hamming", "Hann": "hann",
           "Bartlett": "bartlett", "Blackman": "blackman"}


def section(name, values):
    print("# " + name)
    values = np.asarray(values).ravel()
    for i in range(0, len(values), 6):
        print(" ".join(repr(float(v)) for v in values[i:i + 6]))


def main():
    rng = np.random.default_rng(20261214)
    t = np.arange(1000)
    x = np.round(8000 * np.sin(2 * np.pi * 440 * t / FS) + 1500 * rng.standard_normal(1000))
    x = np.clip(x, -32768, 32767).astype(np.int16)
    section("signal", x)
    xd = x.astype(np.float64)
    n = 64
    for name, wname in WINDOWS.items():
        w = sps.get_window(wname, n, fftbins=False)
        for ov in (0, 50, 80):
            hop = int(np.float32(n) - np.float32(n) * np.float32(ov) / np.float32(100))
            _, p = sps.welch(xd, FS, window=w, nperseg=n, noverlap=n - hop, detrend=False,
                             return_onesided=False, scaling="density")
            section("welch/%s/%d" % (name, ov), np.append(p, np.std(p, ddof=1)))
        w = sps.get_window(wname, 480, fftbins=False)
        _, p = sps.periodogram(xd[:480], FS, window=w, detrend=False, return_onesided=False,
                               scaling="density")
        section("periodogram/%s" % name, p)

    t = np.arange(2400)
    tones = np.sin(2 * np.pi * 1000 * t / FS) + np.sin(2 * np.pi * 2500 * t / FS)
    noise = rng.standard_normal(2400)
    noise *= np.sqrt(np.mean(tones ** 2) / np.mean(noise ** 2) / 10)  # 10 dB SNR
    y = np.round(6000 * (tones + noise)).astype(np.int16)
    section("mvsignal", y)
    yd = y.astype(np.float64)
    n, hop = 240, 120
    for order in (15, 25, 200):
        m = np.zeros(n)
        count = 0
        for start in range(0, len(yd) - n + 1, hop):
            seg = yd[start:start + n]
            r = np.array([np.dot(seg[:n - k], seg[k:]) for k in range(order)])
            inv = np.linalg.inv(toeplitz(r))
            for j in range(n):
                e = np.exp(1j * np.pi * j / n * np.arange(order))
                m[j] += abs(1.0 / (FS * (e.conj() @ inv @ e)))
            count += 1
        section("mv/%d" % order, m / count)

    for size in (3, 8, 25):
        seq = rng.standard_normal(4 * size)
        r = np.array([np.dot(seq[:len(seq) - k], seq[k:]) for k in range(size)])
        r[0] *= 1.5  # well inside the positive-definite cone
        section("toeplitz/%d" % size, np.append(r, np.linalg.inv(toeplitz(r))))


if __name__ == "__main__":
    main()
