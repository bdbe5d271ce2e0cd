#!/usr/bin/env bash
# Synthesises the game's sound clips into assets/Resources/sounds/ with sox.
#
# Developer tool, not a build dependency (the build only loads the committed WAV files):
#   apt-get install sox
# Every clip is made from plain waveforms here (our own work, CC0): 44.1 kHz, 16-bit mono,
# faded in and out so that none starts or ends with a click, and normalised to a peak level
# set per clip (-1 to -9 dBFS) so that short pops and long chimes sound about equally loud.
#
# Usage: tools/sound/make_sounds.sh
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="$(cd "$here/../.." && pwd)/assets/Resources/sounds"
mkdir -p "$out"
command -v sox >/dev/null || { echo "make_sounds: missing tool sox" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fmt=(-r 44100 -c 1 -b 16)
# -R: noise and dither repeat from run to run, so the clips are the same each time.
sox() { command sox -R "$@"; }

# note OUT TYPE FREQ LENGTH [EFFECTS...]: one tone with a 4 ms attack and an exponential decay.
note() {
  local target="$1" type="$2" freq="$3" length="$4"
  shift 4
  sox -n "${fmt[@]}" "$target" synth "$length" "$type" "$freq" \
    fade q 0.004 fade l 0 "$length" "$(awk -v l="$length" 'BEGIN { print l - 0.004 }')" "$@"
}

# delayed IN SECONDS: a sox pipe of IN starting SECONDS later, for mixing.
delayed() { echo "|sox -R $1 -p pad $2"; }

# finish IN NAME PEAK_DB [EFFECTS...]: shared tail: effects, DC blocked, soft edges, normalised.
finish() {
  local source="$1" name="$2" peak="$3"
  shift 3
  sox "$source" "${fmt[@]}" "$work/$name.fx.wav" "$@" channels 1
  sox "$work/$name.fx.wav" "${fmt[@]}" "$work/$name.raw.wav" highpass 30 fade q 0.002 -0 0.02
  sox "$work/$name.raw.wav" "${fmt[@]}" "$out/$name.wav" gain -n "$peak"
}

# flip: a short paper flick, band-limited noise with a quick swell and fall.
sox -n "${fmt[@]}" "$work/flick.wav" synth 0.14 pinknoise band 2600 1800 fade h 0.025 0.14 0.11
note "$work/tick.wav" sine 950 0.03
sox -m "$work/flick.wav" "$work/tick.wav" "$work/flip_mix.wav"
finish "$work/flip_mix.wav" flip -6

# match: a bright rising two-note chime (C6 then G6) with a soft octave shimmer.
note "$work/m1.wav" pluck 1046.5 0.35
note "$work/m2.wav" pluck 1568.0 0.55
note "$work/m3.wav" sine 2093.0 0.45 gain -10
sox -m "$work/m1.wav" "$(delayed "$work/m2.wav" 0.09)" "$(delayed "$work/m3.wav" 0.09)" "$work/match_mix.wav"
finish "$work/match_mix.wav" match -1 lowpass 6500 pad 0 0.25 reverb 35 50 40

# mismatch: a soft low "uh-oh", two falling muted notes.
note "$work/x1.wav" sawtooth 233.1 0.16 gain -6 lowpass 650 lowpass 650
note "$work/x2.wav" sawtooth 174.6 0.26 gain -6 lowpass 550 lowpass 550
sox -m "$work/x1.wav" "$(delayed "$work/x2.wav" 0.14)" "$work/mismatch_mix.wav"
finish "$work/mismatch_mix.wav" mismatch -4 tremolo 18 30

# win: a short fanfare, C5 E5 G5 up to a C major chord held by a soft triangle pad.
i=0
parts=()
for step in "523.25 0.00" "659.25 0.11" "783.99 0.22"; do
  read -r freq at <<<"$step"
  note "$work/w$i.wav" pluck "$freq" 0.30
  if [[ "$at" == 0.00 ]]; then parts+=("$work/w$i.wav"); else parts+=("$(delayed "$work/w$i.wav" "$at")"); fi
  i=$((i + 1))
done
for freq in 1046.5 1318.5 1568.0; do
  note "$work/w$i.wav" pluck "$freq" 1.10
  sox -n "${fmt[@]}" "$work/s$i.wav" synth 1.00 triangle "$freq" gain -14 fade q 0.03 1.00 0.65
  parts+=("$(delayed "$work/w$i.wav" 0.34)" "$(delayed "$work/s$i.wav" 0.34)")
  i=$((i + 1))
done
sox -m "${parts[@]}" "$work/win_mix.wav"
finish "$work/win_mix.wav" win -1 lowpass 6000 pad 0 0.3 reverb 45 50 60

# click: a round, quick pop for buttons.
sox -n "${fmt[@]}" "$work/click_mix.wav" synth 0.06 sine 1400:500 fade q 0.002 0.06 0.05
finish "$work/click_mix.wav" click -9

# back: the same pop, falling in two steps, for leaving a level.
note "$work/b1.wav" sine 880 0.07
note "$work/b2.wav" sine 587.3 0.10
sox -m "$work/b1.wav" "$(delayed "$work/b2.wav" 0.06)" "$work/back_mix.wav"
finish "$work/back_mix.wav" back -5

echo "make_sounds: clips written under $out"
