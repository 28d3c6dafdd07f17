# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end harness for Pivotrix (Python 3 standard library only).

Every GameSession is fully isolated, so test cases can run in parallel:
its own scratch directory (HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_CACHE_HOME,
XDG_DATA_HOME), its own copy of the game data (sounds/ and files/), its own Xvfb, its own
speech-dispatcher daemon (socket, configuration and logs in the scratch directory, an
output module instead of a voice that writes a transcript; the exact texts the game sends
are read from the daemon's protocol log) and SDL's disk audio driver writing what the game
plays to a raw file.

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

import array
import math
import os
import pwd
import re
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
from collections import namedtuple

SPEECHD_SONAME = "libspeechd.so.2"      # what the game asks dlopen for
ESPEAK_SONAME = "libespeak-ng.so.1"
WINDOW_NAME = "Pivotrix"

# What the game says and plays, shared by the test modules.
READER_HELP = ("Press space to read the whole text. Use up and down arrows to navigate the "
               "text line by line. Press c to copy the current line to the clipboard or t to "
               "copy the entire text. Press enter or escape when you are done reading.")
END_OF_TEXT = "End of text."
NO_VOICE = "No other speech providers found.\n"
SOLVED = list(range(1, 10))   # the puzzle's row in order
# game-intro lasts about 3 s and keys are not read while it plays: once the mixer has
# written this much audio the intro is over and the program listens to the keyboard.
AFTER_INTRO_S = 3.5
AUDIBLE = 0.01     # RMS (or loudest 50 ms); the menu music is about 0.06, far above this
SILENT = 0.002     # RMS of a paused mixer, and of digital silence, is exactly 0

GAME_RATE = 44100          # SDL disk audio: s16le, stereo, 44100 Hz
GAME_CHANNELS = 2
ESPEAK_RATE = 22050        # espeak-ng through ALSA's file plugin: s16le, mono, 22050 Hz
ESPEAK_CHANNELS = 1

DEFAULT_TIMEOUT = 20.0     # generous: sanitizer builds on a loaded 2-core machine are slow
POLL_INTERVAL = 0.05
# The game is taken to wait for input once its main thread has slept this long without
# waking once: any key or window event still on its way would have woken it.
IDLE_S = 0.1

# Run as root, the as_user sessions use this system account, made on first use.
TEST_ACCOUNT = "pivotrix-e2e"
TEST_ACCOUNT_HOME = "/var/lib/pivotrix-e2e"

_HERE = os.path.dirname(os.path.abspath(__file__))


def source_dir():
    return os.path.abspath(os.environ.get("PIVOTRIX_SOURCE")
                           or os.path.join(_HERE, os.pardir, os.pardir))


def file_text(name):
    """A text file shipped with the game, as UTF-8."""
    with open(os.path.join(source_dir(), "files", name), "rb") as f:
        return f.read().decode("utf-8")


def spoken(digits):
    """Digits of the row as the game says them: "4 9 2"."""
    return " ".join(str(d) for d in digits)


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


OrdinaryUser = namedtuple("OrdinaryUser", "name uid gid home")


def _test_account():
    """The password entry of TEST_ACCOUNT, made with useradd if missing (only ever called
    as root). Two test modules may get here at once: whoever loses the race (the account
    exists, or /etc/passwd is locked) just looks again."""
    failure = None
    for _ in range(50):
        try:
            return pwd.getpwnam(TEST_ACCOUNT)
        except KeyError:
            pass
        r = subprocess.run(["useradd", "--system", "--create-home", "--home-dir",
                            TEST_ACCOUNT_HOME, "--shell", "/usr/sbin/nologin", TEST_ACCOUNT],
                           stdin=subprocess.DEVNULL, capture_output=True)
        if r.returncode != 0:
            failure = r.stderr.decode(errors="replace")
            time.sleep(0.1)
    raise RuntimeError("cannot make the test account %s: %s" % (TEST_ACCOUNT, failure))


def ordinary_user():
    """The user without privilege that as_user sessions run the game as: whoever runs the
    tests, or, when that is root, TEST_ACCOUNT. Its home is the one in the password
    database, made here if missing."""
    if os.geteuid() != 0:
        entry = pwd.getpwuid(os.geteuid())
    else:
        entry = _test_account()
        if not os.path.isdir(entry.pw_dir):
            os.makedirs(entry.pw_dir, mode=0o755)
            os.chown(entry.pw_dir, entry.pw_uid, entry.pw_gid)
    return OrdinaryUser(entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir)


def _popen(cmd, user=None, **kw):
    """Start cmd as the leader of a new process group, as `user` (an OrdinaryUser) if given
    and not ourselves. setpriv --pdeathsig makes the kernel kill it if the thread that
    started it dies (a test runner killed at a CTest timeout), so no Xvfb, daemon or game
    outlives the tests. Start sessions from the main thread. A change of user clears the
    death signal, so it is set by a second setpriv that already runs as the user."""
    prefix = ["setpriv", "--pdeathsig", "KILL", "--"]
    if user is not None and user.uid != os.geteuid():
        prefix = ["setpriv", "--reuid=%d" % user.uid, "--regid=%d" % user.gid,
                  "--init-groups", "--"] + prefix
    return subprocess.Popen(prefix + list(cmd), stdin=subprocess.DEVNULL,
                            start_new_session=True, **kw)


def _exited(pid):
    """True once the child has ended, without reaping it: while it is an unreaped zombie
    its pid, and so its process group id, cannot be given to anyone else."""
    try:
        return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None
    except ChildProcessError:
        return True


def _stop_group(proc, grace=2.0):
    """End proc and the rest of its process group (it was started as a group leader):
    SIGTERM, SIGKILL after `grace` seconds, then reap. A leader already reaped by the
    caller is left alone, as its group id may no longer be ours."""
    if proc is None:
        return None
    if proc.returncode is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            deadline = time.monotonic() + grace
            while not _exited(proc.pid) and time.monotonic() < deadline:
                time.sleep(0.02)
            os.killpg(proc.pid, signal.SIGKILL)      # stragglers of the group, or a hang
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sys.stderr.write("e2e: process %d would not die\n" % proc.pid)
    return proc.returncode


def _read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def _read_text(path):
    data = _read_bytes(path)
    return None if data is None else data.decode("utf-8", "replace")


def _tail(text, limit=3000):
    if text is None:
        return "<none>"
    if len(text) > limit:
        return "...[%d chars cut]...%s" % (len(text) - limit, text[-limit:])
    return text


# --------------------------------------------------------------------------------------
# Raw audio files
# --------------------------------------------------------------------------------------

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


# --------------------------------------------------------------------------------------
# Speech Dispatcher protocol log
# --------------------------------------------------------------------------------------

SsipEvent = namedtuple("SsipEvent", "client command text")
SsipEvent.__doc__ = """One complete SSIP command sent by a client, in the order the daemon got them.
client:   the daemon's file descriptor for the connection (an int)
command:  first word, upper case: "SPEAK", "CANCEL", "SET", "STOP", "QUIT", ...
text:     for SPEAK the message exactly as the client passed it to spd_say (dot-unstuffed,
          internal line breaks kept); otherwise the rest of the command line ("SELF", ...)"""

_LOG_HEADER = re.compile(rb"^\[[^\]\n]*\] speechd: +(\d+):(DATA|REPLY):\|", re.M)
_LOG_DATA_END = re.compile(rb"\| \((\d+)\)\n")


def parse_protocol_log(raw):
    """Parse speech-dispatcher's "protocol" custom log into a list of SsipEvent.

    The daemon logs what it reads from a client as
        [TIME : USEC] speechd:     FD:DATA:|<bytes>| (<byte count>)
    and every answer as  ...FD:REPLY:|<reply lines>|  . 0.11.4 logs one entry per CR LF
    terminated line it reads, but the bytes are verbatim: they end in CR LF, may hold bare
    LFs (a multi-line text sent with LF is one entry), and a text may itself contain things
    like "| (12)" or a line looking like an entry's start. So the DATA entries of each client
    are joined back into the byte stream it sent (the byte count says where each entry ends,
    whatever the text holds) and that stream is parsed as SSIP: commands are CR LF
    terminated lines; after SPEAK come data lines up to a line holding a single ".", with a
    leading ".." standing for "." (libspeechd doubles a dot at the start of the text and
    after each CR LF; a dot after a bare LF is sent as it is). An entry still being written
    (no valid end yet) ends the parse.
    """
    events = []
    streams = {}      # fd -> bytearray of not yet consumed bytes
    in_data = {}      # fd -> list of data lines while inside SPEAK, else absent
    pos = 0
    while True:
        m = _LOG_HEADER.search(raw, pos)
        if not m:
            break
        fd = int(m.group(1))
        start = m.end()
        if m.group(2) == b"REPLY":
            pos = start
            continue
        end = None
        for e in _LOG_DATA_END.finditer(raw, start):
            if e.start() - start == int(e.group(1)):
                end = e
                break
        if end is None:
            break
        pos = end.end()
        buf = streams.setdefault(fd, bytearray())
        buf += raw[start:end.start()]
        while True:
            i = buf.find(b"\r\n")
            if i < 0:
                break
            line = bytes(buf[:i])
            del buf[:i + 2]
            if fd in in_data:
                if line == b".":
                    text = b"\r\n".join(in_data.pop(fd)).decode("utf-8", "replace")
                    events.append(SsipEvent(fd, "SPEAK", text))
                else:
                    in_data[fd].append(line[1:] if line.startswith(b"..") else line)
                continue
            words = line.decode("utf-8", "replace").split(None, 1)
            if not words:
                continue
            command = words[0].upper()
            rest = words[1] if len(words) > 1 else ""
            if command == "SPEAK":
                in_data[fd] = []
                continue
            events.append(SsipEvent(fd, command, rest))
    return events


# --------------------------------------------------------------------------------------
# A tiny raw X11 client
# --------------------------------------------------------------------------------------

class XConnection:
    """A connection to an X display speaking the core protocol itself: enough to watch the
    top-level windows being made and to ask a window to close. Events that come while it
    waits for a reply go to on_event(packet)."""

    def __init__(self, display_number, on_event=None):
        self.on_event = on_event or (lambda packet: None)
        self._sequence = 0
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(10.0)
        try:
            self._sock.connect("/tmp/.X11-unix/X%d" % display_number)
            self._sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
            status, _, _, _, length = struct.unpack("<BBHHH", self.recv(8))
            data = self.recv(length * 4)
            if status != 1:
                raise RuntimeError("X connection refused: %r" % data[:200])
        except BaseException:
            self._sock.close()
            raise
        vendor_len = struct.unpack_from("<H", data, 16)[0]
        num_formats = data[21]
        root_off = 32 + (vendor_len + 3) // 4 * 4 + 8 * num_formats
        self.root = struct.unpack_from("<I", data, root_off)[0]
        self._resource_base = struct.unpack_from("<I", data, 4)[0]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def recv(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self._sock.recv(n - len(buf))
            if not chunk:
                raise EOFError("X server closed the connection")
            buf += chunk
        return buf

    def packet(self):
        """The next reply (with its extra data), error or event: 32 bytes or more."""
        packet = self.recv(32)
        if packet[0] == 1:
            packet += self.recv(struct.unpack_from("<I", packet, 4)[0] * 4)
        return packet

    def request(self, data):
        """Send one request, then a GetInputFocus round trip, and return the replies that
        came before the round trip's own: once it is back, the server has carried the
        request out."""
        self._sock.sendall(data + struct.pack("<BxH", 43, 1))
        self._sequence = (self._sequence + 2) & 0xFFFF
        replies = []
        while True:
            packet = self.packet()
            if packet[0] == 0:
                raise RuntimeError("X error %d" % packet[1])
            if packet[0] != 1:
                self.on_event(packet)
            elif struct.unpack_from("<H", packet, 2)[0] == self._sequence:
                return replies
            else:
                replies.append(packet)

    def intern_atom(self, name):
        data = name.encode()
        pad = (4 - len(data) % 4) % 4
        reply, = self.request(struct.pack("<BBHHxx", 16, 0, 2 + (len(data) + pad) // 4,
                                          len(data)) + data + b"\0" * pad)
        return struct.unpack_from("<I", reply, 8)[0]

    def select_root_children_events(self):
        """ChangeWindowAttributes(root, event mask = SubstructureNotify): from now on every
        top-level window's creation, mapping and end comes as an event."""
        self.request(struct.pack("<BxHIII", 2, 4, self.root, 0x800, 0x80000))

    def create_window(self):
        """A mapped 100x100 top-level window of this connection's own; its id."""
        window = self._resource_base | 1
        self.request(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, window, self.root, 0, 0, 100, 100,
                                 0, 1, 0, 0))
        self.request(struct.pack("<BxHI", 8, 2, window))
        return window

    def ask_to_close(self, window):
        """What a window manager does when the player closes a window: a WM_PROTOCOLS
        client message carrying WM_DELETE_WINDOW, sent to the window's owner."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = (struct.pack("<BBHII", 33, 32, 0, window, protocols)
                 + struct.pack("<5I", delete, 0, 0, 0, 0))
        self.request(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)

    def wait_forever(self):
        """No more timeout: for a reader thread that blocks until close()."""
        self._sock.settimeout(None)

    def close(self):
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._sock.close()


class XWindowWatcher:
    """Records every CreateNotify / MapNotify / DestroyNotify of a child of the root window,
    i.e. every top-level window any client makes. Started before the game, it proves
    whether a window ever appeared, however briefly."""

    CREATE, DESTROY, MAP = 16, 17, 19

    def __init__(self, display_number):
        self.events = []            # (event code, window id)
        self._lock = threading.Lock()
        self._x = XConnection(display_number, on_event=self._record)
        try:
            self._x.select_root_children_events()
        except BaseException:
            self._x.close()
            raise
        self._x.wait_forever()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _record(self, packet):
        code = packet[0] & 0x7F
        if code in (self.CREATE, self.DESTROY, self.MAP):
            window = struct.unpack_from("<I", packet, 8)[0]
            with self._lock:
                self.events.append((code, window))

    def _run(self):
        try:
            while True:
                packet = self._x.packet()
                if packet[0] > 1:      # replies and errors: none expected
                    self._record(packet)
        except (OSError, EOFError):
            pass

    def created(self):
        with self._lock:
            return [w for code, w in self.events if code == self.CREATE]

    def mapped(self):
        with self._lock:
            return [w for code, w in self.events if code == self.MAP]

    def close(self):
        self._x.close()
        self._thread.join(timeout=5)


# --------------------------------------------------------------------------------------
# The session
# --------------------------------------------------------------------------------------

_SPEECHD_CONF = """\
CommunicationMethod "unix_socket"
SocketPath "{sock}"
Timeout 0
LogLevel 4
LogDir "{logdir}"
CustomLogFile "protocol" "{logdir}/protocol.log"
AudioOutputMethod "libao"
DefaultLanguage "en"
AddModule "rec" "sd_generic" "rec.conf"
DefaultModule rec
DisableAutoSpawn
"""

# The module stands in for a voice: once per message (it splits only at the delimiter, a
# control character nobody speaks) it runs the recorder, which writes the text to the
# transcript. The exact texts the game sent are read from the protocol log; the transcript
# tells what reached the voice.
_REC_CONF = """\
GenericExecuteSynth "/bin/sh {recorder} \\'$DATA\\'"
GenericMaxChunkLength 100000
GenericDelimiters "\x01"
AddVoice "en" "MALE1" "en"
DefaultVoice "en"
GenericLanguage "en" "en" "utf-8"
"""

# Each record in the transcript ends with RS + LF.
_RECORDER = """\
printf '%s\\036\\n' "$1" >> {transcript}
"""

# Stand-ins for the desktop's browser launcher, by what they do after noting the address.
_XDG_OPEN = """\
#!/bin/sh
printf '%s\\n' "$1" >> {log}
{then}
"""
_XDG_OPEN_ENDINGS = {True: "exit 0",
                     "failing": "exit 3",           # xdg-open's "no program to open it"
                     "lingering": "sleep 600"}      # a browser kept in the foreground

_SDL_DISK_NOTICE = re.compile(r"^CRITICAL: (You are using the SDL disk i/o audio driver!"
                              r"| Writing to file \[.*\]\.)$")

# Variables of the runner's environment that must not reach the game.
_DROP_ENV_PREFIXES = ("SDL_", "SPEECHD_", "PULSE_", "XDG_", "ALSA", "PIVOTRIX_")
_DROP_ENV = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
             "AUDIODEV", "HOME"}


class GameSession:
    """One isolated run of the game. Use as a context manager.

    Options:
      speechd=True    run a private speech daemon (False: none; the client finds no daemon
                      at SPEECHD_ADDRESS and cannot autospawn one)
      refuse=()       sonames (SPEECHD_SONAME, ESPEAK_SONAME) the game's dlopen is refused,
                      as if the library were not installed
      as_user=False   run the game (and its speech daemon) as ordinary_user(), not as
                      whoever runs the tests; see user
      sounds=True     copy sounds/ into the game directory (False: no sounds/ at all)
      files=True      copy files/ into the game directory (False: no files/ at all)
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
    Attributes after enter: scratch, game_dir, home, config_home, runtime_dir, config_dir
    (where the game keeps its settings), audio_file, espeak_file, display and user (None,
    or the OrdinaryUser the game runs as, whose home in the password database is
    user.home, whatever HOME says).
    """

    def __init__(self, speechd=True, refuse=(), as_user=False, sounds=True, files=True,
                 binary=None, args=(), xdg_open=False, env=None, launch=True,
                 watch_environment=False):
        self.opts = dict(speechd=speechd, refuse=list(refuse), sounds=sounds, files=files,
                         args=list(args), xdg_open=xdg_open, env=dict(env or {}),
                         launch=launch)
        self.binary = binary or binary_path()
        self.preload = preload_path() if refuse else None
        self.environment_watch = (preload_path("PIVOTRIX_ENVIRONMENT_WATCH_LIB",
                                               "pivotrix_environment_watch")
                                  if watch_environment else None)
        self._other_windows = []
        self.source = source_dir()
        self.user = ordinary_user() if as_user else None
        self.scratch = None
        self.proc = None
        self.command = None
        self.display = None
        self.watcher = None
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
        self.environment_log = os.path.join(self.logs, "environment.log")
        sd = j("speechd")
        self.speechd_dir = sd
        self.speechd_sock = os.path.join(sd, "sock")
        self.speechd_logdir = os.path.join(sd, "log")
        self.protocol_log = os.path.join(self.speechd_logdir, "protocol.log")
        self.transcript_file = os.path.join(sd, "transcript.txt")
        if len(self.speechd_sock.encode()) > 100:
            raise RuntimeError("scratch path too long for a Unix socket: %s (set "
                               "PIVOTRIX_E2E_TMP to a shorter directory)" % self.scratch)
        for d in (self.home, self.config_home, self.cache_home, self.data_home,
                  self.game_dir, self.logs, self.bin_dir, sd, self.speechd_logdir,
                  os.path.join(sd, "conf", "modules"), os.path.join(sd, "home")):
            os.makedirs(d)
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
        if self.opts["xdg_open"] == "missing":
            # PATH is this directory alone: only what starts the game is found there (a
            # copy, which the hand-over to an ordinary user may own).
            shutil.copy2(shutil.which("setpriv"), self.bin_dir)
        elif self.opts["xdg_open"]:
            stub = os.path.join(self.bin_dir, "xdg-open")
            with open(stub, "w") as f:
                f.write(_XDG_OPEN.format(log=shlex.quote(self.url_log),
                                         then=_XDG_OPEN_ENDINGS[self.opts["xdg_open"]]))
            os.chmod(stub, 0o755)
        if self.user is not None and self.user.uid != os.geteuid():
            self._hand_over_to_user()
        self._start_xvfb()
        self.watcher = XWindowWatcher(self.display)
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
        for top, dirs, files in os.walk(self.scratch):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.chown(name, self.user.uid, self.user.gid)

    def _start_xvfb(self):
        rfd, wfd = os.pipe()
        try:
            log = open(os.path.join(self.logs, "xvfb.log"), "wb")
            self._xvfb = _popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "640x480x24",
                                 "-nolisten", "tcp", "-noreset"],
                                stdout=log, stderr=subprocess.STDOUT, pass_fds=(wfd,))
            log.close()
            os.close(wfd)
            wfd = None
            line = b""
            deadline = time.monotonic() + DEFAULT_TIMEOUT
            while not line.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([rfd], [], [], left)[0]:
                    raise RuntimeError("Xvfb gave no display number in time:\n"
                                       + _tail(_read_text(os.path.join(self.logs, "xvfb.log"))))
                chunk = os.read(rfd, 64)
                if not chunk:
                    raise RuntimeError("Xvfb exited:\n"
                                       + _tail(_read_text(os.path.join(self.logs, "xvfb.log"))))
                line += chunk
            self.display = int(line.strip())
        finally:
            os.close(rfd)
            if wfd is not None:
                os.close(wfd)

    def start_speechd(self):
        """Start the speech daemon on the session's socket and logs; after kill_speechd,
        a new one in its place."""
        sd = self.speechd_dir
        conf = os.path.join(sd, "conf")
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(_SPEECHD_CONF.format(sock=self.speechd_sock, logdir=self.speechd_logdir))
        recorder = os.path.join(sd, "rec.sh")
        with open(os.path.join(conf, "modules", "rec.conf"), "w") as f:
            f.write(_REC_CONF.format(recorder=recorder))
        with open(recorder, "w") as f:
            f.write(_RECORDER.format(transcript=shlex.quote(self.transcript_file)))
        env = self._base_env()
        home = os.path.join(sd, "home")
        env.update(HOME=home, XDG_RUNTIME_DIR=self.runtime_dir,
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_DATA_HOME=os.path.join(home, "data"))
        out = open(os.path.join(self.logs, "speechd.out"), "wb")
        # The daemon runs as the game does, so that the game may use its socket.
        self._speechd = _popen(["speech-dispatcher", "-s", "-t", "0", "-C", conf,
                                "-S", self.speechd_sock, "-P", os.path.join(sd, "pid"),
                                "-L", self.speechd_logdir],
                               user=self.user, env=env, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while True:
            if self._speechd.poll() is not None:
                raise RuntimeError("speech-dispatcher exited with %s:\n%s" % (
                    self._speechd.returncode,
                    _tail(_read_text(os.path.join(self.logs, "speechd.out")))))
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                try:
                    probe.connect(self.speechd_sock)
                    break
                except OSError:
                    pass
            if time.monotonic() > deadline:
                raise RuntimeError("speech-dispatcher socket never accepted a connection")
            time.sleep(0.02)

    def transcript(self):
        """What reached the recording voice module, one entry per message voiced. Only for
        a slow-paced check: with fast cancel+say the daemon drops or splits messages; use
        said() for exact texts."""
        data = _read_text(self.transcript_file)
        if not data:
            return []
        return data.split("\x1e\n")[:-1]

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
        return {k: v for k, v in os.environ.items()
                if k not in _DROP_ENV and not k.startswith(_DROP_ENV_PREFIXES)}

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
        preloads = [self.preload, self.environment_watch]
        if self.opts["refuse"]:
            env["PIVOTRIX_REFUSE_DLOPEN"] = ":".join(self.opts["refuse"])
        if self.environment_watch:
            env["PIVOTRIX_ENVIRONMENT_LOG"] = self.environment_log
        if any(preloads):
            env["LD_PRELOAD"] = " ".join(p for p in preloads if p)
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
            self.proc = _popen(self.command, user=self.user, cwd=self.game_dir,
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
        _stop_group(self.proc, grace=1.0)
        for other in self._other_windows:
            other.close()
        if self.watcher is not None:
            self.watcher.close()
        _stop_group(self._speechd)
        _stop_group(self._xvfb)
        if self.scratch is None:
            return
        if failed or os.environ.get("PIVOTRIX_KEEP_E2E"):
            sys.stderr.write("\ne2e: session files kept in %s (logs in %s, speech protocol "
                             "log %s)\n" % (self.scratch, self.logs, self.protocol_log))
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)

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
        return _read_text(self.stdout_file) or ""

    def stderr(self):
        return _read_text(self.stderr_file) or ""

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
        raw = _read_bytes(self.protocol_log)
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

    def _main_thread_wakeups(self):
        """How often the game's main thread has gone to sleep so far, or None while it is
        not asleep (running, or ready to run)."""
        try:
            with open("/proc/%d/task/%d/status" % (self.proc.pid, self.proc.pid)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            return None
        if not fields.get("State", "").strip().startswith("S"):
            return None
        return (int(fields["voluntary_ctxt_switches"])
                + int(fields["nonvoluntary_ctxt_switches"]))

    def wait_idle(self, quiet_s=IDLE_S, timeout=DEFAULT_TIMEOUT):
        """Wait until the game waits for input: its main thread has slept for quiet_s
        without waking once, so every key and window event sent before was handled. The
        screens drop keys that come while they are busy, as they should; a player's next
        key comes once the last one was answered."""
        since = {"count": None, "at": 0.0}

        def idle():
            count, now = self._main_thread_wakeups(), time.monotonic()
            if count is None or count != since["count"]:
                since.update(count=count, at=now)
                return False
            return now - since["at"] >= quiet_s
        self.wait_for(idle, timeout, what="the game to wait for input")

    def _x(self, args, timeout=DEFAULT_TIMEOUT, check=True):
        env = self._base_env()
        env["DISPLAY"] = ":%d" % self.display
        try:
            r = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not finish within %ss\n%s" % (
                " ".join(args), timeout, self.describe())) from None
        if check and r.returncode != 0:
            raise AssertionError("%s failed (%s): %s\n%s" % (
                " ".join(args), r.returncode, r.stderr.decode(errors="replace"),
                self.describe()))
        return r

    _XWININFO_CHILD = re.compile(r'^\s*(0x[0-9a-fA-F]+) "(.*)": ', re.M)

    def find_window(self):
        """The id of the game's top-level window, or None.

        Not `xdotool search --name`: once espeak-ng is loaded the game's locale is UTF-8,
        SDL then stores the title as UTF8_STRING, and xdotool (which never sets a locale)
        cannot decode that and finds nothing. xwininfo reads both kinds of title."""
        r = self._x(["xwininfo", "-root", "-children"], check=False)
        for wid, name in self._XWININFO_CHILD.findall(r.stdout.decode("utf-8", "replace")):
            if name == WINDOW_NAME:
                return str(int(wid, 16))
        return None

    def wait_window(self, timeout=DEFAULT_TIMEOUT):
        """Wait until the game's window exists; its id."""
        if self._window is None:
            self._window = self.wait_for(self.find_window, timeout,
                                         what="a window named %r" % WINDOW_NAME)
        return self._window

    def key(self, name, timeout=DEFAULT_TIMEOUT):
        """Once the game waits for input, focus its window and press and release one key
        (xdotool names: Escape, Return, Up, Down, space, a, KP_1, ...)."""
        window = self.wait_window()
        self.wait_idle(timeout=timeout)
        self._x(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", name])

    def hold(self, name, seconds):
        """Hold one key down for `seconds`, long enough for the X server's auto-repeat
        (first repeat after about 0.66 s, then every 40 ms), then release it."""
        window = self.wait_window()
        self.wait_idle()
        self._x(["xdotool", "windowfocus", "--sync", window, "keydown", name])
        time.sleep(seconds)
        self._x(["xdotool", "keyup", name])

    def open_other_window(self):
        """Another program's window on the game's display, for the focus to go to; its id."""
        other = XConnection(self.display)
        self._other_windows.append(other)
        return str(other.create_window())

    def focus(self, window):
        """Give the keyboard focus to `window` (the game's is wait_window()), as Alt+Tab does."""
        self._x(["xdotool", "windowfocus", "--sync", window])

    def key_down(self, name):
        """Press a key and keep it down, wherever the focus is."""
        self._x(["xdotool", "keydown", name])

    def key_up(self, name):
        self._x(["xdotool", "keyup", name])

    def end_display(self):
        """End the X server under the running game, as when the desktop session ends."""
        _stop_group(self._xvfb)

    def environment_changes(self):
        """Each change the game made to its environment (needs watch_environment=True), as
        (call, variable, threads the process had then)."""
        changes = []
        for line in (_read_text(self.environment_log) or "").splitlines():
            call, variable, threads = line.rsplit(" ", 2)
            changes.append((call, variable, int(threads.split("=")[1])))
        return changes

    def request_close(self):
        """Ask the game's window to close, as a window manager does when the player clicks
        its close button."""
        window = int(self.wait_window())
        with XConnection(self.display) as x:
            x.ask_to_close(window)

    def windows_created(self):
        """Ids of every top-level window created on the display since the session began."""
        return self.watcher.created() if self.watcher else []

    def windows_mapped(self):
        return self.watcher.mapped() if self.watcher else []

    def clipboard(self):
        """The X clipboard's text (None if there is none). Needs the game running."""
        r = self._x(["xclip", "-o", "-selection", "clipboard"], check=False, timeout=10)
        return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None

    def opened_urls(self):
        """Arguments the stand-in xdg-open got (needs xdg_open=True)."""
        data = _read_text(self.url_log)
        return data.splitlines() if data else []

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
        lines.append("stdout:\n" + _tail(self.stdout()))
        lines.append("stderr:\n" + _tail(self.stderr()))
        lines.append("--- end of record ---")
        return "\n".join(lines)
