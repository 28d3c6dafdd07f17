# SPDX-License-Identifier: GPL-3.0-or-later
"""The Speech Dispatcher protocol (SSIP) as a client sends it: one reader of a client's byte
stream, used on the daemon's protocol log and by an endpoint that answers as a daemon and
stamps every text it receives."""

import re
import socket
import threading
import time
from collections import namedtuple

SsipEvent = namedtuple("SsipEvent", "client command text")
SsipEvent.__doc__ = """One complete SSIP command sent by a client, in the order the daemon got them.
client:   the daemon's file descriptor for the connection (an int)
command:  first word, upper case: "SPEAK", "CANCEL", "SET", "STOP", "QUIT", ...
text:     for SPEAK the message exactly as the client passed it to spd_say (dot-unstuffed,
          internal line breaks kept); otherwise the rest of the command line ("SELF", ...)"""

# What SsipReader.feed gives for the end of a message's text; not an SSIP command.
TEXT = "TEXT"


class SsipReader:
    """Splits one client's byte stream into commands: lines ending in CR LF; after SPEAK,
    data lines up to a line holding a single ".", with a leading ".." standing for "."
    (libspeechd doubles a dot at the start of the text and after each CR LF; a dot after a
    bare LF is sent as it is)."""

    def __init__(self):
        self._buffer = bytearray()
        self._text = None        # the data lines while inside SPEAK

    def feed(self, data):
        """The commands that `data` completes, in order: (COMMAND, rest of the line) for
        each command line (("SPEAK", "") included), and (TEXT, message) when a message's
        text ends."""
        self._buffer += data
        commands = []
        while True:
            i = self._buffer.find(b"\r\n")
            if i < 0:
                return commands
            line = bytes(self._buffer[:i])
            del self._buffer[:i + 2]
            if self._text is not None:
                if line == b".":
                    commands.append((TEXT, b"\r\n".join(self._text).decode("utf-8",
                                                                            "replace")))
                    self._text = None
                else:
                    self._text.append(line[1:] if line.startswith(b"..") else line)
                continue
            words = line.decode("utf-8", "replace").split(None, 1)
            if not words:
                continue
            command = words[0].upper()
            commands.append((command, words[1] if len(words) > 1 else ""))
            if command == "SPEAK":
                self._text = []


# --------------------------------------------------------------------------------------
# The daemon's protocol log
# --------------------------------------------------------------------------------------

_LOG_HEADER = re.compile(rb"^\[([^\]\n]*)\] speechd: +(\d+):(DATA|REPLY):\|", re.M)
_LOG_DATA_END = re.compile(rb"\| \((\d+)\)\n")


def _timed_log_events(raw):
    """(the log's stamp of the entry where the command began, SsipEvent) in order."""
    events = []
    readers = {}      # fd -> SsipReader
    speak_stamps = {}  # fd -> stamp of the SPEAK whose text is being read
    pos = 0
    while True:
        m = _LOG_HEADER.search(raw, pos)
        if not m:
            break
        stamp, fd = m.group(1), int(m.group(2))
        start = m.end()
        if m.group(3) == b"REPLY":
            pos = start
            continue
        end = None
        for e in _LOG_DATA_END.finditer(raw, start):
            if e.start() - start == int(e.group(1)):
                end = e
                break
        if end is None:
            break
        pos = end.end()
        for command, rest in readers.setdefault(fd, SsipReader()).feed(raw[start:end.start()]):
            if command == "SPEAK":
                speak_stamps[fd] = stamp
            elif command == TEXT:
                events.append((speak_stamps.pop(fd), SsipEvent(fd, "SPEAK", rest)))
            else:
                events.append((stamp, SsipEvent(fd, command, rest)))
    return events


