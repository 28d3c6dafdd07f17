#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Synthesises every Pivotrix sound from scratch with SoX and encodes it to
# Ogg Vorbis in sounds/.  No recorded samples are used: every note is built
# from sine, triangle, sawtooth, square, noise or SoX's plucked-string
# generator.  The generated .ogg files are committed, so players never need
# to run this; it exists so the sounds can be changed and rebuilt.
#
# The sounds are balanced by loudness, not by peak: a sustained buzz and a
# short tick at the same peak differ by many decibels to the ear.  Every
# effect is set to one EBU R128 loudness, the menu music well under it, and
# the finished files are measured and checked (the test suite runs the same
# check on the committed files).
#
# Needs: sox, oggenc and loudgain (Debian: sox, vorbis-tools, loudgain;
# scripts/install-deps.sh sounds).
# Usage: scripts/make-sounds.sh            rebuild sounds/ and check it
#        scripts/make-sounds.sh --check [DIR]
#                                          only measure and check DIR (default sounds/)
set -euo pipefail
# A failed measurement inside $(...) must stop the script, not pass as a figure.
shopt -s inherit_errexit

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT_DIR="$ROOT/sounds"
RATE=44100

# Loudness, measured with LOUDNESS_METER (EBU R128 integrated loudness and
# true peak).  Every effect is made at TARGET_LUFS and must stay within
# EFFECT_TOLERANCE_LU of it.  The menu plays its music at MUSIC_VOLUME of
# full volume, under speech, so at that volume it is made MUSIC_UNDER_LU
# below the target and must stay at least MUSIC_MIN_UNDER_LU below the
# quietest effect.  No sound may have a true peak above MAX_TRUE_PEAK_DBTP.
LOUDNESS_METER=loudgain
TARGET_LUFS=-16
EFFECT_TOLERANCE_LU=2
MUSIC_VOLUME=0.75
MUSIC_UNDER_LU=6
MUSIC_MIN_UNDER_LU=4
MAX_TRUE_PEAK_DBTP=-1
# A sound shorter than this is measured looped (whole copies) to at least
# this length: R128 measures in 400 ms blocks, and a short effect is often
# heard again and again in quick succession.
LOOP_SECONDS=3
EFFECTS=(flip error win game-intro)
MUSIC=music_menu
MUSIC_VOLUME_DB=$(awk -v v="$MUSIC_VOLUME" 'BEGIN { printf "%.2f", 20 * log(v) / log(10) }')

check_only=
case "${1:-}" in
    --check) check_only=1; OUT_DIR=${2:-$OUT_DIR} ;;
    "") ;;
    *) echo "usage: $0 [--check [DIR]]" >&2; exit 2 ;;
esac

tools=(sox soxi "$LOUDNESS_METER" awk)
[ -n "$check_only" ] || tools+=(oggenc)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "make-sounds: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# -R makes SoX seed its random generators (noise, pluck, dither) with a fixed
# value, so every run produces the same audio.  -V2 shows errors and
# warnings (a clipping warning means a mix needs more headroom) but not
# the chatty progress messages.
sx() { sox -R -V2 "$@"; }

# Intermediate files are mono 32-bit WAV at RATE.  SoX works in fixed point
# internally, so every mix below scales its inputs down to keep the sum
# under full scale; levels are only relative until the final loudness is set.
FMT=(-r "$RATE" -c 1 -b 32)

# scratch VAR... : set each VAR to a new unique scratch file name.  (It
# assigns rather than prints because $(...) runs in a subshell, where the
# counter would not advance.)
SEQ=0
scratch() {
    local v
    for v in "$@"; do
        SEQ=$((SEQ + 1))
        printf -v "$v" '%s/t%d.wav' "$WORK" "$SEQ"
    done
}

# ---------------------------------------------------------------------------
# Pitch helpers
# ---------------------------------------------------------------------------

