#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures of the real game, measured from outside.

Runs the Release binary under its own Xvfb with SDL's dummy audio driver, a
speech endpoint of its own that speaks the Speech Dispatcher protocol (SSIP)
and stamps every text it receives, key presses injected with XTest through
libXtst, and a probe preloaded into the game (startup_probe.cpp) that stamps
the start-up steps and every mixed audio buffer. While the game is played, a
watcher process (stall_watch.cpp) notes when the machine holds back a thread
that sleeps like the audio thread, so the game's own buffer gaps can be told
from the machine's. Each figure is printed with its target, as the median
with min and max over the runs.

Usage: measure.py BUILD_DIR SOURCE_DIR [--bench-build DIR] [--runs N] [--extra-runs N]
BUILD_DIR holds pivotrix/pivotrix; the probe, the stall watcher and the tone
maker come from the bench build, BUILD_DIR itself unless another is named.
"""

import argparse
import ctypes
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

NS = 1_000_000_000
MS = 1_000_000
# Screens that read lists drop keys pressed while they were busy, the release
# of the key that opened them included: keys wait this long after a new screen
# has spoken.
SETTLE = 0.15
# The stall watcher wakes this often, finely enough to see a stall of a
# buffer's length begin and end.
STALL_WATCH_PERIOD_NS = 1 * MS


def now_ns():
    return time.monotonic_ns()


# ---------------------------------------------------------------------------
# A speech endpoint: answers SSIP as a daemon would and stamps each text.
# ---------------------------------------------------------------------------

class SpeechEndpoint:
    def __init__(self, path):
        self.path = path
        self.texts = []          # (arrival ns, text)
        self.connected_ns = None  # when the client's name was set: the connection is up
        self._cond = threading.Condition()
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(path)
        self._server.listen(4)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        buffer = b""
        text_lines = None
        message_id = 0
        while True:
            try:
                data = client.recv(65536)
            except OSError:
                return
            if not data:
                return
            buffer += data
            replies = []
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                if text_lines is not None:
                    if line == b".":
                        stamp = now_ns()
                        text = "\n".join(l[1:] if l.startswith("..") else l for l in text_lines)
                        message_id += 1
                        replies.append(b"225-%d\r\n225 OK MESSAGE QUEUED\r\n" % message_id)
                        with self._cond:
                            self.texts.append((stamp, text))
                            self._cond.notify_all()
                        text_lines = None
                    else:
                        text_lines.append(line.decode("utf-8", "replace"))
                    continue
                words = line.decode("utf-8", "replace").split()
                command = words[0].upper() if words else ""
                if command == "SPEAK":
                    text_lines = []
                    replies.append(b"230 OK RECEIVING DATA\r\n")
                elif command == "QUIT":
                    replies.append(b"231 HAPPY HACKING\r\n")
                elif command == "CANCEL":
                    replies.append(b"210 OK CANCELED\r\n")
                elif command == "SET" and len(words) > 2 and words[2].upper() == "CLIENT_NAME":
                    replies.append(b"208 OK CLIENT NAME SET\r\n")
                    with self._cond:
                        self.connected_ns = now_ns()
                else:
                    replies.append(b"200 OK\r\n")
            if replies:
                try:
                    client.sendall(b"".join(replies))
                except OSError:
                    return

    def wait(self, since, accept=lambda text: True, timeout=20.0):
        """The first text from index `since` on that `accept` takes: (ns, text, index)."""
        deadline = time.monotonic() + timeout
        with self._cond:
            index = since
            while True:
                while index < len(self.texts):
                    stamp, text = self.texts[index]
                    index += 1
                    if accept(text):
                        return stamp, text, index
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError("no matching speech; heard: %r" %
                                       [t for _, t in self.texts[since:]])
                self._cond.wait(remaining)

    def close(self):
        self._server.close()


# ---------------------------------------------------------------------------
# Key presses through XTest.
# ---------------------------------------------------------------------------

class Keyboard:
    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)
        self._codes = {}

    def _code(self, name):
        if name not in self._codes:
            keysym = self.x11.XStringToKeysym(name.encode())
            self._codes[name] = self.x11.XKeysymToKeycode(self.display, keysym)
        return self._codes[name]

    def press(self, name):
        """Presses and releases the key; returns when the press was sent."""
        code = self._code(name)
        stamp = now_ns()
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XFlush(self.display)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)
        return stamp

    def close(self):
        self.x11.XCloseDisplay(self.display)


# ---------------------------------------------------------------------------
# One run of the game.
# ---------------------------------------------------------------------------

def cpu_ns(pid):
    """CPU time used so far by every live thread of the process."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def intro_seconds(path):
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


