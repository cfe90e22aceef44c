#!/usr/bin/env python3
"""Turns the constant tables of the G.729 / Annex D fixed-point C description
(../shared/reference/g729d: tab_ld8k.c and tabld8kd.c) into
src/core/modules/applications/phoneline/g729/G729Tables.cpp and .h.

Run from the repository root:  python3 scripts/gen_g729_tables.py
Only constant data is taken: every `Word16`/`Word32` array initialiser, with
its dimensions and element expressions worked out from the #defines of
ld8k.h and ld8kd.h. The two mode variables of tabld8kd.c are not tables and
are left out (the coder keeps its rate in its own objects).
"""
import hashlib
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.normpath(os.path.join(ROOT, "..", "shared", "reference", "g729d"))
OUT_DIR = os.path.join(ROOT, "src", "core", "modules", "applications", "phoneline", "g729")
COMMIT = "0df1ddadc314a897a3182003014ea368ee6716cd"
FOLDER = "jni/g729/ITU-samples-200701/Soft/g729AnnexD/c_code"
INPUTS = ["tab_ld8k.c", "tabld8kd.c"]

# C name -> (our name, comment)
NAMES = {
    "hamwindow": ("kLpWindow", "LP analysis window, Q15"),
    "lag_h": ("kLagWindowHi", "lag window, high part (DPF)"),
    "lag_l": ("kLagWindowLo", "lag window, low part (DPF)"),
    "table": ("kCosTable", "cos(x) in Q15 on 64 points of [0, pi]"),
    "slope": ("kAcosSlope", "slope of acos, Q12"),
    "table2": ("kCos2Table", "cos(x) in Q15, second grid"),
    "slope_cos": ("kCosSlope", "slope of cos, Q12"),
    "slope_acos": ("kAcosSlope2", "slope of acos, Q12"),
    "lspcb1": ("kLspCb1", "first LSP stage, Q13"),
    "lspcb2": ("kLspCb2", "second LSP stage, Q13"),
    "fg": ("kLspMaPred", "MA predictor of the LSPs, Q15"),
    "fg_sum": ("kLspMaSum", "1 - sum of the MA predictor, Q15"),
    "fg_sum_inv": ("kLspMaSumInv", "inverse of kLspMaSum, Q12"),
    "grid": ("kLspGrid", "Chebyshev search grid, Q15"),
    "inter_3": ("kInter3", "1/3 interpolation filter for the correlation, Q15"),
    "inter_3l": ("kInter3Long", "1/3 interpolation filter for the excitation, Q15"),
    "pred": ("kGainPred", "MA gain prediction coefficients, Q13"),
    "gbk1": ("kGainCb1", "gain codebook stage 1 (8 kbit/s)"),
    "gbk2": ("kGainCb2", "gain codebook stage 2 (8 kbit/s)"),
    "map1": ("kGainMap1", ""),
    "map2": ("kGainMap2", ""),
    "coef": ("kGainCoef", ""),
    "L_coef": ("kGainCoefL", ""),
    "thr1": ("kGainThr1", ""),
    "thr2": ("kGainThr2", ""),
    "imap1": ("kGainImap1", ""),
    "imap2": ("kGainImap2", ""),
    "tab_hup_s": ("kPstUpShort", "post-filter up-sampling, short filters"),
    "tab_hup_l": ("kPstUpLong", "post-filter up-sampling, long filters"),
    "b100": ("kPostHpB", "post-processing high-pass 100 Hz, Q13"),
    "a100": ("kPostHpA", ""),
    "b140": ("kPreHpB", "pre-processing high-pass 140 Hz, Q12, halved"),
    "a140": ("kPreHpA", ""),
    "bitsno": ("kBits8k", "bits of each parameter at 8 kbit/s"),
    "tabpow": ("kPow2Table", ""),
    "tablog": ("kLog2Table", ""),
    "tabsqr": ("kInvSqrtTable", ""),
    "tab_zone": ("kTamingZone", "taming zone of each lag"),
    "gbk1_6k": ("kGainCb1Low", "gain codebook stage 1 (6.4 kbit/s)"),
    "gbk2_6k": ("kGainCb2Low", "gain codebook stage 2 (6.4 kbit/s)"),
    "coef_6k": ("kGainCoefLow", ""),
    "L_coef_6k": ("kGainCoefLLow", ""),
    "thr1_6k": ("kGainThr1Low", ""),
    "thr2_6k": ("kGainThr2Low", ""),
    "map1_6k": ("kGainMap1Low", ""),
    "imap1_6k": ("kGainImap1Low", ""),
    "map2_6k": ("kGainMap2Low", ""),
    "imap2_6k": ("kGainImap2Low", ""),
    "trackTable0": ("kTrack0Low", "pulse positions of track 0 (6.4 kbit/s)"),
    "trackTable1": ("kTrack1Low", "pulse positions of track 1 (6.4 kbit/s)"),
    "grayEncode": ("kGrayEncode", ""),
    "grayDecode": ("kGrayDecode", ""),
    "ph_imp_low": ("kPhaseDispLow", "phase dispersion, low, Q15"),
    "ph_imp_mid": ("kPhaseDispMid", "phase dispersion, middle, Q15"),
    "bitsno_6k": ("kBits6k", "bits of each parameter at 6.4 kbit/s"),
}


def strip_comments(text):
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


