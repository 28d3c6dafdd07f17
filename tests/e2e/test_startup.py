# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up and shutdown of the whole program: intro, choice of voice, missing data."""

import os
import resource
import struct
import tempfile
import unittest

from harness import (AFTER_INTRO_S, AUDIBLE, ESPEAK_SONAME, NO_VOICE, SPEECHD_SONAME,
                     GameSession, binary_path)

ADDRESS_SPACE_CAP = 3 << 30


def ogg_crc(data):
    """The CRC of an Ogg page: polynomial 0x04c11db7, not reflected, starting at 0."""
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def claim_length(path, frames):
    """Rewrites the Ogg file's last page to claim that the stream ends after `frames`."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    page, at = None, 0
    while at < len(data):
        segments = data[at + 26]
        body = sum(data[at + 27:at + 27 + segments])
        page, at = at, at + 27 + segments + body
    struct.pack_into("<qI", data, page + 6, frames, struct.unpack_from("<I", data, page + 14)[0])
    struct.pack_into("<I", data, page + 22, 0)
    struct.pack_into("<I", data, page + 22, ogg_crc(data[page:at]))
    with open(path, "wb") as f:
        f.write(data)


class StartupTest(unittest.TestCase):

    def test_intro_is_heard_and_escape_exits_with_status_0(self):
        # Command-line arguments are ignored.
        with GameSession(args=("--help", "sounds/"), real_intro=True) as s:
            s.wait_window()
            s.wait_audio_seconds(AFTER_INTRO_S)
            self.assertGreater(s.audio_loudest(0.0, 3.0), AUDIBLE,
                               "the intro should be audible in the first seconds\n"
                               + s.describe())
            self.assertTrue(s.running(), s.describe())
            self.assertTrue(os.path.isdir(s.config_dir),
                            "the settings directory should be created\n" + s.describe())
            # The speech client came to our daemon (SPEECHD_ADDRESS honoured).
            self.assertTrue(s.ssip_events(), "no client reached the speech daemon\n"
                            + s.describe())
            s.wait_said("start game")
            s.key("Escape")
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertTrue(s.windows_mapped(), "no window was shown\n" + s.describe())

    # The libraries are taken away the way a player's system may lack them: for a user
    # without privilege.
    def test_without_libspeechd_the_system_voice_is_used(self):
        with GameSession(refuse=[SPEECHD_SONAME], as_user=True) as s:
            s.wait_window()
            s.wait_audio_seconds(AFTER_INTRO_S)
            self.assertGreater(s.audio_loudest(0.0, 3.0), AUDIBLE, s.describe())
            # The first menu entry is spoken once the intro is over: through espeak-ng.
            s.wait_espeak_audible()
            s.key("Escape")
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertEqual(s.ssip_events(), [],
                             "libspeechd was hidden, yet the daemon was spoken to")
            self.assertNotIn(NO_VOICE, s.stdout())

    def test_without_a_speech_daemon_the_system_voice_is_used(self):
        with GameSession(speechd=False) as s:
            s.wait_window()
            s.wait_espeak_audible()
            s.key("Escape")
            self.assertEqual(s.wait_exit(), 0, s.describe())

    def test_without_any_voice_it_says_so_and_exits_before_a_window_opens(self):
        with GameSession(refuse=[SPEECHD_SONAME, ESPEAK_SONAME], as_user=True) as s:
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertEqual(s.stdout(), NO_VOICE)
            self.assertEqual(s.windows_created(), [], "a window was opened\n" + s.describe())
            self.assertFalse(os.path.exists(s.audio_file),
                             "the audio device was opened\n" + s.describe())

    def test_an_ogg_file_that_lies_about_its_length_does_not_end_start_up(self):
        # Sized from its claim, one sound would take 4 GB. The game gets no more than
        # 3 GB for any one allocation: an address-space limit where the program is
        # built without AddressSanitizer, and ASan's own cap where it is, since ASan
        # reserves terabytes of address space for itself and starts under no such limit.
        with open(binary_path(), "rb") as program:
            sanitized = b"__asan_init" in program.read()
        asan = "detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=%d" % (
            ADDRESS_SPACE_CAP >> 20)
        with GameSession(launch=False, env={"ASAN_OPTIONS": asan}) as s:
            claim_length(os.path.join(s.game_dir, "sounds", "win.ogg"), 10 ** 9)
            limits = resource.getrlimit(resource.RLIMIT_AS)
            if not sanitized:
                resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_CAP, limits[1]))
            try:
                s.launch()
            finally:
                resource.setrlimit(resource.RLIMIT_AS, limits)
            s.wait_window()
            s.wait_said("start game")
            s.key("Escape")
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertNotIn("bad_alloc", s.stderr(), s.describe())

    def test_the_environment_changes_only_while_no_other_thread_runs(self):
        # The system voice's thread starts before the window; Speech Dispatcher starts none.
        for voice, speechd in (("system voice", False), ("Speech Dispatcher", True)):
            with self.subTest(voice=voice), GameSession(watch_environment=True,
                                                        speechd=speechd) as s:
                # The first menu speaks once start-up is over.
                s.wait_said("start game") if speechd else s.wait_espeak_audible()
                s.key("Escape")
                self.assertEqual(s.wait_exit(), 0, s.describe())
                changes = s.environment_changes()
                self.assertEqual([c for c in changes if c[2] != 1], [],
                                 "changed while other threads ran\n" + s.describe())
                if voice == "Speech Dispatcher":
                    # With no other thread, SDL still starts without the Compose table.
                    self.assertIn(("setenv", "XCOMPOSEFILE", 1), changes, s.describe())

    def test_without_sounds_directory_it_fails_with_a_clear_message(self):
        with GameSession(sounds=False) as s:
            self.assertEqual(s.wait_exit(), 1, s.describe())
            self.assertTrue([line for line in s.stderr_lines() if "sounds" in line.lower()],
                            "stderr should say that sounds/ is missing\n" + s.describe())
            self.assertTrue([text for text in s.said() if "sounds" in text],
                            "the player should hear that sounds/ is missing\n" + s.describe())

    def test_without_a_settings_directory_it_plays_and_says_once_why_settings_are_not_kept(self):
        notice = "Pivotrix will not keep its settings after this game: "
        with tempfile.TemporaryDirectory(prefix="pivotrix-settings-") as scratch:
            a_file = os.path.join(scratch, "not-a-directory")
            open(a_file, "w").close()
            missing_home = os.path.join(scratch, "no-such-home")
            cases = (
                ("XDG_CONFIG_HOME is a file", {"XDG_CONFIG_HOME": a_file},
                 "a file stands where its settings folder should be"),
                ("the home does not exist", {"XDG_CONFIG_HOME": None, "HOME": missing_home},
                 "the folder that should hold its settings does not exist"))
            for name, env, reason in cases:
                with self.subTest(name), GameSession(env=env) as s:
                    s.wait_said("start game")
                    self.assertEqual([text for text in s.said() if text.startswith(notice)],
                                     [notice + reason + "."], s.describe())
                    printed = [line for line in s.stderr_lines() if line.startswith(notice)]
                    self.assertEqual(len(printed), 1, s.describe())
                    self.assertIn(reason, printed[0], s.describe())
                    # The game plays as ever.
                    s.start_game()
                    self.assertRegex(s.press("space")[0], r"^[1-9]( [1-9]){8}$", s.describe())
                    s.press("Escape", text="start game")
                    self.assertEqual(s.quit(), 0, s.describe())
                    self.assertEqual([text for text in s.said() if text.startswith(notice)],
                                     [notice + reason + "."], "said once\n" + s.describe())
            self.assertFalse(os.path.exists(missing_home), "the missing home was made")
            self.assertTrue(os.path.isfile(a_file))

if __name__ == "__main__":
    unittest.main()
