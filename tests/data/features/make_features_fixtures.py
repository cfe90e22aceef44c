#!/usr/bin/python3
"""Makes the oracle of the speech feature tests: speech.wav and features_fixtures.txt.

Needs espeak-ng, sox, praat, python3-numpy and python3-scipy; run from this folder:
    /usr/bin/python3 make_features_fixtures.py
The tests only read the two files.

speech.wav: espeak-ng speech resampled by sox to 16000 Hz, 16-bit mono.

Sections of features_fixtures.txt ("# name", then numbers):
  praat_f0        time (s) and F0 (Hz, 0 = unvoiced) pairs of Praat's
                  autocorrelation pitch tracker ("To Pitch: 0.01, 75, 600")
  lowpass_out     scipy.signal.lfilter(h, 1, y)[:3000], y the clip divided
                  by its largest sample, h the taps of LowPassTaps.cpp
  frames          per frame of the default analysis (30 ms, no overlap,
                  centre clipping 65 %, 50 .. 400 Hz): energy, zero
                  crossings, then for autocorrelation, cross-correlation,
                  cepstrum and AMDF the lag and a near-tie flag. Maxima
                  (minima) within 0.1 % count as equal and the first wins;
                  the flag is 1 when a value lies within 1e-4 of a boundary
                  of that choice, where rounding may pick another lag
  rowframes       frame numbers whose rows follow
  rows/J/M        the first 480 values of method M's row of frame J
                  (0 autocorrelation, 1 cross-correlation, 2 cepstrum, 3 AMDF)
  median_in       a track of 40 values
  median/W        scipy.ndimage.median_filter(track, W, mode='nearest')
"""
import os
import re
import subprocess
import tempfile

import numpy as np
from scipy import ndimage
from scipy import signal as sps
from scipy.io import wavfile

FS = 16000
TEXT = "Speech analysis finds the pitch of every voiced frame in this sentence."
TAPS = "../../../src/core/modules/analysis/features/LowPassTaps.cpp"
PRAAT = """form Pitch
  sentence wav
  sentence out
endform
sound = Read from file: wav$
pitch = To Pitch: 0.01, 75, 600
n = Get number of frames
writeFile: out$, ""
for i to n
  t = Get time from frame number: i
  f = Get value in frame: i, "Hertz"
  if f = undefined
    f = 0
  endif
  appendFileLine: out$, fixed$(t, 5), " ", fixed$(f, 4)
endfor
"""
TIE_FRACTION = 1e-3  # maxima (minima) this close count as equal: the first wins
NEAR = 1e-4


def section(out, name, values):
    out.write("# %s\n" % name)
    values = np.asarray(values, dtype=np.float64).ravel()
    for i in range(0, len(values), 8):
        out.write(" ".join("%.10g" % v for v in values[i:i + 8]) + "\n")


