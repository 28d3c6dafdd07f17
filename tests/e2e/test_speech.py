# SPDX-License-Identifier: GPL-3.0-or-later
"""Speech that survives its surroundings: a speech daemon that dies and comes back, one that
accepts and never answers, a system voice without its data, last words that must be heard;
and the texts and commands that reach the daemon."""

import array
import contextlib
import os
import subprocess
import tempfile
import time
import unittest

from harness import (DEFAULT_TIMEOUT, AUDIBLE, END_OF_TEXT, ESPEAK_CHANNELS, ESPEAK_RATE, NO_VOICE,
                     READER_HELP, SILENT, SOLVED, GameSession, SpeechEndpoint, raw_samples,
                     spoken)


def last_sound_seconds(samples, threshold=300):
    """When the last sample louder than `threshold` of mono 22050 Hz audio plays."""
    last = next((i for i in range(len(samples) - 1, -1, -1) if abs(samples[i]) > threshold), 0)
    return last / float(ESPEAK_RATE)


def reference_samples(text):
    """espeak-ng saying `text` with its defaults, rendered to a file: its samples."""
    wav = subprocess.run(["espeak-ng", "-v", "en", "--stdout", text], capture_output=True,
                         check=True).stdout[44:]
    samples = array.array("h")
    samples.frombytes(wav[:len(wav) - len(wav) % 2])
    return samples


# How long a daemon may leave a text it took unbegun before the game counts it as mute,
# with a margin.
MUTE_S = 3 + 1.0
CHANGED_VOICE = "Speech Dispatcher does not speak here; the system voice takes over."
SPEAKS_AGAIN = "Speech Dispatcher speaks again."
TAKEN_BACK = "The words waiting at Speech Dispatcher are taken back; it says none of them late."


