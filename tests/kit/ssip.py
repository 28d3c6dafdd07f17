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

# How a SpeechEndpoint behaves, as a daemon can.
SPEAKING = "speaking"  # takes every text; its voice begins and ends each at once
STALL = "stall"        # answers a lone QUIT, as a start-up probe sends, and nothing else ever
REFUSE = "refuse"      # sets a connection up, then refuses every text (409)
UNBEGUN = "unbegun"    # takes every text and never begins one: a daemon with no working audio
SILENT = "silent"      # accepts connections and never reads or answers: a hung daemon
MODES = (SPEAKING, STALL, REFUSE, UNBEGUN, SILENT)

_NOTIFICATIONS = {"BEGIN": b"701 BEGIN", "END": b"702 END"}


class SpeechEndpoint:
    """A Unix socket at `path` that answers SSIP as a daemon would and stamps each text
    (time.monotonic_ns()) as its end arrives.

    mode:          one of MODES (SPEAKING by default).
    rate:          bytes a second it reads, as a daemon that takes its time; None: as they
                   come.
    text_seconds:  how long it takes over each text before it answers for it, as a daemon
                   whose voice module is slow to take texts.
    voice_started: False for a voice module that is slow to start: nothing begins until
                   start_voice(), when the texts taken so far and not cancelled begin (and end).
    Like speech-dispatcher, it sends the BEGIN and END events (701, 702) of each text it
    speaks only to a client that asked for them (SET SELF NOTIFICATION BEGIN|END|ALL on).
    texts:     (arrival ns, text) of every text taken, in order; received() the texts alone.
    commands:  every command line but a text's data, as "COMMAND rest"."""

    def __init__(self, path, mode=SPEAKING, rate=None, text_seconds=0.0, voice_started=True):
        if mode not in MODES:
            raise ValueError("unknown mode %r" % mode)
        self.path, self.mode, self.rate, self.text_seconds = path, mode, rate, text_seconds
        self._voice_started = voice_started
        self._waiting = []        # (connection, send, events) of texts taken before the voice
                                  # started
        self.texts = []           # (arrival ns, text)
        self.commands = []
        self.connected_ns = None  # when the client's name was set: the connection is up
        self.connections = []     # every connection accepted
        self._cond = threading.Condition()
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(path)
        self._server.listen(16)
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while True:
            try:
                client, _ = self._server.accept()
            except OSError:
                return
            with self._cond:
                self.connections.append(client)
            if self.mode != SILENT:
                threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        try:
            self._answer(client)
        except OSError:
            pass   # the client went away, or the endpoint was closed

    def start_voice(self):
        """The voice module has started: what was taken begins, and so does what comes."""
        with self._cond:
            self._voice_started = True
            waiting, self._waiting = self._waiting, []
        for _, send, events in waiting:
            try:
                send(events)
            except OSError:
                pass

    def _answer(self, client):
        reader = SsipReader()
        messages = 0
        notified = set()
        lock = threading.Lock()   # the voice's start may send on the connection too

        def send(data):
            with lock:
                client.sendall(data)

        while True:
            if self.rate:
                time.sleep(4096.0 / self.rate)
            data = client.recv(4096 if self.rate else 65536)
            if not data:
                return
            replies = []
            for command, rest in reader.feed(data):
                if command == TEXT and self.mode == REFUSE:
                    continue   # the data of a SPEAK it refused
                if command == TEXT:
                    stamp = time.monotonic_ns()
                    messages += 1
                    with self._cond:
                        self.texts.append((stamp, rest))
                        self._cond.notify_all()
                    if self.text_seconds:
                        time.sleep(self.text_seconds)
                    replies.append(b"225-%d\r\n225 OK MESSAGE QUEUED\r\n" % messages)
                    if self.mode != SPEAKING:
                        continue
                    events = b"".join(b"%s-%d\r\n%s-1\r\n%s\r\n" % (word[:3], messages, word[:3],
                                                                       word)
                                      for kind, word in _NOTIFICATIONS.items() if kind in notified)
                    with self._cond:
                        later = not self._voice_started
                        if later:
                            self._waiting.append((client, send, events))
                    if not later:
                        replies.append(events)
                    continue
                with self._cond:
                    self.commands.append((command + " " + rest).strip())
                words = rest.upper().split()
                if command == "CANCEL":
                    # As the daemon does, a cancel drops the client's texts not yet begun.
                    with self._cond:
                        self._waiting = [w for w in self._waiting if w[0] is not client]
                if command == "QUIT":
                    send(b"".join(replies) + _REPLIES["QUIT"])
                    client.close()
                    return
                if self.mode == STALL:
                    continue
                if command == "SPEAK" and self.mode == REFUSE:
                    replies.append(b"409 ERR RATE TOO HIGH\r\n")
                elif command == "SET" and words[1:2] == ["CLIENT_NAME"]:
                    replies.append(b"208 OK CLIENT NAME SET\r\n")
                    with self._cond:
                        self.connected_ns = time.monotonic_ns()
                else:
                    if command == "SET" and words[1:2] == ["NOTIFICATION"] and words[3:] == ["ON"]:
                        kinds = _NOTIFICATIONS if words[2] == "ALL" else words[2:3]
                        notified.update(kinds)
                    replies.append(_REPLIES.get(command, b"200 OK\r\n"))
            if replies:
                send(b"".join(replies))

    def received(self):
        """The texts taken so far, in order."""
        with self._cond:
            return [text for _, text in self.texts]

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
        """Stops listening and ends every connection."""
        try:
            self._server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._server.close()
        self._thread.join(timeout=5)
        with self._cond:
            connections = list(self.connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            connection.close()