def taps():
    text = open(TAPS).read().split("{", 1)[1]
    return np.array([float(v) for v in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", text)])


def first_near_best(vals, maximum):
    """Index of the first value within TIE_FRACTION of the best (largest or
    smallest, relative to the spread for minima), moved on to the top (or
    bottom) of its own peak; and whether a value lies within NEAR of the
    boundary, where float rounding could change the choice."""
    vals = np.asarray(vals, dtype=np.float64)
    if maximum:
        top = vals.max()
        level = top - TIE_FRACTION * top
        k = int(np.nonzero(vals >= level)[0][0])
        while k + 1 < len(vals) and vals[k + 1] > vals[k]:
            k += 1
        near = np.any(np.abs(vals - level) < NEAR * max(abs(top), 1e-12))
    else:
        low, spread = vals.min(), vals.max()
        level = low + TIE_FRACTION * (spread - low)
        k = int(np.nonzero(vals <= level)[0][0])
        while k + 1 < len(vals) and vals[k + 1] < vals[k]:
            k += 1
        near = np.any(np.abs(vals - level) < NEAR * max(spread, 1e-12))
    steps = np.abs(np.diff(vals))
    near = near or np.any(steps[max(k - 1, 0):k + 1] < NEAR * max(abs(vals[k]), 1e-12))
    return k, bool(near)


def peak_search(row, start, lo, hi, L):
    """Largest value > 0 at lags start.. with lo < k < hi; (lag, tie)."""
    first, end = max(start, lo + 1), min(L, hi)
    if end <= first or np.max(row[first:end]) <= 0:
        return max(start, 1), bool(end > first and np.max(row[first:end]) > -NEAR)
    k, tie = first_near_best(row[first:end], True)
    return max(first + k, 1), tie


def analyse(s, h):
    y = s.astype(np.float64) / s.max()
    x = sps.lfilter(h, 1, y)
    N = int(FS * 30 * 0.001)
    L = 4
    while L < N:
        L *= 2
    H = N
    K = -(-len(s) // H)
    lo, hi = FS // 400, FS // 50
    frames, rows = [], {}
    for J in range(K):
        start = J * H
        c = min(N, len(s) - start)
        A = np.zeros(L)
        A[:c] = x[start:start + c]
        B = np.zeros(L)
        B[:c] = y[start:start + c]
        e = np.mean(A[:N] ** 2)
        neg = A[:N] < 0
        z = int(np.sum(neg[1:] != neg[:-1]))
        T = 0.65 * max(A.max(), -A.min())
        C = np.where(A >= T, A - T, np.where(A <= -T, A + T, 0.0))
        C2 = np.concatenate([C, np.zeros(L)])
        R = np.correlate(C, C, "full")[L - 1:]
        R = R / R[0] if R[0] > 0 else np.zeros(L)
        below = np.nonzero(R < 0.2 * R[0])[0]
        g = int(below[0]) if len(below) else L
        lag_r, tie_r = peak_search(R, g, lo, hi, L)
        tie_r = tie_r or bool(np.any(np.abs(R[:g + 1] - 0.2) < NEAR))
        T2 = (L - 1) // 2
        first = np.sqrt(np.sum(C2[:T2 + 1] ** 2))
        X = np.zeros(L)
        for i in range(L):
            den = np.sqrt(np.sum(C2[i:i + T2 + 1] ** 2)) * first
            num = np.dot(C2[:T2 + 1], C2[i:i + T2 + 1])
            X[i] = num / den if den > 0 else 0.0
        below = np.nonzero(X < 0.2)[0]
        off = int(below[0]) if len(below) else L
        lag_x, tie_x = peak_search(X, off, lo, hi, L)
        tie_x = tie_x or bool(np.any(np.abs(X[:off + 1] - 0.2) < NEAR))
        mag = np.abs(np.fft.fft(B))
        cep = np.real(np.fft.ifft(np.log10(mag)))
        lag_c, tie_c = 20, False
        first, end = max(40, lo + 1), min(240, hi, L)
        if not np.all(B == 0) and end > first and np.max(cep[first:end]) > 0:
            k, tie_c = first_near_best(cep[first:end], True)
            lag_c = first + k
        D = np.array([np.sum(np.abs(C2[i:i + N // 2 + 1] - C2[:N // 2 + 1])) for i in range(N)])
        k, tie_d = first_near_best(D[lo:min(hi, N)], False)
        lag_d = lo + k
        frames.append([e, z, lag_r, tie_r, lag_x, tie_x, lag_c, tie_c, lag_d, tie_d])
        rows[J] = [R[:N], X[:N], cep[:N], D[:N]]
    return y, x, np.array(frames, dtype=np.float64), rows


def main():
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        subprocess.run(["espeak-ng", "-v", "en", "-s", "150", "-w", raw, TEXT], check=True)
        subprocess.run(["sox", raw, "-r", str(FS), "-b", "16", "-c", "1", "speech.wav"], check=True)
        script = os.path.join(tmp, "f0.praat")
        open(script, "w").write(PRAAT)
        f0 = os.path.join(tmp, "f0.txt")
        subprocess.run(["praat", "--run", script, os.path.abspath("speech.wav"), f0], check=True)
        praat = np.loadtxt(f0)
    rate, s = wavfile.read("speech.wav")
    assert rate == FS and s.dtype == np.int16
    h = taps()
    assert len(h) == 204
    y, x, frames, rows = analyse(s, h)
    energy = frames[:, 0]
    voiced = [J for J in range(len(frames)) if energy[J] > 0.05 * energy.max()]
    pick = voiced[:: max(1, len(voiced) // 4)][:4]
    with open("features_fixtures.txt", "w") as out:
        section(out, "praat_f0", praat)
        section(out, "lowpass_out", x[:3000])
        section(out, "frames", frames)
        section(out, "rowframes", pick)
        for J in pick:
            for m in range(4):
                section(out, "rows/%d/%d" % (J, m), rows[J][m])
        rng = np.random.default_rng(7)
        track = np.round(100 + 60 * rng.standard_normal(40))
        section(out, "median_in", track)
        for w in (3, 5, 7, 9, 11):
            section(out, "median/%d" % w, ndimage.median_filter(track, w, mode="nearest"))


if __name__ == "__main__":
    main()
