# SPDX-License-Identifier: GPL-3.0-or-later
"""GameSession: one isolated run of the game.

Every GameSession is fully isolated, so test cases can run in parallel:
its own scratch directory (HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_CACHE_HOME,
XDG_DATA_HOME), its own copy of the game data (sounds/ and files/), its own Xvfb, its own
speech-dispatcher daemon (kit.speechd: the exact texts the game sends are read from its
protocol log) and SDL's disk audio driver writing what the game plays to a raw file. The game
and its daemon run in the tests' own locale (kit.processes.LOCALE), not the caller's, unless
env= gives one.

Typical use:

    with GameSession() as s:
        s.wait_said("start game")
        self.assertEqual(s.press("Down"), ["instructions"], s.describe())
        self.assertEqual(s.quit(), 0, s.describe())

Any wait_* that times out, or finds that the game has exited, fails with the whole record
(describe()): texts said, cancel/speak order, exit status, stdout, stderr, audio written.

Keys go in at a player's pace: each one only once the game is waiting for input (its main
thread asleep, every earlier key handled), and exactly once. A key the game loses is a fault
the test reports, never one it hides by pressing again.

Environment:
    PIVOTRIX_BINARY   the program to test (required)
    PIVOTRIX_REFUSE_DLOPEN_LIB  the built refuse_dlopen preload library (for refuse=...)
    PIVOTRIX_ENVIRONMENT_WATCH_LIB  the built environment_watch preload library (for
                      watch_environment=True)
    PIVOTRIX_SOURCE   the source tree holding sounds/ and files/ (default: this repository)
    PIVOTRIX_KEEP_E2E set to keep every scratch directory (they are always kept on failure)
    PIVOTRIX_E2E_TMP  where to create scratch directories (default: the system temp dir;
                      as root, the ordinary user of as_user sessions must reach it)
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from kit import accounts, speechd, x11
from kit.audio import (ESPEAK_CHANNELS, ESPEAK_RATE, GAME_CHANNELS, GAME_RATE,
                       loudest_window_rms, raw_samples, raw_seconds, rms)
from kit.processes import own_locale, popen, read_bytes, read_text, stop_group, tail
from kit.ssip import parse_protocol_log

WINDOW_NAME = "Pivotrix"
# game-intro lasts about 3 s and keys are not read while it plays: once the mixer has
# written this much audio the intro is over and the program listens to the keyboard.
AFTER_INTRO_S = 3.5
# What a session plays as its intro unless it tests the intro itself (real_intro=True): the
# game's shortest sound (a quarter of a second), so that the menu comes at once.
SHORT_INTRO = "flip.ogg"
AUDIBLE = 0.01     # RMS (or loudest 50 ms); the menu music is about 0.06, far above this
SILENT = 0.002     # RMS of a paused mixer, and of digital silence, is exactly 0

DEFAULT_TIMEOUT = 20.0     # generous: sanitizer builds on a loaded 2-core machine are slow
POLL_INTERVAL = 0.05
# The game is taken to wait for input once its main thread has slept this long without
# waking once: any key or window event still on its way would have woken it.
IDLE_S = 0.1

def _wakeups(threads):
    """How often the threads ((pid, tid) pairs) have gone to sleep so far, in all, or None
    while one of them is not asleep (running, or ready to run)."""
    total = 0
    for pid, tid in threads:
        try:
            with open("/proc/%d/task/%d/status" % (pid, tid)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            return None
        if not fields.get("State", "").strip().startswith("S"):
            return None
        total += (int(fields["voluntary_ctxt_switches"])
                  + int(fields["nonvoluntary_ctxt_switches"]))
    return total


_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)


def source_dir():
    return os.path.abspath(os.environ.get("PIVOTRIX_SOURCE") or _SOURCE)


def binary_path():
    path = os.environ.get("PIVOTRIX_BINARY")
    if not path:
        raise RuntimeError("PIVOTRIX_BINARY is not set: point it at the built pivotrix "
                           "program (CTest sets it; by hand e.g. "
                           "PIVOTRIX_BINARY=build-e2e/pivotrix/pivotrix)")
    path = os.path.abspath(path)
    if not os.access(path, os.X_OK):
        raise RuntimeError("PIVOTRIX_BINARY=%s is not an executable file" % path)
    return path


def preload_path(variable="PIVOTRIX_REFUSE_DLOPEN_LIB", target="pivotrix_refuse_dlopen"):
    path = os.environ.get(variable)
    if not path or not os.path.isfile(path):
        raise RuntimeError("%s=%r is not the built library (CTest sets it; build the %s "
                           "target)" % (variable, path, target))
    return os.path.abspath(path)


def _libraries_from_own_search_path(program):
    """The libraries the program is linked with that it finds through its own search path
    (RUNPATH: the build tree's, such as liborvellegames.so.2), not the system's."""
    dynamic = subprocess.run(["readelf", "--dynamic", "--wide", program], capture_output=True,
                             text=True).stdout    # nothing for a script
    found = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^]]*)\]", dynamic)
    if found is None:
        return []
    own = {os.path.realpath(d) for d in found.group(1).split(":") if d.startswith("/")}
    linked = subprocess.run(["ldd", program], capture_output=True, text=True,
                            check=True).stdout
    return [path for path in re.findall(r"=> (/\S+) \(", linked)
            if os.path.dirname(os.path.realpath(path)) in own]


# Stand-ins for the desktop's browser launcher, by what they do after noting the address.
_XDG_OPEN = """\
#!/bin/sh
printf '%s\\n' "$1" >> {log}
open=""
for n in $(seq 0 255); do [ -e /proc/$$/fd/$n ] && open="$open $n"; done
for n in $open; do printf '%s -> %s\\n' "$n" "$(readlink /proc/$$/fd/$n)"; done > {state}.part
while read -r line; do case $line in SigIgn*|SigBlk*) echo "$line";; esac; done < /proc/$$/status >> {state}.part
mv {state}.part {state}
{then}
"""
_XDG_OPEN_ENDINGS = {True: "exit 0",
                     "failing": "exit 3",           # xdg-open's "no program to open it"
                     # a browser kept in the foreground, ended with the session
                     "lingering": "echo $$ >> {lingering}\nexec sleep 600"}

_SDL_DISK_NOTICE = re.compile(r"^CRITICAL: (You are using the SDL disk i/o audio driver!"
                              r"| Writing to file \[.*\]\.)$")

# Variables of the runner's environment that must not reach the game.
# Its locale is the tests' own (own_locale): the game speaks English, the sources' texts,
# unless a test names a language (env=...).
_DROP_ENV_PREFIXES = ("SDL_", "SPEECHD_", "PULSE_", "XDG_", "ALSA", "PIVOTRIX_", "BRLAPI_")
_DROP_ENV = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
             "AUDIODEV", "HOME"}


class GameSession:
    """One isolated run of the game. Use as a context manager.

    Options:
      speechd=True    run a private speech daemon (False: none; the client finds no daemon
                      at SPEECHD_ADDRESS and cannot autospawn one)
      refuse=()       sonames (SPEECHD_SONAME, ESPEAK_SONAME) the game's dlopen is refused,
                      as if the library were not installed
      as_user=False   run the game (and its speech daemon) as an ordinary user, not as
                      whoever runs the tests (kit.accounts; as root an account made for
                      the session and removed after it); see user
      sounds=True     copy sounds/ into the game directory (False: no sounds/ at all)
      files=True      copy files/ into the game directory (False: no files/ at all)
      real_intro=False  keep the game's intro in the copy of sounds/ (False: SHORT_INTRO
                      stands in for it, for tests of what comes after the intro)
      binary=None     the program to start instead of PIVOTRIX_BINARY (an installed
                      launcher, say)
      args=()         extra command line arguments
      xdg_open=False  put a stand-in xdg-open first on PATH; see opened_urls(). True: it
                      succeeds; "failing": it ends with status 3; "lingering": it runs on
                      as a browser kept in the foreground would; "missing": PATH holds no
                      xdg-open at all
      watch_environment=False  preload environment_watch; see environment_changes()
      env=None        extra environment for the game ({name: None} removes a variable)
      launch=True     start the game on enter; with False, alter game_dir etc. and call
                      launch() yourself
      window_name=WINDOW_NAME  the title of the game's window (another game's, say)
    Attributes after enter: scratch, game_dir, home, config_home, runtime_dir, config_dir
    (where the game keeps its settings), audio_file, espeak_file, display and user (None,
    or the OrdinaryUser the game runs as, whose home in the password database is
    user.home, whatever HOME says).
    """

    def __init__(self, speechd=True, refuse=(), as_user=False, sounds=True, files=True,
                 real_intro=False, binary=None, args=(), xdg_open=False, env=None,
                 launch=True, watch_environment=False, window_name=WINDOW_NAME):
        self.window_name = window_name
        self.opts = dict(speechd=speechd, refuse=list(refuse), as_user=as_user, sounds=sounds,
                         files=files, real_intro=real_intro, args=list(args),
                         xdg_open=xdg_open, env=dict(env or {}), launch=launch)
        self.binary = binary or binary_path()
        self.preload = preload_path() if refuse else None
        self.environment_watch = (preload_path("PIVOTRIX_ENVIRONMENT_WATCH_LIB",
                                               "pivotrix_environment_watch")
                                  if watch_environment else None)
        self._other_windows = []
        self.source = source_dir()
        self.user = None
        self.scratch = None
        self.lingering_file = None
        self.proc = None
        self.command = None
        self.display = None
        self.watcher = None
        self._x = None          # the connection that finds the window and presses keys
        self._xvfb = None
        self._speechd = None
        self._window = None
        self._launched_at = None
        self._closed = False

    # ---- lifecycle ----------------------------------------------------------------

    def __enter__(self):
        try:
            self._prepare()
            if self.opts["launch"]:
                self.launch()
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.close(failed=exc_type is not None)
        return False

    def _prepare(self):
        if self.opts["as_user"]:
            self.user = accounts.ordinary_user()
        base = os.environ.get("PIVOTRIX_E2E_TMP") or None
        self.scratch = tempfile.mkdtemp(prefix="pivotrix-e2e-", dir=base)
        j = lambda *p: os.path.join(self.scratch, *p)
        self.home = j("home")
        self.runtime_dir = j("run")
        self.config_home = j("config")
        self.cache_home = j("cache")
        self.data_home = j("data")
        self.game_dir = j("game")
        self.logs = j("logs")
        self.bin_dir = j("bin")
        self.config_dir = os.path.join(self.config_home, "orvelle-games", "pivotrixconfig")
        self.audio_file = j("game-audio.raw")
        self.espeak_file = j("espeak-audio.raw")
        self.stdout_file = os.path.join(self.logs, "game.stdout")
        self.stderr_file = os.path.join(self.logs, "game.stderr")
        self.url_log = os.path.join(self.logs, "xdg-open.log")
        self.launcher_state_file = os.path.join(self.logs, "xdg-open.state")
        self.lingering_file = os.path.join(self.logs, "xdg-open.lingering")
        self.environment_log = os.path.join(self.logs, "environment.log")
        self.speechd_paths = speechd.Paths(j("speechd"))
        self.speechd_dir = self.speechd_paths.root
        self.speechd_sock = self.speechd_paths.sock
        self.speechd_logdir = self.speechd_paths.logdir
        self.protocol_log = self.speechd_paths.protocol_log
        self.transcript_file = self.speechd_paths.transcript
        if len(self.speechd_sock.encode()) > 100:
            raise RuntimeError("scratch path too long for a Unix socket: %s (set "
                               "PIVOTRIX_E2E_TMP to a shorter directory)" % self.scratch)
        for d in (self.home, self.config_home, self.cache_home, self.data_home,
                  self.game_dir, self.logs, self.bin_dir, self.speechd_dir):
            os.makedirs(d)
        self.speechd_paths.make()
        os.makedirs(self.runtime_dir, mode=0o700)
        os.chmod(self.runtime_dir, 0o700)
        # espeak-ng plays through ALSA's default device: capture it into a file.
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                    % self.espeak_file)
        names = [name for name in ("files", "sounds") if self.opts[name]]
        for name in names:
            src = os.path.join(self.source, name)
            if not os.path.isdir(src):
                raise RuntimeError("no %s/ directory in PIVOTRIX_SOURCE=%s"
                                   % (name, self.source))
            shutil.copytree(src, os.path.join(self.game_dir, name))
        if self.opts["sounds"] and not self.opts["real_intro"]:
            shutil.copyfile(os.path.join(self.source, "sounds", SHORT_INTRO),
                            os.path.join(self.game_dir, "sounds", "game-intro.ogg"))
        if self.opts["xdg_open"] == "missing":
            # PATH is this directory alone: only what starts the game is found there (a
            # copy, which the hand-over to an ordinary user may own).
            shutil.copy2(shutil.which("setpriv"), self.bin_dir)
        elif self.opts["xdg_open"]:
            stub = os.path.join(self.bin_dir, "xdg-open")
            with open(stub, "w") as f:
                f.write(_XDG_OPEN.format(log=shlex.quote(self.url_log),
                                         state=shlex.quote(self.launcher_state_file),
                                         then=_XDG_OPEN_ENDINGS[self.opts["xdg_open"]].format(
                                             lingering=shlex.quote(self.lingering_file))))
            os.chmod(stub, 0o755)
        if self.user is not None and self.user.uid != os.geteuid():
            self._hand_over_to_user()
        self._xvfb, self.display = x11.start_xvfb(os.path.join(self.logs, "xvfb.log"),
                                                  DEFAULT_TIMEOUT)
        self.watcher = x11.WindowWatcher(self.display)
        self._x = x11.connect(self.display)
        if self.opts["speechd"]:
            self.start_speechd()

    def _hand_over_to_user(self):
        """Make the scratch tree the ordinary user's, with copies of the programs it runs:
        the build tree may lie where that user cannot reach (under /root, say)."""
        for attr in ("binary", "preload", "environment_watch"):
            path = getattr(self, attr)
            if path is not None:
                copy = os.path.join(self.bin_dir, os.path.basename(path))
                shutil.copy2(path, copy)
                setattr(self, attr, copy)
                # The build tree's own libraries go beside the copy, where it looks too.
                for library in _libraries_from_own_search_path(path):
                    shutil.copy2(library, self.bin_dir)
        for top, dirs, files in os.walk(self.scratch):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.chown(name, self.user.uid, self.user.gid)

    def start_speechd(self, mute=False):
        """Start the speech daemon on the session's socket and logs; after kill_speechd,
        a new one in its place. It runs as the game does, so that the game may use its
        socket. With `mute`, its voice is a real one whose audio output cannot open."""
        env = dict(self._base_env(), XDG_RUNTIME_DIR=self.runtime_dir)
        self._speechd = speechd.start(self.speechd_paths, env,
                                      os.path.join(self.logs, "speechd.out"), self.user,
                                      DEFAULT_TIMEOUT, mute=mute)

    def transcript(self):
        """What reached the recording voice module, one entry per message voiced. Only for
        a slow-paced check: with fast cancel+say the daemon drops or splits messages; use
        said() for exact texts."""
        return speechd.transcript(self.speechd_paths)

    def voices(self):
        """How each message in transcript() was to be spoken: (rate, pitch, volume,
        language) as the daemon handed them to its voice."""
        return speechd.voices(self.speechd_paths)

    def kill_speechd(self):
        """Kill the speech daemon at once, as a crash would; its socket file stays."""
        os.killpg(self._speechd.pid, signal.SIGKILL)
        self._speechd.wait(timeout=10)

    def freeze_speechd(self, frozen=True):
        """Stop the speech daemon in its tracks (SIGSTOP), as a hung one would be; it still
        takes connections, and answers nothing until thawed with frozen=False."""
        os.killpg(self._speechd.pid, signal.SIGSTOP if frozen else signal.SIGCONT)

    @staticmethod
    def _base_env():
        return own_locale({k: v for k, v in os.environ.items()
                           if k not in _DROP_ENV and not k.startswith(_DROP_ENV_PREFIXES)})

    def game_env(self):
        """The environment the game gets."""
        env = self._base_env()
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime_dir,
                   XDG_CONFIG_HOME=self.config_home, XDG_CACHE_HOME=self.cache_home,
                   XDG_DATA_HOME=self.data_home, DISPLAY=":%d" % self.display,
                   SPEECHD_ADDRESS="unix_socket:" + self.speechd_sock,
                   SPEECHD_CMD="/bin/false",
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio_file)
        asan = [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]
        preloads = [p for p in (self.preload, self.environment_watch) if p]
        if self.opts["refuse"]:
            env["PIVOTRIX_REFUSE_DLOPEN"] = ":".join(self.opts["refuse"])
        if self.environment_watch:
            env["PIVOTRIX_ENVIRONMENT_LOG"] = self.environment_log
        if preloads:
            env["LD_PRELOAD"] = " ".join(preloads)
            # An ASan program will not start ("ASan runtime does not come first in initial
            # library list") when a preloaded library stands before the ASan runtime: the
            # check keeps any library from taking a function ASan wraps. This one defines
            # dlopen alone and hands every call it does not refuse to the next dlopen, which
            # is ASan's own wrapper, so the check can be turned off (environment_watch wraps
            # no function ASan wraps either). Preloading the ASan
            # runtime first would pass it too, but LD_PRELOAD also reaches setpriv and every
            # program the game starts, which have no ASan. A build without ASan ignores it.
            asan.append("verify_asan_link_order=0")
        env["ASAN_OPTIONS"] = ":".join(a for a in asan if a)
        if self.opts["xdg_open"] == "missing":
            env["PATH"] = self.bin_dir
        elif self.opts["xdg_open"]:
            env["PATH"] = os.pathsep.join([self.bin_dir, env.get("PATH", os.defpath)])
        for k, v in self.opts["env"].items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def launch(self):
        """Start the game (done by __enter__ unless launch=False)."""
        if self.proc is not None:
            raise RuntimeError("the game was already launched")
        self.command = [self.binary] + self.opts["args"]
        out = open(self.stdout_file, "wb")
        err = open(self.stderr_file, "wb")
        try:
            self.proc = popen(self.command, user=self.user, cwd=self.game_dir,
                               env=self.game_env(), stdout=out, stderr=err)
        finally:
            out.close()
            err.close()
        self._launched_at = time.monotonic()
        return self

    def close(self, failed=False):
        """Stop everything; remove the scratch directory unless the test failed or
        PIVOTRIX_KEEP_E2E is set. Safe to call more than once."""
        if self._closed:
            return
        self._closed = True
        stop_group(self.proc, grace=1.0)
        self._end_lingering_launchers()
        for other in self._other_windows:
            x11.close(other)
        if self.watcher is not None:
            self.watcher.close()
        stop_group(self._speechd)
        if self._x is not None:
            x11.close(self._x)
        stop_group(self._xvfb)
        accounts.release(self.user)
        if self.scratch is None:
            return
        if failed or os.environ.get("PIVOTRIX_KEEP_E2E"):
            sys.stderr.write("\ne2e: session files kept in %s (logs in %s, speech protocol "
                             "log %s)\n" % (self.scratch, self.logs, self.protocol_log))
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def _end_lingering_launchers(self):
        """The game leaves its launcher to run on, as a browser would: the session ends it."""
        if self.lingering_file is None:
            return
        try:
            with open(self.lingering_file) as f:
                pids = [int(line) for line in f if line.strip().isdigit()]
        except OSError:
            return
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    # ---- the game process ---------------------------------------------------------

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Wait for the game to end; its exit status (negative: killed by that signal)."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the game did not exit within %ss\n%s"
                                 % (timeout, self.describe())) from None

    def stdout(self):
        return read_text(self.stdout_file) or ""

    def stderr(self):
        return read_text(self.stderr_file) or ""

    def stderr_lines(self):
        """stderr's lines without SDL's notices about the disk audio driver (which it
        prints on every start under the harness)."""
        return [line for line in self.stderr().splitlines()
                if not _SDL_DISK_NOTICE.match(line)]

    # ---- waiting ------------------------------------------------------------------

    def wait_for(self, predicate, timeout=DEFAULT_TIMEOUT, what=None, while_running=True):
        """Poll predicate() until it returns something true and return that. Fails with the
        whole session record after `timeout` seconds, or as soon as the game has exited
        (if while_running) and the predicate is still false."""
        deadline = time.monotonic() + timeout
        what = what or getattr(predicate, "__name__", "a condition")
        while True:
            exited = self.proc is not None and self.proc.poll() is not None
            value = predicate()
            if value:
                return value
            if exited and while_running:
                raise AssertionError("the game exited (status %s) while waiting for %s\n%s"
                                     % (self.proc.returncode, what, self.describe()))
            if time.monotonic() > deadline:
                raise AssertionError("timed out after %ss waiting for %s\n%s"
                                     % (timeout, what, self.describe()))
            time.sleep(POLL_INTERVAL)

    # ---- speech -------------------------------------------------------------------

    def ssip_events(self):
        """Every SSIP command the daemon got (see SsipEvent), in order."""
        raw = read_bytes(self.protocol_log)
        return parse_protocol_log(raw) if raw else []

    def said(self):
        """The texts the game said, in order, exactly as it passed them."""
        return [e.text for e in self.ssip_events() if e.command == "SPEAK"]

    def speech_events(self):
        """("CANCEL", "SELF"), ("SPEAK", text), ("STOP", ...) ... in order: shows cancel
        before say."""
        return [(e.command, e.text) for e in self.ssip_events()
                if e.command in ("SPEAK", "CANCEL", "STOP", "PAUSE", "RESUME")]

    def speech_mark(self):
        """A mark to pass as since= : the number of texts said so far."""
        return len(self.said())

    def said_since(self, mark):
        return self.said()[mark:]

    def wait_said(self, text, since=0, timeout=DEFAULT_TIMEOUT):
        """Wait until `text` is among the texts said after `since` (a speech_mark()).
        Returns the texts said after the mark."""
        def said_it():
            texts = self.said()[since:]
            return texts if text in texts else None
        return self.wait_for(said_it, timeout, what="the game to say %r" % (text,))

    def press(self, key, text=None, until=None, timeout=DEFAULT_TIMEOUT):
        """Press a key once, as a player does, and wait for its outcome: until() true if
        given, else any new speech; then for `text` too if given. A lost key fails the test.
        Returns the texts said since just before the key (or until()'s value when given).
        Not for keys whose effect is silence."""
        mark = self.speech_mark()
        self.key(key, timeout=timeout)
        result = self.wait_for(until or (lambda: self.said_since(mark)), timeout,
                               what="the outcome of key %s" % key)
        if text is not None:
            return self.wait_said(text, since=mark, timeout=timeout)
        return result if until else self.said_since(mark)

    def listen(self, length_s=1.0, delay_s=0.3, loudest=False):
        """The RMS (or, with `loudest`, the loudest 50 ms) of the `length_s` seconds the
        game plays from `delay_s` on: time for a change of music to reach the output."""
        start = self.audio_mark() + delay_s
        self.wait_audio_seconds(start + length_s)
        if loudest:
            return self.audio_loudest(start, length_s)
        return self.audio_rms(start, length_s)

    def start_game(self, timeout=DEFAULT_TIMEOUT):
        """Enter on "start game": the puzzle has begun once the menu music has paused."""
        playing = self.audio_mark()

        def paused():
            now = self.audio_seconds()
            return now > playing + 1.0 and self.audio_loudest(now - 0.4, 0.4) < SILENT
        self.press("Return", until=paused, timeout=timeout)

    def quit(self):
        """Escape from the main menu; the exit status."""
        self.press("Escape", until=lambda: not self.running())
        return self.wait_exit()

    # ---- keys and window ----------------------------------------------------------

    def wait_idle(self, quiet_s=IDLE_S, timeout=DEFAULT_TIMEOUT):
        """Wait until the game waits for input: its main thread has slept for quiet_s
        without waking once, so every key and window event sent before was handled. The
        screens drop keys that come while they are busy, as they should; a player's next
        key comes once the last one was answered."""
        self._wait_asleep(lambda: [(self.proc.pid, self.proc.pid)], quiet_s, timeout,
                          "the game to wait for input")

    def wait_quiet(self, quiet_s=IDLE_S, timeout=DEFAULT_TIMEOUT):
        """Wait until the game waits for input and its speech daemon, every thread of it,
        has slept for quiet_s too: whatever the game said by then is in the daemon's log.
        The wait before a check that nothing was said (the game writes its texts without
        waiting for the daemon to take them)."""
        def threads():
            pids = [(self.proc.pid, self.proc.pid)]
            if self._speechd is not None and self._speechd.poll() is None:
                pid = self._speechd.pid
                pids += [(pid, int(t)) for t in os.listdir("/proc/%d/task" % pid)]
            return pids
        self._wait_asleep(threads, quiet_s, timeout,
                          "the game and its speech daemon to wait for input")

    def _wait_asleep(self, threads, quiet_s, timeout, what):
        """Wait until each of threads() ((pid, tid) pairs) has slept for quiet_s without
        waking once (its count of context switches unchanged)."""
        since = {"count": None, "at": 0.0}

        def asleep():
            count, now = _wakeups(threads()), time.monotonic()
            if count is None or count != since["count"]:
                since.update(count=count, at=now)
                return False
            return now - since["at"] >= quiet_s
        self.wait_for(asleep, timeout, what=what)

    def find_window(self):
        """The id of the game's top-level window, or None."""
        return x11.find_window(self._x, self.window_name)

    def wait_window(self, timeout=DEFAULT_TIMEOUT):
        """Wait until the game's window exists; its id."""
        if self._window is None:
            self._window = self.wait_for(self.find_window, timeout,
                                         what="a window named %r" % self.window_name)
        return self._window

    def _focus(self, window, timeout):
        if not x11.focus(self._x, window, timeout):
            raise AssertionError("the game's window would not take the keyboard focus "
                                 "within %ss\n%s" % (timeout, self.describe()))

    def key(self, name, timeout=DEFAULT_TIMEOUT):
        """Once the game waits for input, focus its window and press and release one key
        (X key names: Escape, Return, Up, Down, space, a, KP_1, ...)."""
        codes = x11.key(self._x, name)
        window = self.wait_window()
        self.wait_idle(timeout=timeout)
        self._focus(window, timeout)
        x11.press(self._x, codes)

    def hold(self, name, seconds):
        """Hold one key down for `seconds`, long enough for the X server's auto-repeat
        (first repeat after about 0.66 s, then every 40 ms), then release it."""
        codes = x11.key(self._x, name)
        window = self.wait_window()
        self.wait_idle()
        self._focus(window, DEFAULT_TIMEOUT)
        x11.key_down(self._x, codes)
        time.sleep(seconds)
        x11.key_up(self._x, codes)

    def open_other_window(self):
        """Another program's window on the game's display, for the focus to go to; its id."""
        other = x11.connect(self.display)
        self._other_windows.append(other)
        return x11.create_window(other)

    def focus(self, window):
        """Give the keyboard focus to `window` (the game's is wait_window()), as Alt+Tab does."""
        self._focus(window, DEFAULT_TIMEOUT)

    def key_down(self, name):
        """Press a key and keep it down, wherever the focus is."""
        x11.key_down(self._x, x11.key(self._x, name))

    def key_up(self, name):
        x11.key_up(self._x, x11.key(self._x, name))

    def end_display(self):
        """End the X server under the running game, as when the desktop session ends."""
        stop_group(self._xvfb)

    def environment_changes(self):
        """Each change the game made to its environment (needs watch_environment=True), as
        (call, variable, threads the process had then)."""
        changes = []
        for line in (read_text(self.environment_log) or "").splitlines():
            call, variable, threads = line.rsplit(" ", 2)
            changes.append((call, variable, int(threads.split("=")[1])))
        return changes

    def request_close(self):
        """Ask the game's window to close, as a window manager does when the player clicks
        its close button."""
        x11.ask_to_close(self._x, self.wait_window())

    def windows_created(self):
        """Ids of every top-level window created on the display since the session began."""
        return self.watcher.created() if self.watcher else []

    def windows_mapped(self):
        return self.watcher.mapped() if self.watcher else []

    def clipboard(self):
        """The X clipboard's text (None if there is none). Needs the game running."""
        env = dict(self._base_env(), DISPLAY=":%d" % self.display)
        try:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            raise AssertionError("xclip did not finish within 10 s\n%s"
                                 % self.describe()) from None
        return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None

    def opened_urls(self):
        """Arguments the stand-in xdg-open got (needs xdg_open=True)."""
        data = read_text(self.url_log)
        return data.splitlines() if data else []

    def launcher_start_state(self):
        """How the stand-in xdg-open started (needs xdg_open=True): its ignored and its
        blocked signals, as masks, and the descriptors it had open but its own script's,
        {number: what it names}."""
        masks, descriptors = {}, {}
        stub = os.path.join(self.bin_dir, "xdg-open")
        for line in (read_text(self.launcher_state_file) or "").splitlines():
            if line.startswith("Sig"):
                name, mask = line.split(":")
                masks[name] = int(mask, 16)
            elif " -> " in line:
                name, target = line.split(" -> ", 1)
                if target != stub:
                    descriptors[int(name.split()[-1])] = target
        return masks.get("SigIgn"), masks.get("SigBlk"), descriptors

    # ---- game audio (SDL disk driver: s16le stereo 44100 Hz, written in real time) ----

    def audio_seconds(self):
        """Seconds of audio the game's mixer has written so far (its clock since the audio
        device opened)."""
        return raw_seconds(self.audio_file, GAME_RATE, GAME_CHANNELS)

    audio_mark = audio_seconds   # mark = s.audio_mark(); s.key(...); s.audio_rms(mark)

    def audio_rms(self, start_s=None, length_s=None):
        """RMS (0..1) of the game's audio over [start_s, start_s + length_s) seconds (default:
        from the start / to the end)."""
        return rms(raw_samples(self.audio_file, GAME_RATE, GAME_CHANNELS, start_s, length_s)
                   or [])

    def audio_loudest(self, start_s=None, length_s=None, window_s=0.05):
        """Highest RMS over any window_s-long window in the range: shows a short sound."""
        samples = raw_samples(self.audio_file, GAME_RATE, GAME_CHANNELS, start_s, length_s)
        return loudest_window_rms(samples or [], GAME_RATE, GAME_CHANNELS, window_s)

    def wait_audio_seconds(self, seconds, timeout=DEFAULT_TIMEOUT):
        """Wait until the mixer has written at least `seconds` of audio."""
        return self.wait_for(lambda: self.audio_seconds() >= seconds, timeout,
                             what="%.1f s of game audio" % seconds)

    def wait_audible(self, since_s=0.0, threshold=AUDIBLE, timeout=DEFAULT_TIMEOUT):
        """Wait until something louder than `threshold` (loudest 50 ms window) was played
        after audio time `since_s` (an audio_mark()). Returns that level."""
        def heard():
            level = self.audio_loudest(since_s)
            return level if level > threshold else None
        return self.wait_for(heard, timeout,
                             what="an audible sound after %.2f s of game audio" % since_s)

    # ---- espeak-ng capture (ALSA file plugin: s16le mono 22050 Hz) ------------------

    def espeak_seconds(self):
        return raw_seconds(self.espeak_file, ESPEAK_RATE, ESPEAK_CHANNELS)

    def espeak_rms(self, start_s=None, length_s=None):
        """RMS (0..1) of what the system voice played, or None if it never opened ALSA's
        default device."""
        samples = raw_samples(self.espeak_file, ESPEAK_RATE, ESPEAK_CHANNELS, start_s,
                              length_s)
        return None if samples is None else rms(samples)

    def wait_espeak_audible(self, threshold=AUDIBLE, timeout=DEFAULT_TIMEOUT):
        """Wait until the system voice produced audible sound; returns its RMS."""
        def heard():
            level = self.espeak_rms()
            return level if level is not None and level > threshold else None
        return self.wait_for(heard, timeout, what="audible speech from espeak-ng")

    # ---- reporting ----------------------------------------------------------------

    def describe(self):
        """Everything known about the session, for failure messages."""
        lines = ["--- e2e session record (files in %s) ---" % self.scratch,
                 "command: %s" % (" ".join(shlex.quote(c) for c in self.command)
                                  if self.command else "<not launched>")]
        if self.user is not None:
            lines.append("runs as: %s (uid %d, home %s)" % (self.user.name, self.user.uid,
                                                             self.user.home))
        if self.opts["refuse"]:
            lines.append("dlopen refused for: %s" % ", ".join(self.opts["refuse"]))
        if self.proc is not None:
            status = self.proc.poll()
            lines.append("game: %s, %.1f s since launch" % (
                "running" if status is None else "exited with status %s" % status,
                time.monotonic() - self._launched_at))
        try:
            events = self.ssip_events()
            lines.append("said: %r" % [e.text for e in events if e.command == "SPEAK"])
            shown = [(e.command, e.text) for e in events
                     if e.command in ("SPEAK", "CANCEL", "STOP")]
            lines.append("cancel/speak record (last 30): %r" % shown[-30:])
        except Exception as e:   # the record must never hide the real failure
            lines.append("protocol log unreadable: %r" % e)
        if self.watcher is not None:
            lines.append("windows created: %d, mapped: %d" % (len(self.windows_created()),
                                                              len(self.windows_mapped())))
        lines.append("game audio written: %.2f s" % self.audio_seconds())
        if os.path.exists(self.espeak_file):
            lines.append("espeak capture: %.2f s" % self.espeak_seconds())
        lines.append("stdout:\n" + tail(self.stdout()))
        lines.append("stderr:\n" + tail(self.stderr()))
        lines.append("--- end of record ---")
        return "\n".join(lines)

