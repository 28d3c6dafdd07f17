# SPDX-License-Identifier: GPL-3.0-or-later
"""Beside a screen reader that speaks through the same speech daemon, as Orca does on Linux:
one voice at a time and never a stale word while the screen reader reads on, and the game
speaking with the player's own voice: Orca's rate, pitch, volume and language, else the
locale's region where the daemon has a voice for it."""

import json
import os
import socket
import time
import unittest

from harness import SILENT, GameSession

CHANGED_VOICE = "Speech Dispatcher does not speak here; the system voice takes over."
# Read by the other client, as Orca reads a notification: some seven seconds of speech.
LONG = ("A notification from another program, read by the screen reader while the player "
        "goes on pressing keys.")
CHARACTERS_A_SECOND = 15
PASSED_OVER = "The screen reader's voice settings are passed over: "


def speak_as_another_client(sock, text):
    """Say `text` through the daemon at `sock` as Orca does (priority MESSAGE, a name of its
    own); the connection, which must stay open while the daemon speaks."""
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect(sock)
    client.sendall(b"SET SELF CLIENT_NAME tester:orca:default\r\nSET SELF PRIORITY MESSAGE\r\n"
                   b"SPEAK\r\n" + text.encode() + b"\r\n.\r\n")
    return client


def orca_settings(voice):
    """Orca's user-settings.conf with `voice` as the default profile's default voice."""
    return json.dumps({"general": {"activeProfile": ["Default", "default"]},
                       "pronunciations": {}, "keybindings": {},
                       "profiles": {"default": {"profile": ["Default", "default"],
                                                "voices": {"default": voice}}}}, indent=4)


class ScreenReaderTest(unittest.TestCase):

    def voice_as_long_as_speech(self, s):
        """Make the session's voice take as long over each text as speech would; a cancel
        cuts it off."""
        recorder = os.path.join(s.speechd_dir, "rec.sh")
        with open(recorder, "a") as f:
            f.write('tenths=$(( ${#1} * 10 / %d ))\nsleep "$((tenths / 10)).$((tenths %% 10))"\n'
                    % CHARACTERS_A_SECOND)

    def test_while_another_client_reads_on_the_game_waits_and_only_its_latest_word_comes(self):
        with GameSession(launch=False) as s:
            self.voice_as_long_as_speech(s)
            s.launch()
            s.wait_for(lambda: "start game" in s.transcript(), what="the first menu entry")
            time.sleep(1.5)   # spoken to its end: the daemon has shown that it speaks
            other = speak_as_another_client(s.speechd_sock, LONG)
            try:
                s.wait_for(lambda: LONG in s.transcript(), what="the other client's text")
                s.key("Down")
                s.wait_said("instructions")
                # Past the bound for a text the daemon has not begun, still behind LONG.
                time.sleep(3.5)
                s.key("Down")
                s.wait_said("donate")
                s.wait_for(lambda: "donate" in s.transcript(), timeout=30,
                           what="the game's latest word after the other client's text")
            finally:
                other.close()
            s.wait_idle()
            self.assertEqual(s.transcript(), ["start game", LONG, "donate"], s.describe())
            self.assertNotIn(CHANGED_VOICE, s.stderr_lines(), s.describe())
            level = s.espeak_rms()
            self.assertTrue(level is None or level < SILENT,
                            "the system voice spoke over the other client\n" + s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_the_game_speaks_with_orcas_voice_and_passes_over_settings_it_cannot_use(self):
        american = {"established": True, "rate": 70, "average-pitch": 5.5, "gain": 9.0,
                    "family": {"name": "English (America)", "lang": "en", "dialect": "us",
                               "variant": None}}
        cases = [("Orca's voice", orca_settings(american), ("42", "20", "100", "en-us"), False),
                 ("no settings", None, ("0", "0", "0", "en"), False),
                 ("cut short", orca_settings(american)[:200], ("0", "0", "0", "en"), True)]
        for name, settings, voice, passed_over in cases:
            with self.subTest(name), GameSession(launch=False) as s:
                if settings is not None:
                    os.makedirs(os.path.join(s.data_home, "orca"))
                    with open(os.path.join(s.data_home, "orca", "user-settings.conf"),
                              "w") as f:
                        f.write(settings)
                s.launch()
                s.wait_for(lambda: "start game" in s.transcript(), what="the first entry")
                self.assertEqual(s.voices()[0], voice, s.describe())
                notes = [line for line in s.stderr_lines() if line.startswith(PASSED_OVER)]
                self.assertEqual(len(notes), 1 if passed_over else 0, s.describe())
                self.assertEqual(s.quit(), 0, s.describe())

    def test_the_locales_region_is_asked_for_where_the_daemon_has_a_voice_for_it(self):
        for locale, language in (("en_US.UTF-8", "en-us"), ("en_GB.UTF-8", "en")):
            with self.subTest(locale), GameSession(env={"LANG": locale}) as s:
                s.wait_for(lambda: "start game" in s.transcript(), what="the first entry")
                self.assertEqual(s.voices()[0][3], language, s.describe())
                asked = [e.text for e in s.ssip_events()
                         if e.command == "SET" and "LANGUAGE" in e.text.upper()]
                self.assertEqual(asked, ["SELF LANGUAGE en"] + (
                    ["SELF LANGUAGE " + language] if language != "en" else []), s.describe())
                self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
