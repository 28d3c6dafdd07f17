# SPDX-License-Identifier: GPL-3.0-or-later
"""Child processes that never outlive the tests, and the files they leave."""

import os
import signal
import subprocess
import sys
import time


# The locale the tests' children run in, whatever the caller's (none at all in most
# containers): UTF-8, so non-ASCII file names and texts hold, with the C locale's messages.
# C.UTF-8 is on every Debian system.
LOCALE = "C.UTF-8"


def own_locale(env):
    """env without the caller's locale (LANG, LANGUAGE, LC_*), set to LOCALE instead."""
    kept = {k: v for k, v in env.items()
            if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
    return dict(kept, LANG=LOCALE)


def popen(cmd, user=None, **kw):
    """Start cmd as the leader of a new process group, as `user` (an OrdinaryUser) if given
    and not ourselves. setpriv --pdeathsig makes the kernel kill it if the thread that
    started it dies (a test runner killed at a CTest timeout), so no Xvfb, daemon or game
    outlives the tests. Start processes from the main thread. A change of user clears the
    death signal, so it is set by a second setpriv that already runs as the user."""
    prefix = ["setpriv", "--pdeathsig", "KILL", "--"]
    if user is not None and user.uid != os.geteuid():
        prefix = ["setpriv", "--reuid=%d" % user.uid, "--regid=%d" % user.gid,
                  "--init-groups", "--"] + prefix
    return subprocess.Popen(prefix + list(cmd), stdin=subprocess.DEVNULL,
                            start_new_session=True, **kw)


def exited(pid):
    """True once the child has ended, without reaping it: while it is an unreaped zombie
    its pid, and so its process group id, cannot be given to anyone else."""
    try:
        return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None
    except ChildProcessError:
        return True


def stop_group(proc, grace=2.0):
    """End proc and the rest of its process group (it was started as a group leader):
    SIGTERM, SIGKILL after `grace` seconds, then reap. A leader already reaped by the
    caller is left alone, as its group id may no longer be ours."""
    if proc is None:
        return None
    if proc.returncode is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            deadline = time.monotonic() + grace
            while not exited(proc.pid) and time.monotonic() < deadline:
                time.sleep(0.02)
            os.killpg(proc.pid, signal.SIGKILL)      # stragglers of the group, or a hang
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sys.stderr.write("kit: process %d would not die\n" % proc.pid)
    return proc.returncode


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def read_text(path):
    data = read_bytes(path)
    return None if data is None else data.decode("utf-8", "replace")


def tail(text, limit=3000):
    if text is None:
        return "<none>"
    if len(text) > limit:
        return "...[%d chars cut]...%s" % (len(text) - limit, text[-limit:])
    return text