class SpeechTest(unittest.TestCase):

    def start_puzzle(self, s):
        """From the first menu: start a game, read the row with Space; the row, or a skip
        when a double flip of the whole row would win on the way."""
        s.wait_said("start game")
        s.start_game()
        row = [int(d) for d in s.press("space")[0].split()]
        if SOLVED in (row, row[::-1]):
            self.skipTest("the shuffle gave a row that flipping wins")
        return row

    @contextlib.contextmanager
    def scripted(self, mode, instructions=None, **options):
        """A session whose speech daemon is the kit's SpeechEndpoint in `mode` (with its
        `options`), launched; with `instructions` (bytes) as its instructions file."""
        with GameSession(speechd=False, launch=False) as s:
            if instructions is not None:
                with open(os.path.join(s.game_dir, "files", "instructions.txt"), "wb") as f:
                    f.write(instructions)
            daemon = SpeechEndpoint(s.speechd_sock, mode, **options)
            try:
                s.launch()
                yield s, daemon
            finally:
                daemon.close()

    def wait_taken(self, s, daemon, text, since=0, timeout=DEFAULT_TIMEOUT):
        s.wait_for(lambda: text in daemon.received()[since:], timeout,
                   what="the scripted daemon to take %r" % text[:80])

    def key_taken(self, s, daemon, key, text):
        mark = len(daemon.received())
        s.key(key)
        self.wait_taken(s, daemon, text, since=mark)

    def read_the_whole_text(self, s, daemon):
        """From the start: open the instructions and press Space; how many texts the
        daemon had taken before Space."""
        s.wait_window()
        self.wait_taken(s, daemon, "start game")
        self.key_taken(s, daemon, "Down", "instructions")
        self.key_taken(s, daemon, "Return", READER_HELP)
        mark = len(daemon.received())
        s.key("space")
        return mark

    def changed_voice_once(self, s):
        """The player was told once that the system voice took over, and hears it."""
        s.wait_espeak_audible(AUDIBLE)
        s.wait_for(lambda: CHANGED_VOICE in s.stderr_lines(), what="the change of voice")
        self.assertEqual(s.stderr_lines().count(CHANGED_VOICE), 1, s.describe())

    def flip_is_heard(self, s):
        audio = s.audio_mark()
        s.key("Return")
        self.assertGreater(s.wait_audible(audio, AUDIBLE), AUDIBLE, s.describe())

    def test_a_daemon_that_dies_and_comes_back_is_spoken_to_again(self):
        with GameSession() as s:
            row = self.start_puzzle(s)
            s.kill_speechd()
            # Keys still act while nobody listens: each flip of the whole row is heard,
            # so the first one's failed speech did not hold the game.
            self.flip_is_heard(s)
            self.flip_is_heard(s)
            self.assertTrue(s.running(), s.describe())

            s.start_speechd()
            earlier = len(s.ssip_events())
            # Two flips of the whole row gave the row back.
            s.press("space", text=spoken(row))
            s.wait_for(lambda: spoken(row) in s.transcript(), what="the row to be voiced")
            priorities = [e.text for e in s.ssip_events()[earlier:]
                          if e.command == "SET" and "PRIORITY" in e.text.upper()]
            self.assertEqual(priorities, ["SELF PRIORITY MESSAGE"],
                             "the new connection should set the message priority once\n"
                             + s.describe())
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_while_the_daemon_is_gone_the_system_voice_says_each_key_until_it_is_back(self):
        with GameSession() as s:
            row = self.start_puzzle(s)
            early = s.espeak_rms()
            self.assertTrue(early is None or early < SILENT,
                            "the system voice spoke early\n" + s.describe())
            s.kill_speechd()
            s.key("space")
            s.wait_espeak_audible(AUDIBLE)

            s.start_speechd()
            s.press("space", text=spoken(row))
            self.assertNotIn(CHANGED_VOICE, s.stderr_lines(), s.describe())
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_that_hangs_mid_game_holds_no_key_and_is_spoken_to_once_it_answers(self):
        with GameSession() as s:
            row = self.start_puzzle(s)
            s.freeze_speechd()
            try:
                self.flip_is_heard(s)
                # Past the daemon's patience: the next speak leaves it and knocks again.
                time.sleep(1.5)
                self.flip_is_heard(s)
                self.flip_is_heard(s)
            finally:
                s.freeze_speechd(False)
            # Three flips of the whole row reversed it.
            s.press("space", text=spoken(row[::-1]))
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_that_never_answers_gives_way_to_the_system_voice(self):
        with GameSession(speechd=False, launch=False) as s:
            listener = SpeechEndpoint(s.speechd_sock, "silent")
            try:
                s.launch()
                s.wait_window()
                s.wait_espeak_audible(AUDIBLE)
                self.assertTrue(listener.connections,
                                "the game never knocked at the daemon's address\n"
                                + s.describe())
                self.assertEqual(s.quit(), 0, s.describe())
                self.assertNotIn(NO_VOICE, s.stdout())
            finally:
                listener.close()

    def test_a_daemon_that_stalls_after_the_start_up_check_gives_way_to_the_system_voice(self):
        with self.scripted("stall") as (s, daemon):
            s.wait_window()
            s.wait_espeak_audible(AUDIBLE)
            self.assertTrue(daemon.commands, "the game never knocked\n" + s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_replaced_mid_game_by_a_stalling_one_holds_no_key(self):
        with GameSession() as s:
            self.start_puzzle(s)
            s.kill_speechd()
            os.remove(s.speechd_sock)
            daemon = SpeechEndpoint(s.speechd_sock, "stall")
            try:
                # Each flip is heard: no key waited on the daemon past its bound.
                self.flip_is_heard(s)
                self.flip_is_heard(s)
                self.flip_is_heard(s)
                self.assertTrue(daemon.commands, "the game never knocked\n" + s.describe())
                s.key("Escape")
                s.key("Escape")
                self.assertEqual(s.wait_exit(), 0, s.describe())
            finally:
                daemon.close()

    def test_a_daemon_whose_audio_cannot_open_gives_way_to_the_system_voice_once(self):
        with GameSession(speechd=False, launch=False) as s:
            s.start_speechd(mute=True)
            s.launch()
            s.wait_said("start game")
            s.press("Down", text="instructions")
            time.sleep(MUTE_S)
            s.key("Down")
            self.changed_voice_once(s)
            taken = s.said()
            s.key("Down")
            s.wait_idle()
            self.assertEqual(s.stderr_lines().count(CHANGED_VOICE), 1, s.describe())
            self.assertEqual(s.said(), taken, "a mute daemon got texts\n" + s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_that_refuses_or_never_begins_texts_gives_way_to_the_system_voice(self):
        for mode in ("refuse", "unbegun"):
            with self.subTest(mode=mode), self.scripted(mode) as (s, daemon):
                s.wait_for(lambda: "SPEAK" in daemon.commands, what="the menu's first text")
                if mode == "unbegun":
                    time.sleep(MUTE_S)
                s.key("Down")
                self.changed_voice_once(s)
                commands = list(daemon.commands)
                s.key("Down")
                s.wait_idle()
                self.assertEqual(s.stderr_lines().count(CHANGED_VOICE), 1, s.describe())
                self.assertEqual(daemon.commands, commands,
                                 "a mute daemon got texts\n" + s.describe())
                self.assertEqual(s.quit(), 0, s.describe())

    def test_texts_reach_the_daemon_without_control_characters_or_utf16_nuls(self):
        cases = [
            ("controls", b"first\x00second\nbell\x07 escape\x1b form\x0cfeed\x7f\nthird\n",
             ["first second\n", "bell  escape  form feed \n", "third\n"]),
            ("UTF-16LE without a byte-order mark", "caf\u00e9 au lait\nna\u00efve\n".encode("utf-16-le"),
             ["caf\u00e9 au lait\n", "na\u00efve\n"]),
            ("UTF-16BE without a byte-order mark", "one line\ntwo\n".encode("utf-16-be"),
             ["one line\n", "two\n"]),
            ("UTF-16 with a byte-order mark", "one line\ntwo\n".encode("utf-16"),
             ["one line\n", "two\n"]),
        ]
        for name, content, lines in cases:
            with self.subTest(name), GameSession(launch=False) as s:
                with open(os.path.join(s.game_dir, "files", "instructions.txt"), "wb") as f:
                    f.write(content)
                s.launch()
                s.wait_said("start game")
                s.press("Down", text="instructions")
                s.press("Return", text=READER_HELP)
                for line in lines:
                    self.assertEqual(s.press("Down"), [line], s.describe())
                s.press("Down", text=END_OF_TEXT)
                s.press("Escape", text="instructions")
                self.assertEqual(s.quit(), 0, s.describe())
                commands = [t for t in s.transcript() if "SPEAK" in t or "CANCEL" in t]
                self.assertEqual(commands, [], "the voice read commands\n" + s.describe())

    def test_a_megabyte_text_goes_whole_and_in_order_through_a_slow_daemon(self):
        lines = ["Line %05d: %s\n" % (i, " ".join(["word"] * 18)) for i in range(10000)]
        whole = " ".join(lines + [END_OF_TEXT])
        self.assertGreater(len(whole), 1000000)
        with self.scripted("speaking", rate=128 * 1024,
                           instructions="".join(lines).encode()) as (s, daemon):
            mark = self.read_the_whole_text(s, daemon)
            s.wait_for(lambda: len("".join(daemon.received()[mark:])) >= len(whole),
                       timeout=120, what="the whole text to reach the daemon")
            self.assertEqual("".join(daemon.received()[mark:]), whole, s.describe())

            # A key during a long text is taken at once and cuts it off.
            mark = len(daemon.received())
            s.key("space")
            s.key("Down")
            self.wait_taken(s, daemon, lines[0], since=mark, timeout=60)
            taken = daemon.received()[mark:]
            self.assertEqual(taken[-1], lines[0], s.describe())
            cut = "".join(taken[:-1])
            self.assertTrue(whole.startswith(cut), s.describe())
            self.assertLess(len(cut), len(whole), s.describe())
            s.key("Escape")
            s.key("Escape")
            self.assertEqual(s.wait_exit(), 0, s.describe())

    def test_a_text_cut_off_is_cut_off_whole_through_a_daemon_slow_over_each_text(self):
        lines = ["Line %05d: %s\n" % (i, " ".join(["word"] * 18)) for i in range(10000)]
        with self.scripted("speaking", text_seconds=0.25,
                           instructions="".join(lines).encode()) as (s, daemon):
            mark = self.read_the_whole_text(s, daemon)
            s.wait_for(lambda: any(text.startswith(lines[0]) for text in daemon.received()[mark:]),
                       what="the text's first piece")
            s.key("Escape")
            # The menu's word comes after at most the pieces already written, not after
            # every piece the socket would hold (each costing the daemon a quarter second).
            self.wait_taken(s, daemon, "instructions", since=mark, timeout=5)
            taken = daemon.received()[mark:]
            self.assertLessEqual(taken.index("instructions"), 3, s.describe())
            s.key("Escape")
            self.assertEqual(s.wait_exit(), 0, s.describe())

    def test_a_frozen_daemon_gives_way_within_two_seconds_with_a_key_every_half_second(self):
        with GameSession() as s:
            self.start_puzzle(s)
            # The system voice is ready before it is needed: its device opened, silent,
            # while the game started.
            self.assertIsNotNone(s.espeak_rms(), "the system voice's device is not open\n"
                                 + s.describe())
            self.assertLess(s.espeak_rms(), SILENT, s.describe())
            s.freeze_speechd()
            try:
                frozen = time.monotonic()
                heard = None
                while heard is None and time.monotonic() - frozen < 4:
                    s.key("Right")
                    time.sleep(0.5)
                    level = s.espeak_rms()
                    if level is not None and level > AUDIBLE:
                        heard = time.monotonic() - frozen
                self.assertIsNotNone(heard, "every word went to the frozen daemon\n"
                                     + s.describe())
                # Keys every half second: the first key after the daemon's patience.
                self.assertLess(heard, 2.5, s.describe())
                self.assertIn(CHANGED_VOICE, s.stderr_lines(), s.describe())
            finally:
                s.freeze_speechd(False)
            # Thawed, the daemon speaks the next text again.
            s.press("Left")
            s.wait_for(lambda: SPEAKS_AGAIN in s.stderr_lines(), what="the daemon taken back")
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_slow_to_begin_is_bridged_by_the_system_voice_and_taken_back(self):
        with self.scripted("speaking", voice_started=False) as (s, daemon):
            s.wait_for(lambda: "start game" in daemon.received(), what="the menu's first text")
            time.sleep(MUTE_S)
            s.key("Down")
            self.changed_voice_once(s)
            # What it held was cancelled, and an empty text queued after the cancel.
            self.assertEqual(daemon.received()[-1], "", s.describe())
            self.assertIn(TAKEN_BACK, s.stderr_lines(), s.describe())
            # The daemon's voice starts and begins the empty text: the next key is its.
            daemon.start_voice()
            time.sleep(0.5)
            self.key_taken(s, daemon, "Up", "start game")
            self.assertIn(SPEAKS_AGAIN, s.stderr_lines(), s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_last_words_are_heard_through_the_system_voice_when_the_daemon_is_gone_or_frozen(self):
        for away in ("gone", "frozen"):
            with self.subTest(away=away), GameSession() as s:
                s.wait_said("start game")
                if away == "gone":
                    s.kill_speechd()
                else:
                    s.freeze_speechd()
                try:
                    s.end_display()
                    self.assertEqual(s.wait_exit(), 1, s.describe())
                    self.assertGreater(s.espeak_rms() or 0, AUDIBLE, s.describe())
                finally:
                    if away == "frozen":
                        s.freeze_speechd(False)

    def daemon_command(self, s, script):
        """Make `script` (sh) the command the game starts a daemon with."""
        command = os.path.join(s.scratch, "start-daemon")
        with open(command, "w") as f:
            f.write("#!/bin/sh\n" + script)
        os.chmod(command, 0o755)
        return command

    def test_a_daemon_that_never_gets_ready_costs_the_start_up_no_more_than_its_bound(self):
        with GameSession(speechd=False, launch=False) as s:
            s.opts["env"]["SPEECHD_CMD"] = self.daemon_command(
                s, "exec sleep 60 </dev/null >/dev/null 2>&1\n")
            started = time.monotonic()
            s.launch()
            s.wait_espeak_audible(AUDIBLE)
            self.assertLess(time.monotonic() - started, 15, s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_the_game_starts_gets_default_signals_and_none_of_its_descriptors(self):
        with GameSession(speechd=False, launch=False) as s:
            report = os.path.join(s.scratch, "daemon-start.txt")
            s.opts["env"]["SPEECHD_CMD"] = self.daemon_command(
                # Read by the shell itself: a program it starts would see it in the midst of
                # starting that program, every signal blocked for the moment.
                s, "while read -r line; do case $line in SigIgn*|SigBlk*) echo \"$line\";; esac; "
                   "done < /proc/$$/status > %s\nls /proc/$$/fd >> %s\nexit 1\n"
                   % (report, report))
            s.launch()
            s.wait_for(lambda: os.path.exists(report) and "\n2\n" in open(report).read(),
                       what="the daemon's command to run")
            with open(report) as f:
                lines = f.read().split("\n")
            masks = dict(line.split(":") for line in lines if line.startswith("Sig"))
            standard = (1 << 31) - 1
            self.assertEqual(int(masks["SigIgn"], 16) & standard, 0, lines)
            self.assertEqual(int(masks["SigBlk"], 16) & standard, 0, lines)
            # The shell's own script descriptor aside (10 and up), only the standard three.
            descriptors = sorted(int(d) for d in lines if d.isdigit() and int(d) < 10)
            self.assertEqual(descriptors, [0, 1, 2], lines)
            self.assertEqual(s.quit(), 0, s.describe())

    def test_no_daemon_and_a_system_voice_without_its_data_say_so_and_exit_0(self):
        with tempfile.TemporaryDirectory(prefix="pivotrix-no-voices-") as empty, \
                GameSession(speechd=False, env={"ESPEAK_DATA_PATH": empty}) as s:
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertEqual(s.stdout(), NO_VOICE, s.describe())
            self.assertEqual(s.windows_created(), [], "a window was opened\n" + s.describe())

    def test_each_speech_service_passed_over_says_why_once(self):
        with tempfile.TemporaryDirectory(prefix="pivotrix-no-voices-") as empty, \
                GameSession(speechd=False, env={"ESPEAK_DATA_PATH": empty}) as s:
            self.assertEqual(s.wait_exit(), 0, s.describe())
            passed_over = [line for line in s.stderr_lines() if " is passed over: " in line]
            self.assertEqual(passed_over, [
                "Speech Dispatcher is passed over: no daemon listens, and none could be started",
                "The system voice is passed over: espeak-ng finds no voice data"], s.describe())

    def test_without_sounds_the_system_voice_says_the_failure_to_its_end(self):
        with GameSession(speechd=False, sounds=False) as s:
            self.assertEqual(s.wait_exit(), 1, s.describe())
            message = [line for line in s.stderr_lines() if "sounds" in line]
            self.assertTrue(message, s.describe())
            self.assertGreater(s.espeak_rms(), AUDIBLE, s.describe())
            # The whole sentence was played before the program ended: its last sound is
            # heard when the voice, rendering it alone, makes its last sound.
            expected = last_sound_seconds(reference_samples(message[0].strip()))
            heard = last_sound_seconds(raw_samples(s.espeak_file, ESPEAK_RATE,
                                                   ESPEAK_CHANNELS))
            self.assertGreater(expected, 2.0, "the sentence should take seconds to say")
            self.assertAlmostEqual(heard, expected, delta=0.1,
                                   msg="the sentence's last sound: %.2f s of %.2f s\n%s"
                                   % (heard, expected, s.describe()))

    def slow_voice(self, s, seconds):
        """Make the session's recording voice take `seconds` per text before it records."""
        recorder = os.path.join(s.speechd_dir, "rec.sh")
        with open(recorder) as f:
            script = f.read()
        with open(recorder, "w") as f:
            f.write("sleep %s\n%s" % (seconds, script))

    def test_without_sounds_the_speech_daemon_says_the_failure_to_its_end(self):
        with GameSession(sounds=False, launch=False) as s:
            self.slow_voice(s, 1.5)
            s.launch()
            self.assertEqual(s.wait_exit(), 1, s.describe())
            message = [line.strip() for line in s.stderr_lines() if "sounds" in line]
            self.assertTrue(message, s.describe())
            self.assertEqual(s.said(), message, s.describe())
            self.assertEqual(s.transcript(), message,
                             "the program ended before its last words were spoken\n"
                             + s.describe())

    def test_a_voice_that_never_finishes_does_not_hold_the_exit(self):
        with GameSession(sounds=False, launch=False) as s:
            self.slow_voice(s, 120)
            s.launch()
            self.assertEqual(s.wait_exit(timeout=30), 1, s.describe())
            self.assertTrue(s.said(), s.describe())

    def test_the_game_leaves_sigpipe_as_the_process_got_it(self):
        # Its voices and the braille display's client (which is loaded with the first text)
        # write to sockets that may break; the game's own dispositions stay as they were.
        with GameSession() as s:
            s.wait_said("start game")
            s.wait_idle()
            with open("/proc/%d/status" % s.proc.pid) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            sigpipe = 1 << (13 - 1)
            self.assertEqual(int(fields["SigIgn"], 16) & sigpipe, 0, s.describe())
            with open("/proc/%d/task/%d/status" % (s.proc.pid, s.proc.pid)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            self.assertEqual(int(fields["SigBlk"], 16) & sigpipe, 0, s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_texts_arrive_unchanged_with_the_priority_set_once(self):
        lines = [".\n", "..\n", ".starts with a dot\n", "ends with a line feed\n"]
        with GameSession(launch=False) as s:
            with open(os.path.join(s.game_dir, "files", "instructions.txt"), "w") as f:
                f.write("".join(lines))
            s.launch()
            s.wait_said("start game")
            s.press("Down", text="instructions")
            s.press("Return")
            for line in lines:
                self.assertEqual(s.press("Down"), [line], s.describe())
            self.assertEqual(s.press("Escape"), ["instructions"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())
            events = [(e.command, e.text) for e in s.ssip_events()
                      if e.command in ("SET", "SPEAK", "CANCEL")
                      and (e.command != "SET" or "PRIORITY" in e.text.upper())]
            said = [text for command, text in events if command == "SPEAK"]
            # One priority for the connection, then each text after a cancel of its own.
            self.assertEqual(events,
                             [("SET", "SELF PRIORITY MESSAGE")]
                             + [pair for text in said
                                for pair in (("CANCEL", "SELF"), ("SPEAK", text))],
                             s.describe())


if __name__ == "__main__":
    unittest.main()
