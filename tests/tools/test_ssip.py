# SPDX-License-Identifier: GPL-3.0-or-later
"""The SSIP reader, the daemon's protocol log and the endpoint (kit.ssip)."""

import os
import socket
import tempfile
import time
import unittest

from paths import fixture
from kit.ssip import TEXT, SpeechEndpoint, SsipEvent, SsipReader, parse_protocol_log, speak_times

ENTRY_LOOKALIKE = "[Mon Jan  1 12:00:02 2024 : 1] speechd:     12:DATA:|x| (1)"


def read_fixture():
    with open(fixture("protocol.log"), "rb") as f:
        return f.read()


class SsipReaderTest(unittest.TestCase):

    def test_commands_and_texts_whatever_the_chunks(self):
        stream = (b"SET self CLIENT_NAME a:b:c\r\nspeak\r\n..one\r\ntwo\nthree\r\n.\r\n"
                  b"\r\nCANCEL SELF\r\n")
        expected = [("SET", "self CLIENT_NAME a:b:c"), ("SPEAK", ""),
                    (TEXT, ".one\r\ntwo\nthree"), ("CANCEL", "SELF")]
        for size in (len(stream), 1, 2, 7):
            with self.subTest(chunk=size):
                reader = SsipReader()
                commands = []
                for i in range(0, len(stream), size):
                    commands += reader.feed(stream[i:i + size])
                self.assertEqual(commands, expected)

    def test_a_line_without_its_end_waits(self):
        reader = SsipReader()
        self.assertEqual(reader.feed(b"QUIT\r"), [])
        self.assertEqual(reader.feed(b"\n"), [("QUIT", "")])


class ProtocolLogTest(unittest.TestCase):

    def test_events_in_the_order_the_daemon_read_them(self):
        self.assertEqual(parse_protocol_log(read_fixture()), [
            SsipEvent(12, "SET", "self CLIENT_NAME root:pivotrix:main"),
            SsipEvent(12, "SPEAK", "start game"),
            SsipEvent(14, "SET", "self CLIENT_NAME root:other:main"),
            SsipEvent(12, "CANCEL", "SELF"),
            SsipEvent(12, "SPEAK", "line one\n.line two\r\n.hidden | (3)\nmore\r\n"
                      + ENTRY_LOOKALIKE),
            SsipEvent(14, "SPEAK", "other client"),
            SsipEvent(12, "QUIT", ""),
        ])

    def test_a_log_cut_anywhere_gives_the_events_before_the_cut(self):
        raw = read_fixture()
        whole = parse_protocol_log(raw)
        for cut in range(0, len(raw), 37):
            with self.subTest(cut=cut):
                events = parse_protocol_log(raw[:cut])
                self.assertEqual(events, whole[:len(events)])

    def test_speak_times_are_those_of_the_speak_lines(self):
        times = speak_times(read_fixture())
        self.assertEqual([round(t - times[0], 6) for t in times], [0.0, 1.2501, 1.25025])

    def test_nothing_logged_yet(self):
        self.assertEqual(parse_protocol_log(b""), [])


