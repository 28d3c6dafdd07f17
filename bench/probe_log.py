# SPDX-License-Identifier: GPL-3.0-or-later
"""What the probe preloaded into the game (startup_probe.cpp) and the stall watcher
(stall_watch.cpp) wrote, read and turned into figures. Every stamp is CLOCK_MONOTONIC in ns,
the clock of Python's time.monotonic_ns(), so they compare with the scenario's own stamps.

The probe log has one line per event, "NAME STAMP VALUE": the start-up's steps
(libraries_loaded, sdl_init_begin, ...), each play call, each decoding thread's end, the
mixer's format, and at the exit one "buffer STAMP AUDIBLE" line per mixed buffer. The stall
log has one "stall BEGIN END" line per time a sleeper was woken late.
"""

MS = 1_000_000
NS = 1_000_000_000

# The start-up's steps in order: each lasts from the end of the one before to its mark.
STARTUP_STEPS = [
    ("loading libraries", "libraries_loaded"),
    ("speech connection", None),          # the endpoint's stamp of the client's name
    ("settings, random seed", "sdl_init_begin"),
    ("SDL init (video, events)", "sdl_init_end"),
    ("SDL audio init, window", "window_end"),
    ("mixer", "mixer_end"),
    ("decoding the intro", "play"),
    ("intro's wait beyond its length", "music_load_begin"),
    ("menu music, first menu, speech", None),   # the text "start game" at the endpoint
]


def parse_probe_log(lines):
    """[(name, stamp, value)] in the order written."""
    events = []
    for line in lines:
        name, stamp, value = line.split()
        events.append((name, int(stamp), int(value)))
    return events


def parse_stall_log(lines):
    """[(begin, end)] of each time a sleeper of another process was held back."""
    return [(int(begin), int(end)) for _, begin, end in (line.split() for line in lines)]


def first(events, name):
    return next(stamp for n, stamp, _ in events if n == name)


def startup_phases(events, exec_ns, connected_ns, start_game_ns, intro_ns):
    """{step: ms} in the order of STARTUP_STEPS, from exec to "start game"; their sum is the
    start-up overhead (the intro's own length is not counted)."""
    ends = {"speech connection": connected_ns, "menu music, first menu, speech": start_game_ns}
    phases = {}
    previous = exec_ns
    for name, mark in STARTUP_STEPS:
        end = first(events, mark) if mark else ends[name]
        length = end - previous
        if mark == "music_load_begin":
            length -= intro_ns
        phases[name] = length / MS
        previous = end
    return phases


def bank_done_ms(events):
    """How long after the intro began the last decoding thread ended: the bank is finished
    while the intro plays, before the menu music is loaded."""
    music = first(events, "music_load_begin")
    decoded = max(stamp for name, stamp, _ in events if name == "thread_end" and stamp < music)
    return (decoded - first(events, "play")) / MS


def audio_buffers(events):
    """([(stamp, audible)] of every mixed buffer, one buffer's length in ns)."""
    frequency = next(v for n, _, v in events if n == "mixer_frequency")
    frame_bytes = next(v for n, _, v in events if n == "mixer_frame_bytes")
    buffer_bytes = next(v for n, _, v in events if n == "buffer_bytes")
    buffers = [(stamp, value) for n, stamp, value in events if n == "buffer"]
    return buffers, buffer_bytes / frame_bytes / frequency * NS


def key_to_sound(events, buffers, buffer_ns, pressed):
    """For a key pressed at `pressed`: (key to sound, key to the play call, play call to the
    first audible buffer after it) in ms; the sound is heard once that buffer has played."""
    played = next(stamp for name, stamp, _ in events if name == "play" and stamp > pressed)
    audible = next(stamp for stamp, loud in buffers if stamp > played and loud)
    return ((audible - pressed + buffer_ns) / MS, (played - pressed) / MS,
            (audible - played) / MS)


def audible_percent(buffers, begin, end):
    """The share of the buffers mixed in [begin, end] that held any sound."""
    within = [loud for stamp, loud in buffers if begin <= stamp <= end]
    return 100.0 * sum(within) / len(within)


def gaps_beyond(buffers, length_ns, factor):
    return [(a, b) for (a, _), (b, _) in zip(buffers, buffers[1:]) if b - a > factor * length_ns]


def stalled_too(gap, stalls, length_ns):
    """Whether the machine held back a sleeper of another process, on any processor, for a
    whole buffer or more during this gap between the game's buffers."""
    a, b = gap
    return any(begin < b and end > a and end - begin >= length_ns for begin, end in stalls)


def underruns(buffers, buffer_ns, begin, end, stalls):
    """Over the buffers mixed in [begin, end]: (gaps of more than two buffers, those during
    which no processor stalled, the longest gap between two buffers in ms). A device queue
    of two buffers runs dry at such a gap."""
    playing = [b for b in buffers if begin <= b[0] <= end]
    gaps = gaps_beyond(playing, buffer_ns, 2.0)
    own = sum(1 for gap in gaps if not stalled_too(gap, stalls, buffer_ns))
    longest = max(b - a for (a, _), (b, _) in zip(playing, playing[1:])) / MS
    return len(gaps), own, longest
