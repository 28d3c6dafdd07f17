# SPDX-License-Identifier: GPL-3.0-or-later
"""A braille display a test can read: a brltty of the test's own on its Virtual driver ("vr"),
run from the brltty package's files extracted into the build tree (scripts/brltty-for-tests.sh,
which a CTest fixture runs), with the test as the display's peer on a Unix socket.

brltty's BrlAPI server listens on loopback TCP (port 4101 + the offset in env(), held for the
display by a lock file, so that displays of parallel tests never share one); a game given
env() writes to it. The display says how wide it is; brltty then sends one line per update,
`Visual "text padded to the width"` and `Braille "dots|dots|..."`, which the display keeps.
As the driver's protocol allows, the display sends brltty commands (its keys: "FWINRT",
"PREFMENU") and says when its size changes, on the same connection or on a new one.

    display = VirtualDisplay(scratch_dir)
    display.start()
    with GameSession(env=display.env()) as s:
        display.wait_shown("start game")
    display.stop()

Environment: PIVOTRIX_BRLTTY  the directory holding the extracted package (its root/).
"""

import fcntl
import os
import re
import socket
import tempfile
import threading
import time
import weakref

from kit.processes import own_locale, popen, read_text, stop_group, tail

CELLS = 40
# brltty is ready about a second after it starts; loaded sanitizer runs are slower.
START_TIMEOUT = 20.0
BRLAPI_BASE_PORT = 4101
KEY_INTERVAL = 0.1

_LINE = re.compile(r'^(Visual|Braille) "(.*)"$')


def brltty_root():
    """The extracted brltty package: its files as they would lie under /."""
    root = os.environ.get("PIVOTRIX_BRLTTY")
    if not root:
        raise RuntimeError("PIVOTRIX_BRLTTY is not set: point it at the directory "
                           "scripts/brltty-for-tests.sh filled (CTest sets it)")
    root = os.path.join(os.path.abspath(root), "root")
    if not os.access(os.path.join(root, "bin", "brltty"), os.X_OK):
        raise RuntimeError("no brltty under %s: run scripts/brltty-for-tests.sh" % root)
    return root


def _reserved_port_offset():
    """An offset above brltty's default whose BrlAPI port nothing listens on, and the
    descriptor of the port's lock file, which keeps every other display of the kit, in any
    process, off that port for as long as it stays open: a free port alone could be taken by
    another test's brltty between this probe and our brltty's bind."""
    for offset in range(60, 900):
        port = BRLAPI_BASE_PORT + offset
        lock = os.open(os.path.join(tempfile.gettempdir(), "pivotrix-brlapi-%d.lock" % port),
                       os.O_RDONLY | os.O_CREAT, 0o644)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
                probe.bind(("127.0.0.1", port))
        except OSError:
            os.close(lock)
            continue
        return offset, lock
    raise RuntimeError("no free BrlAPI port on loopback")


def cursor_cell(dots):
    """The 0-based cell that carries the cursor (dots 7 and 8 together), or None."""
    for index, cell in enumerate(dots.split("|")):
        if "7" in cell and "8" in cell:
            return index
    return None


def unescaped(string):
    """A string of the driver's protocol as the characters it stands for: \\\\, \\" and
    \\Xhh undone."""
    return re.sub(r'\\(X[0-9A-Fa-f]{2}|.)',
                  lambda m: chr(int(m.group(1)[1:], 16)) if len(m.group(1)) == 3
                  else m.group(1), string)


class Update:
    """One picture of the display: its text (without the padding), the cursor's cell, how
    many cells brltty wrote (`visual_cells` characters, `dot_cells` cells of dots), the
    display's width then, the number of brltty's connection it came on, and when it arrived
    (time.monotonic())."""

    def __init__(self, visual, dots, width, connection):
        visual = unescaped(visual)
        self.connection = connection
        self.text = visual.rstrip(" ")
        self.cursor = cursor_cell(dots)
        self.visual_cells = len(visual)
        self.dot_cells = len(dots.split("|"))
        self.width = width
        self.at = time.monotonic()

    def __repr__(self):
        return "%r cursor %s on %d cells" % (self.text, self.cursor, self.width)


