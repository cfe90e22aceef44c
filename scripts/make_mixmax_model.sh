#!/usr/bin/env bash
# Makes the default Mix-Max speech model, data/MixMax Module/speech.mmx (run by
# hand, never by the build or the tests): espeak-ng speaks the sentences below
# in several male and female voices, sox resamples the speech to 8 kHz mono
# 16 bits, and the developer tool trains a model with the dialog's Reset
# settings (frame 256, 20 mixtures, 5 iterations, Rectangular window).
#   scripts/make_mixmax_model.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/src/app/wavelore_mixmax_train"
[ -x "$tool" ] || { echo "build the wavelore_mixmax_train target first ($tool)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sentences=(
  "The workshop at the end of the lane repairs old clocks and bicycles."
  "Seven yellow boats drifted slowly past the harbour wall at dawn."
  "Please remember to water the tomatoes before you leave on Friday."
  "A quiet voice on the radio read the weather for the northern islands."
  "Our neighbour baked bread every morning and shared it with the street."
  "The museum keeps a map that shows the river as it was long ago."
  "Thick fog covered the valley, so the train waited at the bridge."
  "She counted the coins twice and wrote the total in a small notebook."
  "Heavy rain is expected tonight, with strong winds along the coast."
  "The children painted the fence green and then washed their brushes."
  "If the kettle whistles, turn off the stove and pour the tea."
  "He found an envelope of faded photographs under the loose floorboard."
  "Most of the apples fell during the storm, but the pears survived."
  "The library opens at nine and closes early on public holidays."
  "Two owls called to each other across the dark and silent field."
  "We followed the narrow path until it reached a wooden gate."
)
voices=(en+m1 en+f2 en-us+m3 en-us+f4 en+m7 en+f3)

i=0
for v in "${voices[@]}"; do
  for s in "${sentences[@]}"; do
    espeak-ng -v "$v" -s 150 -w "$work/raw_$i.wav" "$s"
    sox "$work/raw_$i.wav" -r 8000 -c 1 -b 16 "$work/s_$(printf %04d $i).wav" vol 0.8
    i=$((i + 1))
  done
done
sox "$work"/s_*.wav "$work/speech.wav"
mkdir -p "$root/data/MixMax Module"
"$tool" "$work/speech.wav" "$root/data/MixMax Module/speech.mmx" 256 20 5 4
ls -l "$root/data/MixMax Module/speech.mmx"
