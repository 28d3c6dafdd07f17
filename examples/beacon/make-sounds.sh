#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Synthesises Beacon's sounds with SoX into sounds/ as Ogg Vorbis: the beacon's
# pulse, which loops, the sounds of a catch and of a beacon lost, and the intro the
# library plays at start-up. The files are committed; run this to change them. Needs
# sox with its Ogg Vorbis format (Debian: sox, libsox-fmt-all).
set -euo pipefail
out=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sounds
mkdir -p "$out"
rate=44100
# A bright pulse, then a rest: a second in all, looped while the beacon is out.
sox -n -r $rate -c 1 -C 3 "$out/beacon.ogg" synth 0.25 square 660 fade 0 0.25 0.1 gain -n -6 \
  pad 0 0.15
sox -n -r $rate -c 1 -C 3 "$out/catch.ogg" synth 0.1 pluck 523.25 : synth 0.3 pluck 783.99 \
  fade 0 0.3 0.15 gain -n -3
sox -n -r $rate -c 1 -C 3 "$out/lost.ogg" synth 0.6 sawtooth 300-120 fade 0 0.6 0.3 gain -n -9
sox -n -r $rate -c 1 -C 3 "$out/game-intro.ogg" synth 0.2 square 440 : synth 0.2 square 660 \
  : synth 0.5 square 880 fade 0 0.9 0.3 gain -n -9
