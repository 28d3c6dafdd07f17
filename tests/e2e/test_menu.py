"""The main menu as a player meets it: every entry heard in order, silent ends, the music,
leaving through "exit_game", a window close request that must not end the game, and the
donate entry opening the browser."""

import socket
import struct
import time
import unittest

from harness import GameSession

ENTRIES = ["start game", "instructions", "donate", "credits", "learn sounds", "exit_game"]
DONATE_URL = ("https://www.paypal.com/cgi-bin/webscr?cmd=_donations"
              "&business=donations@orvelle-games.com&lc=US"
              "&item_name=Donation+to+Orvelle+Games&no_note=0&cn=&currency_code=USD"
              "&bn=PP-DonationsBF:btn_donateCC_LG.gif:NonHosted")
AUDIBLE = 0.01      # RMS; the menu music is quiet (about 0.06) but far above this
SILENT = 0.002      # RMS of a paused mixer is exactly 0
SETTLE_S = 1.0      # how long to listen for speech that must not come


def send_close_request(display, window):
    """Ask the window to close the way a window manager does: a WM_PROTOCOLS client
    message carrying WM_DELETE_WINDOW, sent to the window's owner (raw X11 protocol)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(10.0)
        sock.connect("/tmp/.X11-unix/X%d" % display)

        def recv(n):
            buf = b""
            while len(buf) < n:
                chunk = sock.recv(n - len(buf))
                if not chunk:
                    raise EOFError("X server closed the connection")
                buf += chunk
            return buf

        sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        status, _, _, _, length = struct.unpack("<BBHHH", recv(8))
        recv(length * 4)
        if status != 1:
            raise RuntimeError("X connection refused")

        def reply():
            packet = recv(32)
            if packet[0] == 0:
                raise RuntimeError("X error %d" % packet[1])
            if packet[0] == 1:
                recv(struct.unpack_from("<I", packet, 4)[0] * 4)
            return packet

        def intern(name):
            data = name.encode()
            pad = (4 - len(data) % 4) % 4
            sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + (len(data) + pad) // 4, len(data))
                         + data + b"\0" * pad)
            return struct.unpack_from("<I", reply(), 8)[0]

        protocols = intern("WM_PROTOCOLS")
        delete = intern("WM_DELETE_WINDOW")
        event = (struct.pack("<BBHII", 33, 32, 0, window, protocols)
                 + struct.pack("<5I", delete, 0, 0, 0, 0))
        sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event
                     + struct.pack("<BxH", 43, 1))      # GetInputFocus: a round trip
        reply()


class MenuTest(unittest.TestCase):

    def assert_key_says_nothing(self, s, key, why):
        time.sleep(0.1)     # as s.press does: let the previous key be fully handled
        mark = s.speech_mark()
        s.key(key)
        self.assert_nothing_said(s, mark, why)

    def assert_nothing_said(self, s, mark, why):
        time.sleep(SETTLE_S)
        self.assertEqual(s.said_since(mark), [], why + "\n" + s.describe())

    def test_walk_the_menu_ignore_a_close_request_and_exit_through_exit_game(self):
        with GameSession() as s:
            s.wait_said("start game")
            # The menu music plays from the first menu on.
            start = s.audio_mark()
            s.wait_audio_seconds(start + 1.0)
            self.assertGreater(s.audio_rms(start, 1.0), AUDIBLE,
                               "the menu music should be heard in the menu\n" + s.describe())

            self.assert_key_says_nothing(s, "Up", "Up on the first entry should say nothing")

            for entry in ENTRIES[1:]:
                self.assertEqual(s.press("Down"), [entry], s.describe())
            self.assert_key_says_nothing(s, "Down",
                                         "Down on the last entry should say nothing")

            for entry in reversed(ENTRIES[:-1]):
                self.assertEqual(s.press("Up"), [entry], s.describe())
            self.assert_key_says_nothing(s, "Up",
                                         "Up back on the first entry should say nothing")

            # A close request from the window manager is ignored: the game goes on.
            mark = s.speech_mark()
            send_close_request(s.display, int(s.wait_window()))
            self.assert_nothing_said(s, mark, "a close request should be ignored")
            self.assertTrue(s.running(), "a close request ended the game\n" + s.describe())
            self.assertEqual(s.press("Down"), ["instructions"], s.describe())

            for entry in ENTRIES[2:]:
                self.assertEqual(s.press("Down"), [entry], s.describe())
            mark = s.speech_mark()
            s.press("Return", until=lambda: not s.running())
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertEqual(s.said_since(mark), [],
                             "nothing should be said after exit_game\n" + s.describe())
            self.assertEqual(s.said()[-1], "exit_game", s.describe())
            # Every entry cuts off whatever was still being said.
            events = s.speech_events()
            for i, (command, text) in enumerate(events):
                if command == "SPEAK":
                    self.assertGreater(i, 0, s.describe())
                    self.assertEqual(events[i - 1][0], "CANCEL",
                                     "%r was not preceded by a cancel\n%s" % (text, s.describe()))

    def test_a_key_pressed_during_the_intro_is_taken_and_a_held_key_acts_once(self):
        with GameSession() as s:
            s.wait_window()
            s.key("Down")
            self.assertEqual(s.said(), [], "the key should be pressed during the intro\n"
                             + s.describe())
            s.wait_said("instructions")
            self.assertEqual(s.said(), ["start game", "instructions"], s.describe())

            mark = s.speech_mark()
            time.sleep(0.1)
            s.hold("Down", 1.5)
            s.wait_said("donate", since=mark)
            time.sleep(SETTLE_S)
            self.assertEqual(s.said_since(mark), ["donate"],
                             "a held key should move one entry\n" + s.describe())

    def test_donate_opens_the_address_and_pauses_the_music_until_the_cursor_moves(self):
        with GameSession(xdg_open=True) as s:
            s.wait_said("start game")
            s.press("Down", text="instructions")
            s.press("Down", text="donate")
            start = s.audio_mark()
            s.wait_audio_seconds(start + 0.5)
            self.assertGreater(s.audio_rms(start, 0.5), AUDIBLE,
                               "the menu music should play before donate\n" + s.describe())

            self.assertEqual(s.press("Return"), ["donate"], s.describe())
            s.wait_for(s.opened_urls, what="xdg-open to be run")
            self.assertEqual(s.opened_urls(), [DONATE_URL], s.describe())

            # Paused: the mixer writes silence from shortly after the browser opened.
            self.assertLess(s.listen(1.0, loudest=True), SILENT,
                            "the music should be paused after donate\n" + s.describe())
            self.assertTrue(s.running(), s.describe())

            self.assertEqual(s.press("Down"), ["credits"], s.describe())
            self.assertGreater(s.listen(1.0), AUDIBLE,
                               "the music should resume once the cursor moves\n"
                               + s.describe())
            self.assertEqual(s.opened_urls(), [DONATE_URL],
                             "the browser should be opened once\n" + s.describe())
            self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
