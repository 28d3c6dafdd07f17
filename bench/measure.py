#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures of the real game, measured from outside.

Runs the Release binary under its own Xvfb with SDL's dummy audio driver, a
speech endpoint of its own that speaks the Speech Dispatcher protocol (SSIP)
and stamps every text it receives, key presses injected with XTest (through
python3-xlib), and a probe preloaded into the game (startup_probe.cpp) that stamps
the start-up steps and every mixed audio buffer. While the game is played, a
watcher process (stall_watch.cpp) notes when the machine holds back a thread
that sleeps like the audio thread, so the game's own buffer gaps can be told
from the machine's. After each game, the floor program (speech_floor.cpp, a
window that speaks each key through SSIP) is timed key to speech the same
way. Each figure is printed with its target, as the median with min and max
over the runs; --key-to-speech times key to speech alone, game and floor in turn.

This file is the scenario; probe_log.py reads the probe's and the watcher's
logs into figures and report.py prints them. The X11, speech and audio tools
come from the test kit (tests/kit).

Usage: measure.py BUILD_DIR SOURCE_DIR [--bench-build DIR] [--runs N] [--extra-runs N]
                  [--key-to-speech]
BUILD_DIR holds pivotrix/pivotrix; the probe, the stall watcher and the tone
maker come from the bench build, BUILD_DIR itself unless another is named.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))

from kit import x11  # noqa: E402
from kit.audio import vorbis_seconds  # noqa: E402
from kit.processes import stop_group  # noqa: E402
from kit.ssip import SpeechEndpoint  # noqa: E402
import probe_log  # noqa: E402
from probe_log import MS, NS  # noqa: E402
from report import Figures, percentile_value, report  # noqa: E402

# Screens that read lists drop keys pressed while they were busy, the release
# of the key that opened them included: keys wait this long after a new screen
# has spoken.
SETTLE = 0.15
# The stall watcher wakes this often, finely enough to see a stall of a
# buffer's length begin and end.
STALL_WATCH_PERIOD_NS = 1 * MS


def now_ns():
    return time.monotonic_ns()


def start_session_bus():
    """A D-Bus session bus of the bench's own, as a desktop session has one: (the daemon, its
    address), or (None, None) without dbus-daemon. Without a session bus, SDL's video start
    has libdbus run dbus-launch at every start of the game (some 10 ms on two cores), which
    no player's desktop pays."""
    if shutil.which("dbus-daemon") is None:
        print("no dbus-daemon: the game starts without a session bus", file=sys.stderr)
        return None, None
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              start_new_session=True)
    return daemon, daemon.stdout.readline().decode().strip()


class Keyboard:
    """Keys pressed through XTest on the bench's display."""

    def __init__(self, number):
        self.x = x11.connect(number)
        self._codes = {}

    def press(self, name):
        """Presses and releases the key; returns when the press was sent."""
        if name not in self._codes:
            self._codes[name] = x11.key(self.x, name)
        return x11.press(self.x, self._codes[name])

    def close(self):
        self.x.close()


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