# freq NOTE [MULT]: frequency in Hz of a note such as A4, C#5 or Bb3 (equal
# temperament, A4 = 440 Hz), optionally multiplied by MULT (for overtones).
freq() {
    local note=$1 mult=${2:-1} name oct semi
    name=${note%%[0-9]*}
    oct=${note#"$name"}
    case $name in
        C) semi=0 ;; C#|Db) semi=1 ;; D) semi=2 ;; D#|Eb) semi=3 ;;
        E) semi=4 ;; F) semi=5 ;; F#|Gb) semi=6 ;; G) semi=7 ;;
        G#|Ab) semi=8 ;; A) semi=9 ;; A#|Bb) semi=10 ;; B) semi=11 ;;
        *) echo "make-sounds: bad note '$note'" >&2; return 1 ;;
    esac
    awk -v m=$(((oct + 1) * 12 + semi)) -v k="$mult" \
        'BEGIN { printf "%.4f", k * 440 * 2 ^ ((m - 69) / 12) }'
}

# ---------------------------------------------------------------------------
# Mixing helpers
# ---------------------------------------------------------------------------

# arrange OUT START FILE [START FILE]... : place each file at START seconds
# on a common timeline and mix them.  Offsets are applied with "pad" inside
# a piped SoX input so no padded copies are written to disk.  Each input is
# scaled by 1/n (SoX's default for -m), so the sum can never clip; the
# balance between inputs is kept, and the level is restored later.
arrange() {
    local out=$1; shift
    local args=() q
    while [ $# -gt 0 ]; do
        printf -v q '%q' "$2"
        args+=("|sox -R -V2 $q -p pad $1")
        shift 2
    done
    if [ ${#args[@]} -eq 1 ]; then
        sx "${args[0]}" "${FMT[@]}" "$out"
    else
        sx -m "${args[@]}" "${FMT[@]}" "$out"
    fi
}

# scale IN OUT GAIN : multiply by a linear GAIN (used to balance voices).
scale() { sx "$1" "${FMT[@]}" "$2" vol "$3"; }

# ---------------------------------------------------------------------------
# Voices.  Each writes a mono file whose level is only relative; the final
# mix of every sound is set to its loudness.
# ---------------------------------------------------------------------------

# ring OUT HZ DUR : one sine that starts with a 4 ms attack and then
# dies away exponentially over DUR (SoX's "l" fade is linear in dB, which is
# how struck and plucked things decay).
ring() {
    sx -n "${FMT[@]}" "$1" synth "$3" sine "$2" \
        fade l 0.004 "$3" "$(awk -v d="$3" 'BEGIN{print d-0.004}')"
}

# bell OUT NOTE DUR : a soft glockenspiel-like tone.  Harmonic overtones keep
# it sweet; the upper ones are quieter and die faster, as on a real bar.
bell() {
    local out=$1 note=$2 dur=$3 a b c
    scratch a b c
    ring "$a" "$(freq "$note" 1)" "$dur"
    ring "$b" "$(freq "$note" 2)" "$(awk -v d="$dur" 'BEGIN{print d*0.55}')"
    ring "$c" "$(freq "$note" 4)" "$(awk -v d="$dur" 'BEGIN{print d*0.25}')"
    # Weights 1 : 0.35 : 0.12, scaled so the sum stays under full scale.
    sx -m -v 0.66 "$a" -v 0.23 "$b" -v 0.08 "$c" "${FMT[@]}" "$out"
}

# pluck OUT NOTE DUR : SoX's Karplus-Strong string, low-passed so it is
# round rather than twangy, with a short linear fade so the tail ends at
# true silence.
pluck() {
    sx -n "${FMT[@]}" "$1" synth "$3" pluck "$(freq "$2")" \
        lowpass 2600 fade t 0.003 "$3" 0.3
}

# warm_pad OUT NOTE DUR FADEIN FADEOUT : a warm sustained tone.  Two sines a few
# cents apart beat slowly (a gentle chorus), a quiet triangle an octave up
# adds body, and long half-sine fades let chords cross-fade smoothly.
warm_pad() {
    local out=$1 note=$2 dur=$3 fin=$4 fout=$5 a b
    scratch a b
    sx -n "${FMT[@]}" "$a" synth "$dur" sine "$(freq "$note" 1)" \
        sine mix "$(freq "$note" 1.0035)"
    sx -n "${FMT[@]}" "$b" synth "$dur" triangle "$(freq "$note" 2.002)" lowpass 1200
    sx -m -v 0.85 "$a" -v 0.1 "$b" "${FMT[@]}" "$out" fade h "$fin" "$dur" "$fout"
}

# brass OUT NOTE DUR [RELEASE] : a bright, soft-edged horn for the fanfare.
# Two sawtooths detuned against each other, low-passed so they do not
# rasp, with a quick swell and a release (default 0.12 s).
brass() {
    local out=$1 note=$2 dur=$3 release=${4:-0.12}
    # Shorten the release for quick notes so it fits inside the note.
    release=$(awk -v d="$dur" -v r="$release" 'BEGIN{m=d/3; print (r<m)?r:m}')
    sx -n "${FMT[@]}" "$out" synth "$dur" sawtooth "$(freq "$note" 1)" \
        sawtooth mix "$(freq "$note" 1.004)" \
        lowpass 1800 lowpass 3500 fade q 0.02 "$dur" "$release"
}

# ---------------------------------------------------------------------------
# Finishing
# ---------------------------------------------------------------------------

# encode WAV NAME QUALITY : Ogg Vorbis into sounds/NAME.ogg, written to a
# temporary name first so an interrupted run never leaves a broken file.
encode() {
    local wav=$1 name=$2 quality=$3 tmp
    tmp="$OUT_DIR/.$name.ogg.tmp"
    # Fixed serial number: without it oggenc picks a random one and the
    # file would change on every run even though the audio did not.
    oggenc -Q -q "$quality" --serial 1213 -t "Pivotrix $name" -o "$tmp" "$wav"
    mv "$tmp" "$OUT_DIR/$name.ogg"
}

# loudness FILE : print "LUFS DBTP", FILE's integrated loudness and true
# peak as LOUDNESS_METER measures them, looped to LOOP_SECONDS if shorter.
loudness() {
    local file=$1 copies looped=$WORK/loudness.wav
    copies=$(awk -v d="$(soxi -D "$file")" -v l="$LOOP_SECONDS" \
        'BEGIN { n = int(l / d); if (n * d < l) n++; print n }')
    sx "$file" "$looped" repeat $((copies - 1))
    "$LOUDNESS_METER" -q -O "$looped" | awk -F '\t' 'NR == 2 { printf "%.2f %.2f\n", $2, $5 }'
}

# master IN NAME QUALITY LUFS TAIL [EFFECT...] : add TAIL seconds of silence
# (room for a reverb tail), apply the effects in stereo, set the loudness to
# LUFS and encode to sounds/NAME.ogg.  The gain is a plain one, so the
# sound keeps its dynamics; a sound whose true peak would then pass
# MAX_TRUE_PEAK_DBTP is refused rather than limited.  SoX's dither is made
# repeatable by -R.
master() {
    local in=$1 name=$2 quality=$3 lufs=$4 tail=$5; shift 5
    local mixed out measured lufs_now peak gain
    scratch mixed out
    # The silence is added first, while SoX still knows the input length;
    # then headroom, so reverb (dry plus wet) cannot clip.  32 bits keep the
    # quiet intermediate exact until its gain is known.
    sx "$in" -r "$RATE" -c 2 -b 32 "$mixed" pad 0 "$tail" gain -n -12 "$@"
    measured=$(loudness "$mixed")
    read -r lufs_now peak <<<"$measured"
    gain=$(awk -v t="$lufs" -v m="$lufs_now" 'BEGIN { printf "%.2f", t - m }')
    if awk -v p="$peak" -v g="$gain" -v max="$MAX_TRUE_PEAK_DBTP" 'BEGIN { exit !(p + g > max) }'; then
        echo "make-sounds: $name would peak above $MAX_TRUE_PEAK_DBTP dBTP at $lufs LUFS" >&2
        exit 1
    fi
    sx "$mixed" -b 16 "$out" gain "$gain"
    encode "$out" "$name" "$quality"
}

# check_balance DIR : measure every sound in DIR, print the figures and
# fail when an effect strays from the target, the music is not far enough
# under the quietest effect, or a true peak is too high.
check_balance() {
    local dir=$1 name seconds measured
    for name in "${EFFECTS[@]}" "$MUSIC"; do
        seconds=$(soxi -D "$dir/$name.ogg")
        measured=$(loudness "$dir/$name.ogg")
        echo "$name $seconds $measured"
    done | awk -v target="$TARGET_LUFS" -v tolerance="$EFFECT_TOLERANCE_LU" \
        -v music="$MUSIC" -v volume="$MUSIC_VOLUME" -v volumeDb="$MUSIC_VOLUME_DB" \
        -v under="$MUSIC_MIN_UNDER_LU" -v sounds=$((${#EFFECTS[@]} + 1)) \
        -v maxPeak="$MAX_TRUE_PEAK_DBTP" '
        function fail(why) { print "make-sounds: " why > "/dev/stderr"; failed = 1 }
        BEGIN { printf "%-12s %8s %8s %8s\n", "sound", "seconds", "LUFS", "dBTP" }
        {
            printf "%-12s %8.2f %8.2f %8.2f\n", $1, $2, $3, $4
            if ($4 > maxPeak) fail($1 " peaks at " $4 " dBTP, above " maxPeak)
            if ($1 == music) { musicLufs = $3; next }
            if ($3 < target - tolerance || $3 > target + tolerance)
                fail($1 " is " $3 " LUFS, more than " tolerance " LU from " target)
            if (quietest == "" || $3 < quietest) quietest = $3
        }
        END {
            if (NR != sounds) { fail("only " NR " of " sounds " sounds could be measured"); exit 1 }
            played = musicLufs + volumeDb
            printf "%s at its play volume of %s: %.2f LUFS\n", music, volume, played
            if (played > quietest - under)
                fail(sprintf("%s at its play volume is %.2f LUFS, less than %s LU under the quietest effect (%s LUFS)", music, played, under, quietest))
            exit failed
        }'
}

# ---------------------------------------------------------------------------
# game-intro: a rising C major arpeggio of bells over a soft pad, resolving
# on a high C and G that ring out into reverb.  About 3 s.
# ---------------------------------------------------------------------------
make_intro() {
    local layers=() t n f i
    local notes=(C5 E5 G5 B5 D6 E6) starts=(0.00 0.13 0.26 0.39 0.52 0.65)
    for i in "${!notes[@]}"; do
        scratch f; bell "$f" "${notes[$i]}" 1.6
        layers+=("${starts[$i]}" "$f")
    done
    # Final chord of two bells, slightly later, so the phrase lands.
    scratch f; bell "$f" G6 1.9; layers+=(0.85 "$f")
    scratch f; bell "$f" C6 2.1; layers+=(0.85 "$f")
    # Quiet pad underneath gives the bells some warmth.
    for n in C4 G4 E5; do
        scratch f; warm_pad "$f" "$n" 2.6 0.4 1.4
        scratch t; scale "$f" "$t" 0.18
        layers+=(0.0 "$t")
    done
    local dry=$WORK/intro_dry.wav
    arrange "$dry" "${layers[@]}"
    master "$dry" game-intro 4 "$TARGET_LUFS" 0.6 \
        channels 2 reverb 45 50 70 100 10 -4 \
        trim 0 3.2 fade t 0 3.2 0.7
}

# ---------------------------------------------------------------------------
# flip: heard on every move, so short, soft and never harsh.  A breath of
# band-passed noise (the "whoosh" of the row turning over) under two quiet
# rising sine ticks.  About 0.25 s.
# ---------------------------------------------------------------------------
make_flip() {
    local whoosh=$WORK/flip_w.wav t1=$WORK/flip_1.wav t2=$WORK/flip_2.wav
    sx -n "${FMT[@]}" "$whoosh" synth 0.24 pinknoise \
        bandpass 1400 1.2q lowpass 3000 fade h 0.09 0.24 0.15
    ring "$t1" "$(freq G5)" 0.12
    ring "$t2" "$(freq D6)" 0.14
    local s1 s2 s3
    scratch s1 s2 s3
    scale "$whoosh" "$s1" 0.5
    scale "$t1" "$s2" 0.55
    scale "$t2" "$s3" 0.5
    arrange "$WORK/flip_dry.wav" 0 "$s1" 0.05 "$s2" 0.11 "$s3"
    # Every layer already dies away to silence, so no trim or fade is needed.
    master "$WORK/flip_dry.wav" flip 4 "$TARGET_LUFS" 0
}

# ---------------------------------------------------------------------------
# error: a low, buzzy, falling "uh-oh" (Eb3 then Bb2), the opposite of the
# flip's high rising ticks so the two can never be confused.  About 0.32 s.
# ---------------------------------------------------------------------------
make_error() {
    local a=$WORK/err_a.wav b=$WORK/err_b.wav
    # Square waves give the buzz; two steep low-passes keep only the lower
    # harmonics so it grumbles instead of rasping.  It is heard at every key
    # the puzzle does not know, so it must not startle: a 20 ms swell rather
    # than a hard edge, and the tones die away rather than stopping dead.
    sx -n "${FMT[@]}" "$a" synth 0.15 square "$(freq Eb3)" square mix "$(freq Eb3 1.006)" \
        lowpass 600 lowpass 600 fade q 0.02 0.15 0.09
    sx -n "${FMT[@]}" "$b" synth 0.19 square "$(freq Bb2)" square mix "$(freq Bb2 1.006)" \
        lowpass 480 lowpass 480 fade q 0.02 0.19 0.15
    arrange "$WORK/err_dry.wav" 0 "$a" 0.13 "$b"
    master "$WORK/err_dry.wav" error 4 "$TARGET_LUFS" 0
}

# ---------------------------------------------------------------------------
# win: a little fanfare.  Three quick pickup notes, a held G, then a full
# C major chord with a sparkle of bells on top.  About 3 s.
# ---------------------------------------------------------------------------
make_win() {
    local layers=() f n i
    # Pickup: G4 C5 E5 as a triplet, then G5 held, E5, and the final chord.
    local notes=(G4 C5 E5 G5 E5) starts=(0.00 0.11 0.22 0.33 0.72) lens=(0.13 0.13 0.13 0.36 0.14)
    for i in "${!notes[@]}"; do
        scratch f; brass "$f" "${notes[$i]}" "${lens[$i]}"
        layers+=("${starts[$i]}" "$f")
    done
    # The chord swells in and then dies away slowly into the reverb.
    for n in C4 G4 C5 E5 G5; do
        scratch f; brass "$f" "$n" 1.6 0.7
        layers+=(0.88 "$f")
    done
    # Bells ripple up over the final chord.
    local bells=(C6 E6 G6 C7) bstart=(0.90 1.00 1.10 1.20)
    for i in "${!bells[@]}"; do
        scratch f; bell "$f" "${bells[$i]}" 1.5
        layers+=("${bstart[$i]}" "$f")
    done
    arrange "$WORK/win_dry.wav" "${layers[@]}"
    master "$WORK/win_dry.wav" win 4 "$TARGET_LUFS" 1 \
        channels 2 reverb 40 50 60 100 5 -5 \
        trim 0 3.2 fade t 0 3.2 0.6
}

# ---------------------------------------------------------------------------
# music_menu: a calm 24 s loop at 80 bpm (8 bars of 3 s).  Pad chords
# Cmaj7 - Am7 - Fmaj7 - G6, two bars each, with a slow plucked arpeggio.
#
# Seamless looping: everything is rendered on a timeline that runs past the
# loop end (the last pad's release, the plucks' ring and the reverb tail),
# then everything after 24 s is folded back and added onto the start.  When
# the player wraps from the end to the start, the sound that would have
# continued is therefore already there, so there is no click and no gap.
# ---------------------------------------------------------------------------
make_music() {
    local loop=24 bar=3 eighth=0.375 chordlen=6 overlap=1.6
    local chords=(
        "C3 G3 C4 E4 B4|C5 E5 G5 B5 C6 D6"
        "A2 E3 A3 C4 G4|A4 C5 E5 G5 A5 B5"
        "F2 C3 F3 A3 E4|F4 A4 C5 E5 F5 G5"
        "G2 D3 G3 B3 E4|G4 B4 D5 E5 G5 A5"
    )
    # Arpeggio rhythm per bar, as indexes into the arpeggio notes, "-" for
    # a rest.  Two patterns so each chord's second bar answers its first.
    local pat1=(0 - 2 1 - 3 2 -) pat2=(4 - 3 2 - 1 5 -)
    local layers=() ci c padnotes arpnotes start n f g i idx b bstart pat bar_layers

    for ci in "${!chords[@]}"; do
        c=${chords[$ci]}
        read -r -a padnotes <<<"${c%%|*}"
        read -r -a arpnotes <<<"${c##*|}"
        start=$((ci * chordlen))

        # Pads: each chord fades in over the previous one's release.
        for n in "${padnotes[@]}"; do
            scratch f; warm_pad "$f" "$n" "$(awk -v a=$chordlen -v b=$overlap 'BEGIN{print a+b}')" "$overlap" "$overlap"
            scratch g; scale "$f" "$g" 0.22
            layers+=("$start" "$g")
        done

        # Arpeggio: two bars per chord.
        for b in 0 1; do
            if [ "$b" -eq 0 ]; then pat=("${pat1[@]}"); else pat=("${pat2[@]}"); fi
            bstart=$(awk -v s="$start" -v b="$b" -v l="$bar" 'BEGIN{print s+b*l}')
            bar_layers=()
            for i in "${!pat[@]}"; do
                idx=${pat[$i]}
                [ "$idx" = - ] && continue
                scratch f; pluck "$f" "${arpnotes[$idx]}" 1.8
                # Off-beat notes a little softer, so it sways rather than ticks.
                scratch g; scale "$f" "$g" "$( ((i % 2)) && echo 0.28 || echo 0.36)"
                bar_layers+=("$(awk -v i="$i" -v e="$eighth" 'BEGIN{print i*e}')" "$g")
            done
            scratch f; arrange "$f" "${bar_layers[@]}"
            layers+=("$bstart" "$f")
        done
    done

    local full=$WORK/music_full.wav head=$WORK/music_head.wav tail=$WORK/music_tail.wav
    arrange "$WORK/music_dry.wav" "${layers[@]}"
    # Stereo reverb over the whole timeline, padded so the tail is kept.
    sx "$WORK/music_dry.wav" -r "$RATE" -c 2 -b 32 "$full" \
        pad 0 4 gain -n -12 channels 2 reverb 60 60 90 100 20 -3
    sx "$full" "$head" trim 0 "$loop"
    sx "$full" "$tail" trim "$loop"
    sx -m -v 0.5 "$head" -v 0.5 "$tail" "$WORK/music_loop.wav"
    # Background music must sit well under the speech and the effects: at
    # its play volume it is MUSIC_UNDER_LU below the effects' target.
    master "$WORK/music_loop.wav" "$MUSIC" 3 \
        "$(awk -v t="$TARGET_LUFS" -v u="$MUSIC_UNDER_LU" -v v="$MUSIC_VOLUME_DB" 'BEGIN { print t - u - v }')" 0
}

if [ -z "$check_only" ]; then
    mkdir -p "$OUT_DIR"
    make_intro
    make_flip
    make_error
    make_win
    make_music
fi
check_balance "$OUT_DIR"
