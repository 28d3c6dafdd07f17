# SPDX-License-Identifier: GPL-3.0-or-later
"""The game as a web page: the zip scripts/web.sh built, unpacked and served on 127.0.0.1 by a
plain static server, in headless Chromium (Debian's), with real key events over the DevTools
protocol and every text read from the page's live region, as a screen reader is handed it. A
whole play from the first key to the end of the game; the settings kept across a reload; the
browser's languages; the donation page in a tab of its own; a clipboard that refuses; the
browser's own voice, heard through a speech endpoint of the test's own once the player
chooses it; a browser that refuses storage, and one without WebAssembly.

Environment: PIVOTRIX_WEB_SITE, the site's folder (default build/web/site), beside which
the zip lies.
"""

import os
import re
import shutil
import tempfile
import unittest

from harness import READER_HELP, SOLVED, solving_flips, spoken
from kit.browser import NO_BREAK_SPACE, Browser, Site, unpacked_site
from kit.ssip import SpeechEndpoint

START = "Press any key to start"
ENDED = "Pivotrix has ended. To play again, reload the page."
# The menu as Down walks it from its first entry.
MENU = ["start game", "instructions", "donate", "credits", "learn sounds", "exit_game"]
NO_SETTINGS = ("Pivotrix will not keep its settings after this game: the folder that should "
               "hold its settings does not exist.")
NO_WEBASSEMBLY = ("Pivotrix cannot start: this browser does not run WebAssembly. Please open "
                  "the page in a current browser.")
CONFIG_HOME = "/home/web_user/.config"   # the page's configuration home, in IndexedDB
LOAD_TIMEOUT = 60.0   # a loaded machine compiles the program slowly


class WebTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = unpacked_site()
        cls.site = Site(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.site.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def start(self, page):
        """Loads the page and starts the game: the first key where audio is locked, then
        the menu's first entry. Returns what was heard up to it."""
        return self.start_in(page, "start game")

    def start_in(self, page, first_entry):
        page.open(self.site.url)
        first = page.wait_heard(timeout=LOAD_TIMEOUT)
        if first[-1] == START:
            page.press("space")
        return first + page.wait_heard(first_entry, timeout=LOAD_TIMEOUT)

    def test_a_whole_play_from_the_first_key_to_the_end(self):
        with Browser() as page:
            heard = self.start(page)
            self.assertEqual(heard[-1], "start game", heard)
            self.assertEqual(page.evaluate("document.activeElement.id"), "game")
            self.assertEqual(page.evaluate("document.getElementById('game').role"), "application")
            self.assertEqual(page.evaluate("Module.SDL2.audioContext.state"), "running",
                             "the first key should have started the page's audio")

            page.press("Return")
            page.press("space")
            said = page.wait_heard(lambda text: re.fullmatch(r"[1-9]( [1-9]){8}", text))
            row = [int(d) for d in said[-1].split()]
            self.assertEqual(sorted(row), SOLVED, said)
            # The same text twice in a row reaches the screen reader twice: the second time
            # with a trailing no-break space, which it reads as a new text.
            page.press(str(row[0]))
            page.press(str(row[0]))
            twice = page.wait_heard(str(row[0])) + page.wait_heard(str(row[0]))
            self.assertEqual([t.rstrip(NO_BREAK_SPACE) for t in twice], [str(row[0])] * 2)
            self.assertNotEqual(twice[0], twice[1], "a repeat should differ for the reader")

            if row != SOLVED:
                for digit in solving_flips(row):
                    page.press(str(digit))
                    page.wait_heard(str(digit))
                    cursor = row.index(digit)
                    row[cursor:] = reversed(row[cursor:])
                    page.press("Return")
                    page.wait_heard(READER_HELP if row == SOLVED else spoken(row[cursor:]))
                page.press("Down")
                page.wait_heard(lambda text: text.startswith("Congratulations! You beat"))
                # The line goes to the browser's clipboard, which a key press may write.
                page.press("c")
                copied = page.wait_heard(lambda text: text.startswith("Copied"))[-1]
                self.assertRegex(copied, r"^Copied Congratulations! .* to the clipboard\.$")
                page.press("Escape")
            page.wait_heard("start game")

            for entry in MENU[1:]:
                page.press("Down")
                page.wait_heard(entry)
            page.press("Return")
            page.wait_heard(ENDED)
            self.assertEqual(page.evaluate("document.getElementById('speech').textContent"),
                             ENDED)

    def test_the_settings_survive_a_reload(self):
        with Browser() as page:
            self.start(page)
            folder = CONFIG_HOME
            # The game's settings folder, made at start-up, lives in IndexedDB; a file moved
            # into it, as the settings are written, is kept too; and so is the choice of the
            # browser's own voice, which is off at first.
            self.assertFalse(page.evaluate("document.getElementById('browser-voice').checked"))
            page.evaluate("document.getElementById('browser-voice').click()")
            page.evaluate("""(() => {
                const FS = Module.FS;
                FS.writeFile('%(f)s/orvelle-games/kept.new', '[test]\\nkept = yes\\n');
                FS.rename('%(f)s/orvelle-games/kept.new', '%(f)s/orvelle-games/kept');
            })()""" % {"f": folder})
            page.evaluate("""new Promise((done) => {
                const settled = () => Module.storing ? setTimeout(settled, 20) : done();
                settled();
            })""", awaited=True)
            page.reload()
            first = page.wait_heard(timeout=LOAD_TIMEOUT)
            if first[-1] == START:
                page.press("space")
            page.wait_heard("start game", timeout=LOAD_TIMEOUT)
            self.assertTrue(page.evaluate("document.getElementById('browser-voice').checked"))
            self.assertEqual(page.evaluate(
                "Module.FS.readFile('%s/orvelle-games/kept', {encoding: 'utf8'})" % folder),
                "[test]\nkept = yes\n")
            self.assertIn("pivotrixconfig",
                          page.evaluate("Module.FS.readdir('%s/orvelle-games')" % folder))


    def test_the_browsers_language_is_the_games(self):
        with Browser(extra_arguments=("--lang=de", "--accept-lang=de")) as page:
            heard = self.start_in(page, "Spiel starten")
            self.assertEqual(heard[-1], "Spiel starten", heard)
            self.assertEqual(page.evaluate("document.documentElement.lang"), "en")
            page.press("Down")
            page.wait_heard("Anleitung")

    def test_the_donation_page_opens_in_a_tab_of_its_own(self):
        with Browser() as page:
            self.start(page)
            page.press("Down")
            page.wait_heard("instructions")
            page.press("Down")
            page.wait_heard("donate")
            page.press("Return")
            tab = page.wait_page(lambda url: url.startswith("https://www.paypal.com/cgi-bin/"))
            self.assertIn("cmd=_donations", tab)
            # The game goes on in its own tab.
            page.press("Down")
            page.wait_heard("credits")

    def test_a_clipboard_that_refuses_is_said(self):
        with Browser() as page:
            self.start(page)
            page.press("Down")
            page.wait_heard("instructions")
            page.press("Return")
            page.wait_heard(READER_HELP)
            page.call("Browser.setPermission", permission={"name": "clipboard-write"},
                      setting="denied", origin=self.site.url.rstrip("/"))
            page.press("t")
            page.wait_heard("Failed to copy the text to the clipboard.")


    def test_the_browsers_own_voice_is_the_players_choice(self):
        # Chromium's voice is Speech Dispatcher's: an endpoint of the test's own hears it.
        folder = tempfile.mkdtemp(prefix="pivotrix-voice-")
        endpoint = SpeechEndpoint(os.path.join(folder, "speechd.sock"))
        os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + endpoint.path
        try:
            with Browser(extra_arguments=("--enable-speech-dispatcher",)) as page:
                self.start(page)
                # Off unless chosen: the page never speaks over a screen reader by itself.
                page.press("Down")
                page.wait_heard("instructions")
                self.assertEqual(endpoint.received(), [])
                # Tab reaches the choice, Space ticks it, a click gives the keys back.
                page.press("Tab")
                self.assertEqual(page.evaluate("document.activeElement.id"), "browser-voice")
                page.press("space")
                self.assertTrue(page.evaluate("document.getElementById('browser-voice').checked"))
                page.click(5, 5)
                self.assertEqual(page.evaluate("document.activeElement.id"), "game")
                page.press("Down")
                page.wait_heard("donate")
                endpoint.wait(0, lambda text: text == "donate")
                page.press("Down")
                page.wait_heard("credits")
                endpoint.wait(0, lambda text: text == "credits")
                self.assertEqual(endpoint.received(), ["donate", "credits"])
                # Each new text cuts off the one before, as the game's speech does.
                after_first = endpoint.commands[endpoint.commands.index("SPEAK") + 1:]
                self.assertIn("STOP SELF", after_first, endpoint.commands)
                self.assertLess(after_first.index("STOP SELF"), after_first.index("SPEAK"))
        finally:
            del os.environ["SPEECHD_ADDRESS"]
            endpoint.close()
            shutil.rmtree(folder, ignore_errors=True)

    def test_a_browser_that_refuses_storage_plays_on_for_the_session(self):
        with Browser() as page:
            page.call("Page.addScriptToEvaluateOnNewDocument",
                      source="Object.defineProperty(window, 'indexedDB', {value: undefined});")
            heard = self.start(page)
            self.assertIn(NO_SETTINGS, heard)

    def test_a_browser_without_webassembly_is_told(self):
        with Browser() as page:
            page.call("Page.addScriptToEvaluateOnNewDocument", source="delete window.WebAssembly;")
            page.open(self.site.url)
            self.assertEqual(page.wait_heard(), [NO_WEBASSEMBLY])


if __name__ == "__main__":
    unittest.main()
