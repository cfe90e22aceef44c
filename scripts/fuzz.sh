#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs the WAV
# reader and speech-model reader fuzzers: scripts/fuzz.sh [SECONDS] (default 60
# each).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
command -v clang++ >/dev/null || { echo "clang++ is not installed; skipping the fuzzer"; exit 0; }
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DWAVELORE_GUI=OFF -DWAVELORE_TESTS=ON -DWAVELORE_BENCH=OFF -DWAVELORE_FUZZ=ON -DWAVELORE_SANITIZE=ON >/dev/null
cmake --build "$root/build-fuzz" --target fuzz_wavreader fuzz_mixmaxmodel -j "$(nproc)"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$root"/tests/fuzz/corpus/* "$corpus"/ 2>/dev/null || true
"$root/build-fuzz/tests/fuzz/fuzz_wavreader" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus"
model_corpus="$(mktemp -d)"
trap 'rm -rf "$corpus" "$model_corpus"' EXIT
cp "$root"/tests/fuzz/corpus-mixmax/* "$model_corpus"/ 2>/dev/null || true
"$root/build-fuzz/tests/fuzz/fuzz_mixmaxmodel" -max_total_time="$seconds" -max_len=20000 -print_final_stats=1 "$model_corpus"
