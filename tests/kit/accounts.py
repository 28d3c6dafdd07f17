# SPDX-License-Identifier: GPL-3.0-or-later
"""The user without privilege that as_user sessions run the game as.

Tests run by an ordinary user use that user. Tests run as root get a system account of
their own for the session, made with useradd and removed with userdel when the session
ends, so that no account stays on the machine after the run."""

import itertools
import os
import pwd
import subprocess
import sys
import time
from collections import namedtuple

OrdinaryUser = namedtuple("OrdinaryUser", "name uid gid home")

# Names of the accounts made here, so that only they are ever removed.
_made = set()
_serial = itertools.count(1)


def _run_until_done(args, attempts=50):
    """Run a passwd-database tool; when another test module holds the database's lock, try
    again. The last failure's message, or None on success."""
    failure = None
    for _ in range(attempts):
        r = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True)
        if r.returncode == 0:
            return None
        failure = r.stderr.decode(errors="replace")
        time.sleep(0.1)
    return failure


def _make_account():
    name = "pivotrix-e2e-%d-%d" % (os.getpid(), next(_serial))
    failure = _run_until_done(["useradd", "--system", "--create-home", "--home-dir",
                               "/var/lib/" + name, "--shell", "/usr/sbin/nologin", name])
    if failure is not None:
        raise RuntimeError("cannot make the test account %s: %s" % (name, failure))
    _made.add(name)
    return pwd.getpwnam(name)


def ordinary_user():
    """Whoever runs the tests, or, when that is root, a new system account with its home
    (in the password database) made; hand it back with release()."""
    entry = pwd.getpwuid(os.geteuid()) if os.geteuid() != 0 else _make_account()
    return OrdinaryUser(entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir)


def release(user):
    """Remove the account and its home if ordinary_user() made it; once none of its
    processes is left."""
    if user is None or user.name not in _made:
        return
    failure = _run_until_done(["userdel", "--remove", user.name])
    if failure is None:
        _made.discard(user.name)
    else:
        sys.stderr.write("kit: cannot remove the test account %s: %s\n" % (user.name, failure))