class VirtualDisplay:
    """brltty on the Virtual driver with this object as the display; start() and stop() may
    alternate, as brltty restarting would."""

    def __init__(self, directory, cells=CELLS):
        self.directory = directory
        self.cells = cells
        self.root = brltty_root()
        self.socket_path = os.path.join(directory, "vr.sock")
        self.log = os.path.join(directory, "brltty.log")
        self.offset, lock = _reserved_port_offset()
        weakref.finalize(self, os.close, lock)
        self.updates = []
        self._changed = threading.Condition()
        self._brltty = None
        self._listener = None
        self._serving = None
        self._peer = None
        self._connections = 0
        self._last_press = 0.0
        os.makedirs(os.path.join(directory, "writable"), exist_ok=True)
        self._empty_conf = os.path.join(directory, "empty.conf")
        open(self._empty_conf, "w").close()

    def env(self):
        """What a game needs to reach this display's brltty."""
        return {"BRLAPI_HOST": "127.0.0.1:%d" % self.offset, "BRLAPI_AUTH": "none"}

    def start(self, display=True):
        """Start brltty and, with `display`, take its connection: returns once the display
        has its first picture. Without, brltty runs (its BrlAPI server too) with no display
        until connect_display()."""
        if display:
            self._listen()
        writable = os.path.join(self.directory, "writable")
        with open(self.log, "ab") as log:
            self._brltty = popen(
                [os.path.join(self.root, "bin", "brltty"), "-n", "-e", "-q",
                 "-f", self._empty_conf, "-F", os.path.join(writable, "prefs.conf"),
                 "-P", os.path.join(self.directory, "brltty.pid"), "-U", writable,
                 "-W", writable, "-D", os.path.join(self.root, "lib", "brltty"),
                 "-T", os.path.join(self.root, "etc", "brltty"), "-b", "vr",
                 "-d", "client:" + self.socket_path, "-x", "no", "-s", "no",
                 # No alert tunes: played on the one console beeper, they stall every
                 # brltty but one when several restart their drivers at once.
                 "-o", "alert-tunes=no",
                 "-A", "host=127.0.0.1:%d,auth=none" % self.offset],
                env=own_locale(os.environ), stdout=log, stderr=log)
        if display:
            self._wait_connected(0)

    def connect_display(self):
        """Let the running brltty reach its display (it tries again about every second)."""
        self._listen()
        self._wait_connected(0)

    def _listen(self):
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.socket_path)
        self._listener.listen(4)
        self._listener.settimeout(0.1)
        self._serving = threading.Thread(target=self._serve, args=(self._listener,),
                                         daemon=True)
        self._serving.start()

    def _serve(self, listener):
        """Take each connection brltty makes and tell it the display's size at once: brltty
        gives up on a display slow to answer (under load, say) and connects anew. The newest
        connection is the display's. Ends once the listener is closed."""
        readers = []
        while listener.fileno() >= 0:
            try:
                peer, _ = listener.accept()
            except (socket.timeout, OSError):
                continue
            try:
                peer.sendall(b"cells %d\n" % self.cells)
            except OSError:
                peer.close()
                continue
            with self._changed:
                self._connections += 1
                self._peer = peer
                reader = threading.Thread(target=self._read,
                                          args=(peer, self.cells, self._connections),
                                          daemon=True)
            reader.start()
            readers.append((peer, reader))
        for peer, reader in readers:
            reader.join(timeout=10)
            peer.close()

    def _wait_connected(self, after):
        """Wait for the first picture on a connection newer than number `after`."""
        self.wait_for(lambda: self.updates and self.updates[-1].connection > after,
                      "brltty's first picture on a connection to its display")

    def press(self, command):
        """Press the display's key for a brltty command ("FWINRT", "PREFMENU"). Commands go
        at least KEY_INTERVAL apart, as keys from a hand: the driver takes one command from
        each read of its socket and drops what came with it."""
        self._send(command)

    def _send(self, command):
        wait = self._last_press + KEY_INTERVAL - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self._peer.sendall(command.encode() + b"\n")
        self._last_press = time.monotonic()

    def reconnect(self, cells):
        """The display goes and comes back `cells` wide, as another display plugged in or a
        driver restart: the driver closes its end, restarts and connects again. Returns
        once the display has its first picture."""
        connections = self._connections
        self.cells = cells
        self._send("quit")
        self._wait_connected(connections)

    def stop(self):
        """End brltty (it shows "BRLTTY stopped" and closes the display)."""
        stop_group(self._brltty)
        self._brltty = None
        if self._listener is not None:
            self._listener.close()
            self._serving.join(timeout=20)
        self._peer = self._listener = self._serving = None

    def running(self):
        """Whether brltty is still alive."""
        return self._brltty is not None and self._brltty.poll() is None

    def kill(self):
        """End brltty at once, as a crash would."""
        os.killpg(self._brltty.pid, 9)
        self.stop()

    def _read(self, peer, width, connection):
        pending = b""
        visual = None
        while True:
            try:
                data = peer.recv(4096)
            except OSError:
                return
            if not data:
                return
            pending += data
            *lines, pending = pending.split(b"\n")
            for line in lines:
                match = _LINE.match(line.decode("utf-8", "replace"))
                if not match:
                    continue
                if match.group(1) == "Visual":
                    visual = match.group(2)
                elif visual is not None:
                    with self._changed:
                        self.updates.append(Update(visual, match.group(2), width,
                                                   connection))
                        self._changed.notify_all()

    # ---- reading ------------------------------------------------------------------

    def shown(self):
        """The latest picture, or None before the first."""
        with self._changed:
            return self.updates[-1] if self.updates else None

    def wait_for(self, predicate, what, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self._changed:
            while not predicate():
                left = deadline - time.monotonic()
                if left <= 0:
                    # brltty 6.5's BrlAPI server can die of a signal mid-test (SIGSEGV
                    # as a display grows under a client): say so, not just "no picture".
                    status = self._brltty.poll() if self._brltty is not None else None
                    raise AssertionError("timed out after %ss waiting for %s; the display "
                                         "showed %s\nbrltty (%s): %s"
                                         % (timeout, what, self.updates[-12:],
                                            "running" if status is None
                                            else "ended with %s" % status,
                                            tail(read_text(self.log), 800)))
                self._changed.wait(left)

    def wait_shown(self, text, cursor="any", timeout=START_TIMEOUT):
        """Wait until the display shows `text` as far as it fits, with the cursor on cell
        `cursor` (0-based; None for no cursor; "any" to ignore it). Returns the picture."""
        fitting = text[:self.cells].rstrip(" ")
        return self.wait_window(fitting, cursor, timeout)

    def wait_window(self, cells, cursor="any", timeout=START_TIMEOUT):
        """Wait until the display shows exactly `cells` (blanks at the end aside), on every
        cell it has and no more, with the cursor on cell `cursor` as in wait_shown()."""
        fitting = cells.rstrip(" ")

        def matches():
            update = self.shown()
            return (update is not None and update.text == fitting
                    and update.visual_cells == update.dot_cells == update.width
                    and (cursor == "any" or update.cursor == cursor))
        self.wait_for(matches, "%r with cursor %s" % (fitting, cursor), timeout)
        return self.shown()


class DisplayPerModule:
    """A TestCase mixin: one brltty and its display (`cls.display`) for the whole class, as
    brltty takes about a second to start."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls._display_scratch = tempfile.TemporaryDirectory(prefix="pivotrix-braille-")
        cls.display = VirtualDisplay(cls._display_scratch.name)
        cls.display.start()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()
        cls._display_scratch.cleanup()
        super().tearDownClass()