class Run:
    """The game in a scratch directory whose sounds/ holds the shipped sounds and `extra`."""

    def __init__(self, bench, extra=()):
        self.bench = bench
        self.scratch = tempfile.mkdtemp(prefix="pivotrix-measure-")
        sounds = os.path.join(self.scratch, "sounds")
        os.mkdir(sounds)
        for name in os.listdir(os.path.join(bench.source, "sounds")):
            os.symlink(os.path.join(bench.source, "sounds", name), os.path.join(sounds, name))
        for path in extra:
            os.symlink(path, os.path.join(sounds, os.path.basename(path)))
        os.symlink(os.path.join(bench.source, "files"), os.path.join(self.scratch, "files"))
        self.speech = SpeechEndpoint(os.path.join(self.scratch, "speech.sock"))
        self.probe_log = os.path.join(self.scratch, "probe.log")
        env = dict(os.environ,
                   DISPLAY=bench.display,
                   SDL_AUDIODRIVER="dummy",
                   SPEECHD_ADDRESS="unix_socket:" + self.speech.path,
                   SPEECHD_CMD="/bin/false",
                   HOME=self.scratch,
                   XDG_CONFIG_HOME=os.path.join(self.scratch, "config"),
                   LD_PRELOAD=bench.probe,
                   PIVOTRIX_PROBE_LOG=self.probe_log)
        self.stall_watch = None
        self.stderr_path = os.path.join(self.scratch, "stderr")
        self.exec_ns = now_ns()
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([bench.binary], cwd=self.scratch, env=env,
                                            stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        self.max_rss_kib = None

    def finish(self):
        """Waits for the game's end; returns its exit status."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            pid, status, usage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                self.max_rss_kib = usage.ru_maxrss
                self.process.returncode = os.waitstatus_to_exitcode(status)
                return self.process.returncode
            time.sleep(0.02)
        self.process.kill()
        raise RuntimeError("the game did not end")

    def probe(self):
        events = []
        with open(self.probe_log) as f:
            for line in f:
                name, stamp, value = line.split()
                events.append((name, int(stamp), int(value)))
        return events

    def start_stall_watch(self):
        self.stalls_path = os.path.join(self.scratch, "stalls")
        self.stall_watch = subprocess.Popen([self.bench.stall_watch, str(STALL_WATCH_PERIOD_NS),
                                             self.stalls_path])

    def machine_stalls(self):
        """When a thread of another process, asleep like the audio thread, woke late."""
        self.stop_stall_watch()
        with open(self.stalls_path) as f:
            return [(int(begin), int(end)) for _, begin, end in (line.split() for line in f)]

    def stop_stall_watch(self):
        if self.stall_watch is not None and self.stall_watch.returncode is None:
            self.stall_watch.send_signal(signal.SIGTERM)
            self.stall_watch.wait()

    def close(self, failed=False):
        if self.process.returncode is None:
            self.process.kill()
            self.process.wait()
        self.stop_stall_watch()
        self.speech.close()
        if failed:
            print("the run failed; its files stay in", self.scratch, file=sys.stderr)
            print("heard:", [text for _, text in self.speech.texts], file=sys.stderr)
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)


def first(events, name):
    return next(stamp for n, stamp, _ in events if n == name)


def startup_phases(run, events, start_game_ns, intro_ns):
    """The start-up's steps in order, in ms; their sum is the overhead."""
    marks = [
        ("loading libraries", run.exec_ns, first(events, "libraries_loaded")),
        ("speech connection", None, run.speech.connected_ns),
        ("settings, random seed", None, first(events, "sdl_init_begin")),
        ("SDL init (video, events)", None, first(events, "sdl_init_end")),
        ("SDL audio init, window", None, first(events, "window_end")),
        ("mixer", None, first(events, "mixer_end")),
        ("decoding the intro", None, first(events, "play")),
        ("intro's wait beyond its length", None, first(events, "music_load_begin")),
        ("menu music, first menu, speech", None, start_game_ns),
    ]
    phases = {}
    previous = None
    for name, begin, end in marks:
        begin = previous if begin is None else begin
        length = end - begin
        if name.startswith("intro"):
            length -= intro_ns
        phases[name] = length / MS
        previous = end
    return phases


def audio_buffers(events):
    frequency = next(v for n, _, v in events if n == "mixer_frequency")
    frame_bytes = next(v for n, _, v in events if n == "mixer_frame_bytes")
    buffer_bytes = next(v for n, _, v in events if n == "buffer_bytes")
    buffers = [(stamp, value) for n, stamp, value in events if n == "buffer"]
    return buffers, buffer_bytes / frame_bytes / frequency * NS


def gaps_beyond(buffers, length_ns, factor):
    return [(a, b) for (a, _), (b, _) in zip(buffers, buffers[1:]) if b - a > factor * length_ns]


def stalled_too(gap, stalls, length_ns):
    """Whether the machine held back a sleeper of another process, on any
    processor, for a whole buffer or more during this gap between the game's
    buffers."""
    a, b = gap
    return any(begin < b and end > a and end - begin >= length_ns for begin, end in stalls)


def solve_keys(row):
    """Digit keys and Enters that sort the row by flips of its tail, as the player would."""
    row = list(row)
    keys = []
    for position in range(9):
        wanted = str(position + 1)
        at = row.index(wanted)
        if at == position:
            continue
        if at != 8:
            keys += [row[at], "Return"]
            row[at:] = reversed(row[at:])
        keys += [row[position], "Return"]
        row[position:] = reversed(row[position:])
    return keys


def is_digit_text(text):
    return all(part.isdigit() for part in text.split())


def full_run(bench, figures):
    run = Run(bench)
    try:
        speech = run.speech
        start_game_ns, _, heard = speech.wait(0, lambda t: t == "start game")
        figures.add("startup", (start_game_ns - run.exec_ns - bench.intro_ns) / MS)
        run.start_stall_watch()

        time.sleep(1.0)
        cpu_begin, idle_begin = cpu_ns(run.process.pid), now_ns()
        time.sleep(bench.idle_seconds)
        idle_end = now_ns()
        figures.add("idle_cpu", 100.0 * (cpu_ns(run.process.pid) - cpu_begin) /
                    (idle_end - idle_begin))

        keys = bench.keyboard
        keys.press("Return")  # "start game": the puzzle, silent until a key
        time.sleep(0.3)
        keys.press("space")
        _, text, heard = speech.wait(heard)
        row = text.split()

        latencies = []
        for n in range(bench.speech_keys):
            pressed = keys.press("Right" if n % 2 == 0 else "Left")
            spoken, _, heard = speech.wait(heard)
            latencies.append((spoken - pressed) / MS)
            time.sleep(0.03)
        figures.add_all("key_to_speech", latencies)

        # Two flips at one place leave the row as it was; a place where
        # neither row is sorted keeps the puzzle going.
        ordered = [str(d) for d in range(1, 10)]
        place = next(p for p in range(8) if row[:p] + row[p:][::-1] != ordered)
        keys.press(row[place])
        _, _, heard = speech.wait(heard)
        enter_times = []
        for _ in range(bench.sound_keys):
            enter_times.append(keys.press("Return"))
            _, _, heard = speech.wait(heard)
            time.sleep(0.45)  # the flip sound ends before the next key

        for key in solve_keys(row):
            keys.press(key)
            _, _, heard = speech.wait(heard)
        _, _, heard = speech.wait(heard, lambda t: not is_digit_text(t))  # the result's help line
        time.sleep(SETTLE)

        cpu_begin, wall_begin = cpu_ns(run.process.pid), now_ns()
        keys.press("Escape")  # leaves the result; the win cut scene plays to its end
        _, _, heard = speech.wait(heard, lambda t: t == "start game")
        figures.add("scene_cpu", 100.0 * (cpu_ns(run.process.pid) - cpu_begin) /
                    (now_ns() - wall_begin))

        time.sleep(SETTLE)
        played_until = keys.press("Escape")
        status = run.finish()
        if status != 0:
            raise RuntimeError("the game ended with status %d" % status)
        figures.add("peak_rss", run.max_rss_kib / 1024.0)

        events = run.probe()
        for name, ms in startup_phases(run, events, start_game_ns, bench.intro_ns).items():
            figures.add_phase(name, ms)
        buffers, buffer_ns = audio_buffers(events)
        plays = [stamp for name, stamp, _ in events if name == "play"]
        for pressed in enter_times:
            played = next(stamp for stamp in plays if stamp > pressed)
            audible = next(stamp for stamp, loud in buffers if stamp > played and loud)
            figures.add("key_to_sound", (audible - pressed + buffer_ns) / MS)
            figures.add("key_to_play", (played - pressed) / MS)
            figures.add("play_to_buffer", (audible - played) / MS)
        figures.add("buffer_ms", buffer_ns / MS)
        idle = [loud for stamp, loud in buffers if idle_begin <= stamp <= idle_end]
        figures.add("idle_audible", 100.0 * sum(idle) / len(idle))
        # From the first menu to the last key: the game as it is played.
        playing = [b for b in buffers if start_game_ns <= b[0] <= played_until]
        gaps = gaps_beyond(playing, buffer_ns, 2.0)
        stalls = run.machine_stalls()
        figures.add("gaps", len(gaps))
        figures.add("own_gaps", sum(1 for gap in gaps if not stalled_too(gap, stalls, buffer_ns)))
        figures.add("max_gap", max(b - a for (a, _), (b, _) in zip(playing, playing[1:])) / MS)
    except BaseException:
        run.close(failed=True)
        raise
    run.close()


def startup_run(bench, extra, figures, prefix):
    run = Run(bench, extra)
    try:
        start_game_ns, _, _ = run.speech.wait(0, lambda t: t == "start game", timeout=60)
        figures.add(prefix + "startup", (start_game_ns - run.exec_ns - bench.intro_ns) / MS)
        time.sleep(SETTLE)
        bench.keyboard.press("Escape")
        run.finish()
        figures.add(prefix + "peak_rss", run.max_rss_kib / 1024.0)
        events = run.probe()
        phases = startup_phases(run, events, start_game_ns, bench.intro_ns)
        figures.add(prefix + "bank", phases["decoding the intro"])
        # The bank is finished by decoding threads while the intro plays;
        # the last of them ends before the menu music is loaded.
        intro_began = first(events, "play")
        music = first(events, "music_load_begin")
        decoded = max(stamp for name, stamp, _ in events
                      if name == "thread_end" and stamp < music)
        figures.add(prefix + "bank_done", (decoded - intro_began) / MS)
    except BaseException:
        run.close(failed=True)
        raise
    run.close()


# ---------------------------------------------------------------------------
# Figures and their report.
# ---------------------------------------------------------------------------

class Figures:
    def __init__(self):
        self.values = {}
        self.phases = {}

    def add(self, name, value):
        self.values.setdefault(name, []).append(value)

    def add_all(self, name, values):
        self.values.setdefault(name, []).extend(values)

    def add_phase(self, name, value):
        self.phases.setdefault(name, []).append(value)


def spread(values, unit, digits=1):
    if not values:
        return None
    return "%.*f %s (min %.*f, max %.*f, n=%d)" % (
        digits, statistics.median(values), unit, digits, min(values), digits, max(values),
        len(values))


def percentile_value(values, share):
    """The value below which `share` of the values lie, nearest rank."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def percentile(values, share):
    if not values:
        return None
    return "%.2f ms" % percentile_value(values, share)


def report(figures):
    v = figures.values
    rows = [
        ("start-up overhead, shipped data", spread(v.get("startup"), "ms"), "<= 80 ms"),
        ("start-up overhead, 100 extra sounds of 1-5 s", spread(v.get("extra100_startup"), "ms"),
         "<= 350 ms"),
        ("  of which decoding the intro", spread(v.get("extra100_bank"), "ms"), ""),
        ("  whole bank decoded, after the intro began", spread(v.get("extra100_bank_done"), "ms"),
         "< intro (%.0f ms)" % (figures.intro_ns / MS)),
        ("key to speech (XTest to the text at the endpoint)", spread(v.get("key_to_speech"), "ms", 2),
         "median <= 1.2 ms"),
        ("  90th percentile", percentile(v.get("key_to_speech"), 0.9), "<= 2 ms"),
        ("key to sound (Enter to first audible buffer + its length)",
         spread(v.get("key_to_sound"), "ms"), "<= 15 ms"),
        ("  key to the game's play call", spread(v.get("key_to_play"), "ms", 2), ""),
        ("  play call to the end of the next mix", spread(v.get("play_to_buffer"), "ms", 2), ""),
        ("  mixer buffer", spread(v.get("buffer_ms"), "ms"), ""),
        ("  buffer gaps over two buffers while playing (underruns)", spread(v.get("gaps"), "", 0),
         ""),
        ("    of them the game's own (no processor stalled)", spread(v.get("own_gaps"), "", 0), "0"),
        ("  longest gap between buffers while playing", spread(v.get("max_gap"), "ms"), ""),
        ("CPU, idle menu with music", spread(v.get("idle_cpu"), "% of a core", 2), "<= 1 %"),
        ("  share of its buffers with music in them", spread(v.get("idle_audible"), "%"),
         "100 %"),
        ("CPU, win cut scene", spread(v.get("scene_cpu"), "% of a core", 2), "<= 2 %"),
        ("peak resident memory, shipped data", spread(v.get("peak_rss"), "MiB"), "<= 25 MiB"),
        ("peak resident memory, 400 extra sounds", spread(v.get("extra400_peak_rss"), "MiB"), ""),
        ("start-up overhead, 400 extra sounds", spread(v.get("extra400_startup"), "ms"), ""),
        ("  whole bank decoded, after the intro began", spread(v.get("extra400_bank_done"), "ms"),
         "< intro (%.0f ms)" % (figures.intro_ns / MS)),
    ]
    rows = [row for row in rows if row[1] is not None]
    width = max(len(r[0]) for r in rows)
    print("\nfigure".ljust(width + 1), " median (min, max, runs)", " " * 22, "target")
    for name, value, target in rows:
        print(name.ljust(width), "", value.ljust(46), target)
    print("\nwhere the start-up overhead goes, shipped data (ms, median):")
    for name, values in figures.phases.items():
        print("  %-40s %7.1f   (min %.1f, max %.1f)" % (name, statistics.median(values),
                                                        min(values), max(values)))
    print("  %-40s %7.1f" % ("sum of the medians",
                             sum(statistics.median(x) for x in figures.phases.values())))


# ---------------------------------------------------------------------------

class Bench:
    pass


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 64)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("--bench-build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--extra-runs", type=int, default=5)
    args = parser.parse_args()
    bench_build = os.path.abspath(args.bench_build or args.build)

    bench = Bench()
    bench.source = os.path.abspath(args.source)
    bench.binary = os.path.join(os.path.abspath(args.build), "pivotrix", "pivotrix")
    bench.probe = os.path.join(bench_build, "bench", "libstartup_probe.so")
    bench.stall_watch = os.path.join(bench_build, "bench", "stall_watch")
    tones = os.path.join(bench_build, "bench-sounds", "all")
    subprocess.run([os.path.join(bench_build, "bench", "make_bench_sounds"),
                    tones, "400"], check=True)
    extra = [os.path.join(tones, "bench-%d.ogg" % n) for n in range(400)]
    bench.intro_ns = int(intro_seconds(os.path.join(bench.source, "sounds", "game-intro.ogg")) * NS)
    bench.idle_seconds = 5.0
    bench.speech_keys = 40
    bench.sound_keys = 20

    xvfb, bench.display = start_xvfb()
    try:
        bench.keyboard = Keyboard(bench.display)
        figures = Figures()
        figures.intro_ns = bench.intro_ns
        for n in range(max(args.runs, args.extra_runs)):
            if n < args.runs:
                print("run %d: shipped data, the whole game" % (n + 1), flush=True)
                full_run(bench, figures)
            if n < args.extra_runs:
                print("run %d: 100 extra sounds, start-up" % (n + 1), flush=True)
                startup_run(bench, extra[:100], figures, "extra100_")
        print("one run: 400 extra sounds, start-up and memory", flush=True)
        startup_run(bench, extra, figures, "extra400_")
        bench.keyboard.close()
        report(figures)
    finally:
        xvfb.send_signal(signal.SIGTERM)
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
