#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Synthesises Tune Echo's sounds with SoX into sounds/ as Ogg Vorbis: the five notes
# of the keys 1 to 5 (a pentatonic scale, lowest first), the sounds of a right and a
# wrong echo, and the intro the library plays at start-up. The files are committed;
# run this to change them. Needs sox with its Ogg Vorbis format (Debian:
# sox, libsox-fmt-all).
set -euo pipefail
out=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sounds
mkdir -p "$out"
rate=44100
note() { # name frequency seconds
  sox -n -r $rate -c 1 -C 3 "$out/$1.ogg" synth "$3" pluck "$2" fade 0 "$3" 0.1 gain -n -3
}
note note-1 261.63 0.4
note note-2 293.66 0.4
note note-3 329.63 0.4
note note-4 392.00 0.4
note note-5 440.00 0.4
# Right: the scale up, quickly; wrong: a low buzz falling.
sox -n -r $rate -c 1 -C 3 "$out/right.ogg" synth 0.12 pluck 261.63 : synth 0.12 pluck 329.63 \
  : synth 0.12 pluck 392.00 : synth 0.4 pluck 523.25 fade 0 0.4 0.2 gain -n -3
sox -n -r $rate -c 1 -C 3 "$out/wrong.ogg" synth 0.5 square 150-90 fade 0 0.5 0.2 gain -n -9
# The intro: the tune 1 3 5 3 1 played slowly, the first tune a player hears.
sox -n -r $rate -c 1 -C 3 "$out/game-intro.ogg" synth 0.3 pluck 261.63 : synth 0.3 pluck 329.63 \
  : synth 0.3 pluck 440.00 : synth 0.3 pluck 329.63 : synth 0.6 pluck 261.63 \
  fade 0 1.8 0.3 gain -n -3
