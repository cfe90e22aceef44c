#!/usr/bin/env python3
"""Makes the offline oracles of the phone line filter tests:
tests/data/phoneline/lfilter.txt holds an input of 600 16-bit samples (noise
with a loud burst that drives the outputs into saturation), a 257-tap FIR
(single-precision values) and a 4th-order IIR, and their outputs from
scipy.signal.lfilter, rounded to nearest and saturated to 16 bits.

Run from the repository root:  python3 scripts/make_phoneline_fixtures.py
"""
import os

import numpy as np
from scipy.signal import butter, lfilter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    rng = np.random.default_rng(20261214)
    x = np.round(rng.normal(0, 3000, 600)).astype(np.int64)
    x[300:340] = np.where(np.arange(40) % 8 < 4, 32767, -32768)
    x = np.clip(x, -32768, 32767)
    fir = (rng.normal(0, 0.05, 257) * np.hanning(257)).astype(np.float32)
    fir[128] = np.float32(1.5)
    b, a = butter(4, 0.2)
    a = a * 2.0  # not normalised: the filter divides by a0
    b = b * 2.0 * 1.7
    y_fir = np.clip(np.rint(lfilter(fir.astype(np.float64), [1.0], x.astype(np.float64))), -32768, 32767)
    y_iir = np.clip(np.rint(lfilter(b, a, x.astype(np.float64))), -32768, 32767)
    path = os.path.join(ROOT, "tests", "data", "phoneline", "lfilter.txt")
    with open(path, "w") as f:
        f.write("# scripts/make_phoneline_fixtures.py: scipy.signal.lfilter, rounded and saturated\n")
        f.write("input " + " ".join(str(int(v)) for v in x) + "\n")
        f.write("fir " + " ".join("%.9e" % v for v in fir) + "\n")
        f.write("iir_b " + " ".join("%.17g" % v for v in b) + "\n")
        f.write("iir_a " + " ".join("%.17g" % v for v in a) + "\n")
        f.write("fir_out " + " ".join(str(int(v)) for v in y_fir) + "\n")
        f.write("iir_out " + " ".join(str(int(v)) for v in y_iir) + "\n")


if __name__ == "__main__":
    main()
