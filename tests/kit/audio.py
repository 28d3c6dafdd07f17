# SPDX-License-Identifier: GPL-3.0-or-later
"""Audio analysis: raw s16le files (what SDL's disk driver and ALSA's file plugin write),
their loudness, and the length of an Ogg Vorbis file."""

import array
import ctypes
import math
import os
import sys

GAME_RATE = 44100          # SDL disk audio: s16le, stereo, 44100 Hz
GAME_CHANNELS = 2
ESPEAK_RATE = 22050        # espeak-ng through ALSA's file plugin: s16le, mono, 22050 Hz
ESPEAK_CHANNELS = 1


def raw_seconds(path, rate, channels):
    """Length in seconds of a raw s16le file (0.0 if it does not exist)."""
    try:
        size = os.path.getsize(path)
    except FileNotFoundError:
        return 0.0
    return size / float(2 * channels * rate)


def raw_samples(path, rate, channels, start_s=None, length_s=None):
    """The s16 samples (all channels interleaved) of [start_s, start_s + length_s) of a raw
    s16le file, as an array('h'); None when the file does not exist."""
    frame = 2 * channels
    try:
        with open(path, "rb") as f:
            start = int(round((start_s or 0.0) * rate)) * frame
            f.seek(start)
            if length_s is None:
                data = f.read()
            else:
                data = f.read(int(round(length_s * rate)) * frame)
    except FileNotFoundError:
        return None
    data = data[:len(data) - len(data) % frame]
    samples = array.array("h")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def rms(samples):
    """Root mean square of s16 samples, normalised to 0.0 .. 1.0 (0.0 for no samples)."""
    if not samples:
        return 0.0
    return math.sqrt(sum(x * x for x in samples) / len(samples)) / 32768.0


def loudest_window_rms(samples, rate, channels, window_s=0.05):
    """Highest RMS over consecutive windows of window_s seconds (catches a short sound in a
    long stretch of silence, which a plain RMS would dilute)."""
    step = max(1, int(rate * window_s)) * channels
    best = 0.0
    for i in range(0, len(samples), step):
        best = max(best, rms(samples[i:i + step]))
    return best


def vorbis_seconds(path):
    """The length of an Ogg Vorbis file, as libvorbisfile reads it."""
    vorbisfile = ctypes.CDLL("libvorbisfile.so.3")
    vorbisfile.ov_fopen.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    vorbisfile.ov_time_total.argtypes = [ctypes.c_void_p, ctypes.c_int]
    vorbisfile.ov_time_total.restype = ctypes.c_double
    vorbisfile.ov_clear.argtypes = [ctypes.c_void_p]
    state = ctypes.create_string_buffer(4096)  # larger than OggVorbis_File
    if vorbisfile.ov_fopen(path.encode(), state) != 0:
        raise RuntimeError("cannot read " + path)
    seconds = vorbisfile.ov_time_total(state, -1)
    vorbisfile.ov_clear(state)
    return seconds