class Run:
    """The game in a scratch directory whose sounds/ holds the shipped sounds and `extra`;
    or, with `floor`, the floor program (speech_floor.cpp) there, without the probe."""

    def __init__(self, bench, extra=(), floor=False):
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
                   DISPLAY=":%d" % bench.display,
                   SDL_AUDIODRIVER="dummy",
                   SPEECHD_ADDRESS="unix_socket:" + self.speech.path,
                   SPEECHD_CMD="/bin/false",
                   HOME=self.scratch,
                   XDG_CONFIG_HOME=os.path.join(self.scratch, "config"),
                   # PulseAudio's client (the system voice tries it) would make its runtime
                   # folder in /tmp for the new home and leave it there, one per run.
                   PULSE_RUNTIME_PATH=os.path.join(self.scratch, "pulse"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if bench.session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bench.session_bus
        if not floor:
            env.update(LD_PRELOAD=bench.probe, PIVOTRIX_PROBE_LOG=self.probe_log)
        self.stall_watch = None
        self.stderr_path = os.path.join(self.scratch, "stderr")
        self.exec_ns = now_ns()
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([bench.floor if floor else bench.binary],
                                            cwd=self.scratch, env=env,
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
        with open(self.probe_log) as f:
            return probe_log.parse_probe_log(f)

    def start_stall_watch(self):
        self.stalls_path = os.path.join(self.scratch, "stalls")
        self.stall_watch = subprocess.Popen([self.bench.stall_watch, str(STALL_WATCH_PERIOD_NS),
                                             self.stalls_path])

    def machine_stalls(self):
        """When a thread of another process, asleep like the audio thread, woke late."""
        self.stop_stall_watch()
        with open(self.stalls_path) as f:
            return probe_log.parse_stall_log(f)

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


def key_to_speech(bench, speech, heard, keys=("Right", "Left")):
    """Presses the two keys in turn, each after the text of the one before has come: the
    times in ms from each press to its text, and the index of the next text. In the menu,
    Down and Up move between its first two entries, the music playing."""
    latencies = []
    for n in range(bench.speech_keys):
        pressed = bench.keyboard.press(keys[n % 2])
        spoken, _, heard = speech.wait(heard)
        latencies.append((spoken - pressed) / MS)
        time.sleep(0.03)
    return latencies, heard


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

        latencies, heard = key_to_speech(bench, speech, heard, ("Down", "Up"))
        figures.add_all("menu_key_to_speech", latencies)
        time.sleep(SETTLE)

        keys = bench.keyboard
        keys.press("Return")  # "start game": the puzzle, silent until a key
        time.sleep(0.3)
        keys.press("space")
        _, text, heard = speech.wait(heard)
        row = text.split()

        latencies, heard = key_to_speech(bench, speech, heard)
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
        for name, ms in probe_log.startup_phases(events, run.exec_ns, run.speech.connected_ns,
                                                 start_game_ns, bench.intro_ns).items():
            figures.add_phase(name, ms)
        buffers, buffer_ns = probe_log.audio_buffers(events)
        for pressed in enter_times:
            sound, play, mix = probe_log.key_to_sound(events, buffers, buffer_ns, pressed)
            figures.add("key_to_sound", sound)
            figures.add("key_to_play", play)
            figures.add("play_to_buffer", mix)
        figures.add("buffer_ms", buffer_ns / MS)
        figures.add("idle_audible", probe_log.audible_percent(buffers, idle_begin, idle_end))
        # From the first menu to the last key: the game as it is played.
        gaps, own_gaps, max_gap = probe_log.underruns(buffers, buffer_ns, start_game_ns,
                                                      played_until, run.machine_stalls())
        figures.add("gaps", gaps)
        figures.add("own_gaps", own_gaps)
        figures.add("max_gap", max_gap)
    except BaseException:
        run.close(failed=True)
        raise
    run.close()


def speech_run(bench, figures):
    """The game's key to speech alone: the menu's entries, the music playing, then the
    puzzle's row read at each key."""
    run = Run(bench)
    try:
        _, _, heard = run.speech.wait(0, lambda t: t == "start game")
        run.start_stall_watch()
        time.sleep(SETTLE)
        menu, heard = key_to_speech(bench, run.speech, heard, ("Down", "Up"))
        figures.add_all("menu_key_to_speech", menu)
        time.sleep(SETTLE)
        bench.keyboard.press("Return")
        time.sleep(0.3)
        bench.keyboard.press("space")
        _, _, heard = run.speech.wait(heard)
        latencies, _ = key_to_speech(bench, run.speech, heard)
        figures.add_all("key_to_speech", latencies)
    except BaseException:
        run.close(failed=True)
        raise
    run.close()
    return menu, latencies


def floor_run(bench, figures):
    """Key to speech of the floor program, under the same watcher as the game's."""
    run = Run(bench, floor=True)
    try:
        _, _, heard = run.speech.wait(0, lambda t: t == "ready")
        run.start_stall_watch()
        time.sleep(SETTLE)
        latencies, _ = key_to_speech(bench, run.speech, heard)
        figures.add_all("floor_key_to_speech", latencies)
        bench.keyboard.press("Escape")
        if run.finish() != 0:
            raise RuntimeError("the floor program failed")
    except BaseException:
        run.close(failed=True)
        raise
    run.close()
    return latencies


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
        phases = probe_log.startup_phases(events, run.exec_ns, run.speech.connected_ns,
                                          start_game_ns, bench.intro_ns)
        figures.add(prefix + "bank", phases["decoding the intro"])
        figures.add(prefix + "bank_done", probe_log.bank_done_ms(events))
    except BaseException:
        run.close(failed=True)
        raise
    run.close()



# ---------------------------------------------------------------------------

class Bench:
    pass


def key_to_speech_runs(bench, runs, figures):
    """The game's key to speech and the floor program's, run by run in turn, so that the
    machine's load weighs on both alike; each run's medians are printed as it ends."""
    for n in range(runs):
        (menu, game), floor = speech_run(bench, figures), floor_run(bench, figures)
        print("run %d: key to speech, median / 90th percentile: the game's menu %.2f / %.2f ms,"
              " its puzzle %.2f / %.2f ms, the floor program %.2f / %.2f ms" % (
                  n + 1, statistics.median(menu), percentile_value(menu, 0.9),
                  statistics.median(game), percentile_value(game, 0.9),
                  statistics.median(floor), percentile_value(floor, 0.9)), flush=True)


def whole_runs(bench, runs, extra_runs, figures):
    """Every figure; each whole game is followed by a run of the floor program."""
    tones = os.path.join(bench.build, "bench-sounds", "all")
    subprocess.run([os.path.join(bench.build, "bench", "make_bench_sounds"), tones, "400"],
                   check=True)
    extra = [os.path.join(tones, "bench-%d.ogg" % n) for n in range(400)]
    for n in range(max(runs, extra_runs)):
        if n < runs:
            print("run %d: shipped data, the whole game" % (n + 1), flush=True)
            full_run(bench, figures)
            floor_run(bench, figures)
        if n < extra_runs:
            print("run %d: 100 extra sounds, start-up" % (n + 1), flush=True)
            startup_run(bench, extra[:100], figures, "extra100_")
    print("one run: 400 extra sounds, start-up and memory", flush=True)
    startup_run(bench, extra, figures, "extra400_")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("--bench-build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--extra-runs", type=int, default=5)
    parser.add_argument("--key-to-speech", action="store_true",
                        help="only key to speech, the game's and the floor program's")
    args = parser.parse_args()

    bench = Bench()
    bench.build = os.path.abspath(args.bench_build or args.build)
    bench.source = os.path.abspath(args.source)
    bench.binary = os.path.join(os.path.abspath(args.build), "pivotrix", "pivotrix")
    bench.probe = os.path.join(bench.build, "bench", "libstartup_probe.so")
    bench.stall_watch = os.path.join(bench.build, "bench", "stall_watch")
    bench.floor = os.path.join(bench.build, "bench", "speech_floor")
    bench.intro_ns = int(vorbis_seconds(os.path.join(bench.source, "sounds", "game-intro.ogg")) * NS)
    bench.idle_seconds = 5.0
    bench.speech_keys = 40
    bench.sound_keys = 20

    xvfb, bench.display = x11.start_xvfb(None, 20.0)
    bus, bench.session_bus = start_session_bus()
    try:
        bench.keyboard = Keyboard(bench.display)
        figures = Figures(bench.intro_ns)
        if args.key_to_speech:
            key_to_speech_runs(bench, args.runs, figures)
        else:
            whole_runs(bench, args.runs, args.extra_runs, figures)
        bench.keyboard.close()
        report(figures)
    finally:
        stop_group(bus)
        stop_group(xvfb)


if __name__ == "__main__":
    sys.exit(main())
