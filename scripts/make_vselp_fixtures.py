#!/usr/bin/env python3
"""Makes the offline oracle of the VSELP pre-filter test:
tests/data/phoneline/vselp_highpass.txt holds |H| in dB of the 4th-order
high-pass at a few frequencies, from scipy.signal.freqz at 8 kHz.

Run from the repository root:  python3 scripts/make_vselp_fixtures.py
"""
import os

import numpy as np
from scipy.signal import freqz

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
B = [0.898025036, -3.59010601, 5.38416243, -3.59010601, 0.898024917]
A = [1.0, -3.78284979, 5.37379122, -3.39733505, 0.806448996]
FREQS = [30, 50, 80, 100, 110, 120, 130, 150, 200, 300, 500, 1000, 2000, 3000, 3900]


def main():
    w, h = freqz(B, A, worN=np.array(FREQS, dtype=float), fs=8000)
    path = os.path.join(ROOT, "tests", "data", "phoneline", "vselp_highpass.txt")
    with open(path, "w") as f:
        f.write("# frequency_hz magnitude_db (scipy.signal.freqz, fs 8000; scripts/make_vselp_fixtures.py)\n")
        for fr, v in zip(w, h):
            f.write("%g %.6f\n" % (fr, 20 * np.log10(abs(v))))


if __name__ == "__main__":
    main()