def defines():
    env = {}
    for name in ("ld8k.h", "ld8kd.h"):
        with open(os.path.join(SRC, name), encoding="latin-1") as f:
            text = strip_comments(f.read())
        for m in re.finditer(r"^\s*#define\s+(\w+)\s+(.+?)\s*$", text, flags=re.M):
            key, value = m.group(1), m.group(2)
            if "(" in key:
                continue
            env[key] = value
    return env


def evaluate(expr, env, depth=0):
    expr = re.sub(r"\((Word16|Word32|short)\)", "", expr)
    expr = re.sub(r"(\d+)L\b", r"\1", expr)

    def sub(m):
        word = m.group(0)
        if word in env:
            return "(" + str(evaluate(env[word], env, depth + 1)) + ")"
        raise KeyError(word)
    expr = re.sub(r"[A-Za-z_]\w*", sub, expr)
    return int(eval(expr, {"__builtins__": {}}))


def tables(name, env):
    path = os.path.join(SRC, name)
    with open(path, "rb") as f:
        raw = f.read()
    text = strip_comments(raw.decode("latin-1"))
    found = []
    for m in re.finditer(r"\bWord(16|32)\s+(\w+)((?:\s*\[[^\]]*\])+)\s*=\s*\{(.*?)\}\s*;", text, flags=re.S):
        bits, cname, dims_text, body = m.group(1), m.group(2), m.group(3), m.group(4)
        dims = [d.strip() for d in re.findall(r"\[([^\]]*)\]", dims_text)]
        values = [evaluate(v.strip(), env) for v in re.sub(r"[{}]", ",", body).split(",") if v.strip()]
        shape = [evaluate(d, env) if d else None for d in dims]
        total = 1
        for d in shape:
            if d:
                total *= d
        if shape[0] is None:
            inner = total
            shape[0] = len(values) // inner
            total = shape[0] * inner
        assert len(values) == total, (cname, len(values), total)
        found.append((bits, cname, shape, values))
    return found, hashlib.sha256(raw).hexdigest()


def fmt(values, per_line=10, indent="    "):
    return "\n".join(indent + ", ".join(str(v) for v in values[i:i + per_line]) + ","
                     for i in range(0, len(values), per_line))


def main():
    env = defines()
    with open(os.path.join(SRC, "readme.txt"), encoding="latin-1") as f:
        readme = f.read()
    # The copyright lines go into the sources; the paragraph on the terms under
    # which the authors give the C description is quoted whole in README.md.
    notice = readme[readme.index("SOFTWARE AND INTELLECTUAL PROPERTY"):readme.index("The copy of the source C code")]
    notice = [l.rstrip() for l in notice.strip().splitlines()]
    everything, hashes = [], []
    for name in INPUTS:
        found, digest = tables(name, env)
        everything += found
        hashes.append((name, digest))
    head = []
    head.append("// Generated by scripts/gen_g729_tables.py. Do not edit.")
    head.append("// Source: the G.729 / Annex D fixed-point C description, version 1.3 (G.729")
    head.append("// Software Package Release 2, November 2006), public repository")
    head.append("// opentelecoms-org/lumicall, commit " + COMMIT + ",")
    head.append("// folder " + FOLDER + ":")
    for name, digest in hashes:
        head.append("//   %s  SHA-256 %s" % (name, digest))
    head.append("//")
    head.append("// The notice that goes with these numbers (from readme.txt of the package):")
    for l in notice:
        head.append("//" + ((" " + l) if l else ""))
    head.append("//")
    head.append("// The terms under which the authors give the C description, version 1.3,")
    head.append("// are quoted whole in README.md (Licence).")
    head.append("")

    h = list(head)
    h.append("#pragma once")
    h.append("")
    h.append("#include <cstdint>")
    h.append("")
    h.append("namespace g729 {")
    h.append("")
    cpp = list(head)
    cpp.append('#include "core/modules/applications/phoneline/g729/G729Tables.h"')
    cpp.append("")
    cpp.append("namespace g729 {")
    cpp.append("")
    for bits, cname, shape, values in everything:
        ours, comment = NAMES[cname]
        ctype = "int16_t" if bits == "16" else "int32_t"
        dims = "".join("[%d]" % d for d in shape)
        decl = "extern const %s %s%s;" % (ctype, ours, dims)
        h.append(decl + ("  // " + comment if comment else ""))
        cpp.append("const %s %s%s = {" % (ctype, ours, dims))
        if len(shape) == 1:
            cpp.append(fmt(values))
        else:
            inner = 1
            for d in shape[1:]:
                inner *= d
            for i in range(0, len(values), inner):
                cpp.append("    {" + ", ".join(str(v) for v in values[i:i + inner]) + "},"
                           if len(shape) == 2 else
                           "    {" + ", ".join("{" + ", ".join(str(v) for v in values[i + j:i + j + shape[2]]) + "}"
                                               for j in range(0, inner, shape[2])) + "},")
        cpp.append("};")
        cpp.append("")
    h.append("")
    h.append("}  // namespace g729")
    cpp.append("}  // namespace g729")
    with open(os.path.join(OUT_DIR, "G729Tables.h"), "w") as f:
        f.write("\n".join(h) + "\n")
    with open(os.path.join(OUT_DIR, "G729Tables.cpp"), "w") as f:
        f.write("\n".join(cpp) + "\n")


if __name__ == "__main__":
    main()
