# SPDX-License-Identifier: GPL-3.0-or-later
"""X11 for the tests and the benchmarks, through python3-xlib: a private Xvfb, a watcher of
the top-level windows, finding a window by its title, asking it to close, and keys pressed
through the XTest extension."""

import os
import select
import subprocess
import threading
import time

from Xlib import X, XK, display, error
from Xlib.ext import xtest
from Xlib.protocol import event

from kit.processes import popen, read_text, tail

SCREEN = "640x480x24"


def start_xvfb(log_path, timeout):
    """Start Xvfb on a display number of its choosing (the output goes to log_path, or
    nowhere for None); (its process, the display number)."""
    rfd, wfd = os.pipe()
    try:
        log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        try:
            xvfb = popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", SCREEN,
                          "-nolisten", "tcp", "-noreset"],
                         stdout=log, stderr=subprocess.STDOUT, pass_fds=(wfd,))
        finally:
            if log_path:
                log.close()
        os.close(wfd)
        wfd = None
        line = b""
        deadline = time.monotonic() + timeout
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([rfd], [], [], left)[0]:
                raise RuntimeError("Xvfb gave no display number in time:\n"
                                   + tail(read_text(log_path) if log_path else None))
            chunk = os.read(rfd, 64)
            if not chunk:
                raise RuntimeError("Xvfb exited:\n"
                                   + tail(read_text(log_path) if log_path else None))
            line += chunk
        return xvfb, int(line.strip())
    finally:
        os.close(rfd)
        if wfd is not None:
            os.close(wfd)


def connect(number):
    return display.Display(":%d" % number)


def close(x):
    """Close connection `x`, whose server may already have ended (end_display)."""
    try:
        x.close()
    except (OSError, error.ConnectionClosedError):
        pass


class WindowWatcher:
    """Records every CreateNotify / MapNotify of a child of the root window, i.e. every
    top-level window any client makes, on a connection of its own read by a thread.
    Started before the game, it proves whether a window ever appeared, however briefly."""

    def __init__(self, number):
        self._created = []
        self._mapped = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._x = connect(number)
        self._x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._x.sync()      # from here on no top-level window escapes the watcher
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            while not self._stop.is_set():
                if not self._x.pending_events():
                    select.select([self._x.fileno()], [], [], 0.1)
                    continue
                e = self._x.next_event()
                with self._lock:
                    if e.type == X.CreateNotify:
                        self._created.append(e.window.id)
                    elif e.type == X.MapNotify:
                        self._mapped.append(e.window.id)
        except (OSError, error.ConnectionClosedError):
            pass

    def created(self):
        with self._lock:
            return list(self._created)

    def mapped(self):
        with self._lock:
            return list(self._mapped)

    def close(self):
        self._stop.set()
        self._thread.join(timeout=5)
        close(self._x)


def _title(x, window):
    """The window's title: _NET_WM_NAME in UTF-8 (as SDL sets it in a UTF-8 locale), else
    WM_NAME."""
    utf8 = window.get_full_property(x.intern_atom("_NET_WM_NAME"),
                                    x.intern_atom("UTF8_STRING"))
    if utf8 is not None:
        value = utf8.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
    name = window.get_wm_name()
    return name.decode("latin-1") if isinstance(name, bytes) else name


def find_window(x, title):
    """The id of a top-level window with this title, or None."""
    for window in x.screen().root.query_tree().children:
        try:
            if _title(x, window) == title:
                return window.id
        except error.BadWindow:      # gone while we looked
            continue
    return None


def ask_to_close(x, window_id):
    """What a window manager does when the player closes a window: a WM_PROTOCOLS client
    message carrying WM_DELETE_WINDOW, sent to the window's owner."""
    window = x.create_resource_object("window", window_id)
    message = event.ClientMessage(window=window, client_type=x.intern_atom("WM_PROTOCOLS"),
                                  data=(32, [x.intern_atom("WM_DELETE_WINDOW"),
                                             X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=0)
    x.sync()


def create_window(x):
    """A mapped 100x100 top-level window of connection `x`'s own; its id."""
    window = x.screen().root.create_window(0, 0, 100, 100, 0, X.CopyFromParent)
    window.map()
    x.sync()
    return window.id


def focus(x, window_id, timeout):
    """Give the window the keyboard focus and wait until the server has done it; False if
    it would not take it within `timeout` seconds (not viewable, or gone)."""
    window = x.create_resource_object("window", window_id)
    deadline = time.monotonic() + timeout
    while True:
        refused = error.CatchError(error.BadMatch, error.BadWindow)
        window.set_input_focus(X.RevertToParent, X.CurrentTime, onerror=refused)
        x.sync()
        if not refused.get_error() and x.get_input_focus().focus.id == window_id:
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)


def key(x, name):
    """An X key name (Escape, Return, Up, space, a, KP_1, ...) as the key codes to press:
    the key's own, after Shift when the name is the key's shifted symbol (as KP_1 is of its
    key without NumLock)."""
    keysym = XK.string_to_keysym(name)
    codes = sorted(x.keysym_to_keycodes(keysym), key=lambda c: c[1]) if keysym else []
    if not codes or codes[0][1] > 1:
        raise ValueError("no key %r on the display's keyboard" % name)
    code, index = codes[0]
    return (x.keysym_to_keycode(XK.XK_Shift_L), code) if index == 1 else (code,)


def key_down(x, codes):
    for code in codes:
        xtest.fake_input(x, X.KeyPress, code)
    x.flush()


def key_up(x, codes):
    for code in reversed(codes):
        xtest.fake_input(x, X.KeyRelease, code)
    x.flush()


def press(x, codes, clock=time.monotonic_ns):
    """Press and release a key (key()); clock() read just before the press went out."""
    for code in codes:
        xtest.fake_input(x, X.KeyPress, code)
    stamp = clock()
    x.flush()
    key_up(x, codes)
    return stamp