def parse_protocol_log(raw):
    """Parse speech-dispatcher's "protocol" custom log into a list of SsipEvent.

    The daemon logs what it reads from a client as
        [TIME : USEC] speechd:     FD:DATA:|<bytes>| (<byte count>)
    and every answer as  ...FD:REPLY:|<reply lines>|  . 0.11.4 logs one entry per CR LF
    terminated line it reads, but the bytes are verbatim: they end in CR LF, may hold bare
    LFs (a multi-line text sent with LF is one entry), and a text may itself contain things
    like "| (12)" or a line looking like an entry's start. So the DATA entries of each client
    are joined back into the byte stream it sent (the byte count says where each entry ends,
    whatever the text holds) and that stream is read as SSIP (SsipReader). An entry still
    being written (no valid end yet) ends the parse.
    """
    return [e for _, e in _timed_log_events(raw)]


def log_seconds(stamp):
    """A protocol log stamp, "Mon Jan  1 12:00:00 2024 : 123456", as seconds since the epoch
    (the daemon stamps with the wall clock, in local time)."""
    wall, micro = stamp.decode().rsplit(" : ", 1)
    return time.mktime(time.strptime(wall, "%a %b %d %H:%M:%S %Y")) + int(micro) / 1e6


def speak_times(raw):
    """When the daemon read each SPEAK of the protocol log, in seconds since the epoch."""
    return [log_seconds(stamp) for stamp, e in _timed_log_events(raw) if e.command == "SPEAK"]


# --------------------------------------------------------------------------------------
# An endpoint that answers as the daemon does
# --------------------------------------------------------------------------------------

_REPLIES = {"SPEAK": b"230 OK RECEIVING DATA\r\n", "QUIT": b"231 HAPPY HACKING\r\n",
            "CANCEL": b"210 OK CANCELED\r\n"}


class SpeechEndpoint:
    """A Unix socket at `path` that answers SSIP as a daemon would and stamps each text
    (time.monotonic_ns()) as its end arrives."""

    def __init__(self, path):
        self.path = path
        self.texts = []           # (arrival ns, text)
        self.connected_ns = None  # when the client's name was set: the connection is up
        self._cond = threading.Condition()
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(path)
        self._server.listen(4)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        reader = SsipReader()
        messages = 0
        begins_reported = False
        while True:
            try:
                data = client.recv(65536)
            except OSError:
                return
            if not data:
                return
            replies = []
            for command, rest in reader.feed(data):
                if command == TEXT:
                    stamp = time.monotonic_ns()
                    messages += 1
                    replies.append(b"225-%d\r\n225 OK MESSAGE QUEUED\r\n" % messages)
                    # The game takes a daemon that never begins a text for mute.
                    if begins_reported:
                        replies.append(b"701-%d\r\n701-1\r\n701 BEGIN\r\n" % messages)
                    with self._cond:
                        self.texts.append((stamp, rest))
                        self._cond.notify_all()
                elif command == "SET" and rest.upper().split()[1:2] == ["CLIENT_NAME"]:
                    replies.append(b"208 OK CLIENT NAME SET\r\n")
                    with self._cond:
                        self.connected_ns = time.monotonic_ns()
                else:
                    words = rest.upper().split()
                    begins_reported = begins_reported or (command == "SET" and words[1:] in (
                        ["NOTIFICATION", "BEGIN", "ON"], ["NOTIFICATION", "ALL", "ON"]))
                    replies.append(_REPLIES.get(command, b"200 OK\r\n"))
            if replies:
                try:
                    client.sendall(b"".join(replies))
                except OSError:
                    return

    def wait(self, since, accept=lambda text: True, timeout=20.0):
        """The first text from index `since` on that `accept` takes: (ns, text, index)."""
        deadline = time.monotonic() + timeout
        with self._cond:
            index = since
            while True:
                while index < len(self.texts):
                    stamp, text = self.texts[index]
                    index += 1
                    if accept(text):
                        return stamp, text, index
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError("no matching speech; heard: %r" %
                                       [t for _, t in self.texts[since:]])
                self._cond.wait(remaining)

    def close(self):
        self._server.close()
