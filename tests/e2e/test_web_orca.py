# SPDX-License-Identifier: GPL-3.0-or-later
"""The game's page read by a real screen reader: Orca on a desktop of the test's own (Xvfb, a
session bus, the accessibility bus) watching headless Chromium, and speaking through a real
speech-dispatcher daemon whose voice writes down what it is given (kit.speechd). Keys go to
the page over the DevTools protocol; each text must come out of Orca's voice before the next
key, as a player hears it: the menu, and a repeated text, which Orca would drop unchanged.

Environment: PIVOTRIX_WEB_SITE, the site's folder (default build/web/site), beside which
the zip lies.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from test_web import LOAD_TIMEOUT, MENU, START   # first: its harness finds the kit

from kit import speechd, x11  # noqa: E402
from kit.browser import NO_BREAK_SPACE, Browser, Site, unpacked_site  # noqa: E402
from kit.processes import popen, read_text, stop_group, tail  # noqa: E402

ORCA_ON = "Screen reader on."
SPOKEN_TIMEOUT = 15.0   # Orca waits a little before it reads a live region; a loaded machine more


class WebOrcaTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="pivotrix-orca-")
        cls.processes = []
        try:
            cls._start_desktop()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def _start_desktop(cls):
        cls.folder = unpacked_site()
        cls.site = Site(cls.folder)
        cls.speech = speechd.Paths(os.path.join(cls.root, "speechd"))
        os.makedirs(cls.speech.root)
        cls.speech.make()
        cls.processes.append(speechd.start(cls.speech, dict(os.environ),
                                           os.path.join(cls.root, "speechd.out"), None, 10))
        xvfb, number = x11.start_xvfb(os.path.join(cls.root, "xvfb.log"), 10)
        cls.processes.append(xvfb)
        home = os.path.join(cls.root, "home")
        runtime = os.path.join(cls.root, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        # Orca and the browser in a desktop of their own, Orca with its default settings.
        cls.env = dict(os.environ, DISPLAY=":%d" % number, HOME=home, XDG_RUNTIME_DIR=runtime,
                       XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"),
                       SPEECHD_ADDRESS="unix_socket:" + cls.speech.sock)
        bus = popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                     "--address=unix:path=" + os.path.join(cls.root, "bus")],
                    env=cls.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        cls.processes.append(bus)
        cls.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        cls.processes.append(popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                   env=cls.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL))
        cls.orca_log = os.path.join(cls.root, "orca.log")
        # Orca will not start beside another of the same user's (the player's own, say), which
        # it looks for with pgrep, and --replace would end it: this desktop's Orca finds a pgrep
        # that knows of no other.
        tools = os.path.join(cls.root, "orca-tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "pgrep"), "w") as pgrep:
            pgrep.write("#!/bin/sh\n# No process matched, as pgrep says it.\nexit 1\n")
        os.chmod(os.path.join(tools, "pgrep"), 0o755)
        orca_env = dict(cls.env, PATH=tools + os.pathsep + cls.env.get("PATH", os.defpath))
        with open(cls.orca_log, "wb") as log:
            cls.processes.append(popen(["orca"], env=orca_env, stdout=log,
                                       stderr=subprocess.STDOUT))
        cls.heard_so_far = 0
        cls.wait_spoken(ORCA_ON)

    @classmethod
    def tearDownClass(cls):
        for process in reversed(cls.processes):
            stop_group(process)
        if hasattr(cls, "site"):
            cls.site.close()
            shutil.rmtree(cls.folder, ignore_errors=True)
        shutil.rmtree(cls.root, ignore_errors=True)

    @classmethod
    def wait_spoken(cls, wanted):
        """The texts Orca's voice was given after those already taken, up to the first that
        is `wanted` (a trailing no-break space and blanks aside)."""
        deadline = time.monotonic() + SPOKEN_TIMEOUT
        while True:
            texts = speechd.transcript(cls.speech)
            for at in range(cls.heard_so_far, len(texts)):
                if texts[at].strip().rstrip(NO_BREAK_SPACE).strip() == wanted:
                    taken = texts[cls.heard_so_far:at + 1]
                    cls.heard_so_far = at + 1
                    return taken
            if time.monotonic() > deadline:
                raise AssertionError("Orca did not say %r; it said since: %r\nOrca:\n%s" % (
                    wanted, texts[cls.heard_so_far:], tail(read_text(cls.orca_log))))
            time.sleep(0.05)

    def test_orca_reads_the_menu_and_a_repeated_text(self):
        with Browser(env=self.env) as page:
            page.open(self.site.url)
            if page.wait_heard(timeout=LOAD_TIMEOUT)[-1] == START:
                self.wait_spoken(START)
                page.press("space")
            page.wait_heard(MENU[0], timeout=LOAD_TIMEOUT)
            self.wait_spoken(MENU[0])
            walk = [("Down", entry) for entry in MENU[1:]] + [
                ("Up", entry) for entry in reversed(MENU[:-1])]
            for key, entry in walk:
                page.press(key)
                page.wait_heard(entry)
                self.wait_spoken(entry)

            page.press("Return")
            page.press("space")
            said = page.wait_heard(lambda text: re.fullmatch(r"[1-9]( [1-9]){8}", text))
            self.wait_spoken(said[-1])
            # The same text twice: the page changes it unseen, and Orca reads both.
            digit = said[-1][0]
            for _ in range(2):
                page.press(digit)
                page.wait_heard(digit)
                self.wait_spoken(digit)


if __name__ == "__main__":
    unittest.main()