class SpeechEndpointTest(unittest.TestCase):

    def test_answers_as_a_daemon_and_stamps_each_text(self):
        with tempfile.TemporaryDirectory() as scratch:
            endpoint = SpeechEndpoint(os.path.join(scratch, "sock"))
            try:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
                    client.connect(endpoint.path)
                    client.sendall(b"SET self CLIENT_NAME a:b:c\r\nSPEAK\r\n..first\r\n.\r\n"
                                   b"CANCEL self\r\nSET self RATE 0\r\nSPEAK\r\nsecond\r\n.\r\n"
                                   b"QUIT\r\n")
                    expected = (b"208 OK CLIENT NAME SET\r\n230 OK RECEIVING DATA\r\n"
                                b"225-1\r\n225 OK MESSAGE QUEUED\r\n210 OK CANCELED\r\n"
                                b"200 OK\r\n230 OK RECEIVING DATA\r\n225-2\r\n"
                                b"225 OK MESSAGE QUEUED\r\n231 HAPPY HACKING\r\n")
                    answer = b""
                    client.settimeout(10)
                    while len(answer) < len(expected):
                        answer += client.recv(4096)
                    self.assertEqual(answer, expected)
                first, text, index = endpoint.wait(0)
                self.assertEqual((text, index), (".first", 1))
                second, text, _ = endpoint.wait(index, lambda t: t == "second")
                self.assertLessEqual(endpoint.connected_ns, first)
                self.assertLessEqual(first, second)
                with self.assertRaises(TimeoutError):
                    endpoint.wait(2, timeout=0.1)
            finally:
                endpoint.close()


    def exchange(self, mode, sent, expected, **options):
        """What an endpoint in `mode` answers to `sent`, which must be `expected`; the
        endpoint, closed."""
        with tempfile.TemporaryDirectory() as scratch:
            endpoint = SpeechEndpoint(os.path.join(scratch, "sock"), mode, **options)
            try:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
                    client.connect(endpoint.path)
                    client.sendall(sent)
                    client.settimeout(0.5)
                    answer = b""
                    try:
                        while True:
                            chunk = client.recv(4096)
                            if not chunk:
                                break
                            answer += chunk
                    except socket.timeout:
                        pass
                    self.assertEqual(answer, expected)
            finally:
                endpoint.close()
            return endpoint

    SET_UP = b"SET self CLIENT_NAME a:b:c\r\nSET self NOTIFICATION BEGIN on\r\n" \
             b"SET self NOTIFICATION END on\r\n"
    SET_UP_ANSWERED = b"208 OK CLIENT NAME SET\r\n200 OK\r\n200 OK\r\n"

    def test_a_speaking_endpoint_begins_and_ends_each_text_for_a_client_that_asks(self):
        endpoint = self.exchange("speaking", self.SET_UP + b"SPEAK\r\none\r\n.\r\n",
                                 self.SET_UP_ANSWERED + b"230 OK RECEIVING DATA\r\n"
                                 b"225-1\r\n225 OK MESSAGE QUEUED\r\n"
                                 b"701-1\r\n701-1\r\n701 BEGIN\r\n702-1\r\n702-1\r\n702 END\r\n")
        self.assertEqual(endpoint.received(), ["one"])

    def test_an_endpoint_that_never_begins_takes_texts_and_sends_no_event(self):
        endpoint = self.exchange("unbegun", self.SET_UP + b"SPEAK\r\none\r\n.\r\n",
                                 self.SET_UP_ANSWERED + b"230 OK RECEIVING DATA\r\n"
                                 b"225-1\r\n225 OK MESSAGE QUEUED\r\n")
        self.assertEqual(endpoint.received(), ["one"])

    def test_a_refusing_endpoint_sets_up_and_refuses_every_text(self):
        endpoint = self.exchange("refuse", self.SET_UP + b"SPEAK\r\none\r\n.\r\n",
                                 self.SET_UP_ANSWERED + b"409 ERR RATE TOO HIGH\r\n")
        self.assertEqual(endpoint.received(), [])

    def test_a_stalling_endpoint_answers_only_quit(self):
        endpoint = self.exchange("stall", self.SET_UP, b"")
        self.assertEqual(len(endpoint.commands), 3)
        self.exchange("stall", b"QUIT\r\n", b"231 HAPPY HACKING\r\n")

    def test_a_silent_endpoint_reads_nothing(self):
        endpoint = self.exchange("silent", self.SET_UP, b"")
        self.assertEqual(endpoint.commands, [])

    def test_a_slow_endpoint_takes_its_time_over_each_text(self):
        start = time.monotonic()
        self.exchange("speaking", b"SPEAK\r\none\r\n.\r\nSPEAK\r\ntwo\r\n.\r\n",
                      b"230 OK RECEIVING DATA\r\n225-1\r\n225 OK MESSAGE QUEUED\r\n"
                      b"230 OK RECEIVING DATA\r\n225-2\r\n225 OK MESSAGE QUEUED\r\n",
                      text_seconds=0.2)
        self.assertGreaterEqual(time.monotonic() - start, 0.4)


if __name__ == "__main__":
    unittest.main()
