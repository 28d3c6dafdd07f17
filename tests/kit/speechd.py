# SPDX-License-Identifier: GPL-3.0-or-later
"""A private speech-dispatcher daemon: its socket, configuration and logs in a directory of
its own, and an output module instead of a voice that writes a transcript. The exact texts a
client sent are read from its protocol log (kit.ssip)."""

import os
import shlex
import socket
import subprocess
import time

from kit.processes import popen, read_text, tail

_SPEECHD_CONF = """\
CommunicationMethod "unix_socket"
SocketPath "{sock}"
Timeout 0
LogLevel 4
LogDir "{logdir}"
CustomLogFile "protocol" "{logdir}/protocol.log"
AudioOutputMethod "{audio}"
DefaultLanguage "en"
AddModule "{module}" "{module_binary}" "{module}.conf"
DefaultModule {module}
DisableAutoSpawn
"""

# The daemon's voices: (module, its program, the daemon's audio output).
_RECORDING_VOICE = ("rec", "sd_generic", "libao")
# The real espeak-ng module, whose sound goes through the daemon's own audio output: there
# PulseAudio, with no server to reach, so no sound can ever play.
_MUTE_VOICE = ("espeak-ng", "sd_espeak-ng", "pulse")

# The module stands in for a voice: once per message (it splits only at the delimiter, a
# control character nobody speaks) it runs the recorder, which writes the text to the
# transcript, and the rate, pitch, volume (as clients set them, -100 to 100) and language it
# is to be spoken with to the voice log. The transcript tells what reached the voice. Its
# voices speak English, American English and Brazilian Portuguese.
_REC_CONF = """\
GenericExecuteSynth "/bin/sh {recorder} \\'$DATA\\' $RATE $PITCH $VOLUME $LANGUAGE"
GenericMaxChunkLength 100000
GenericDelimiters "\x01"
GenericRateForceInteger 1
GenericPitchForceInteger 1
GenericVolumeForceInteger 1
AddVoice "en" "MALE1" "en"
AddVoice "en-us" "MALE1" "en-us"
AddVoice "pt-br" "MALE1" "pt-br"
DefaultVoice "en"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "en-us" "en-us" "utf-8"
GenericLanguage "pt-br" "pt-br" "utf-8"
"""

# Each record in the transcript ends with RS + LF; the voice log has a line per text,
# written first, so a test that has seen a text in the transcript finds its voice.
_RECORDER = """\
printf '%s %s %s %s\\n' "$2" "$3" "$4" "$5" >> {voices}
printf '%s\\036\\n' "$1" >> {transcript}
"""


class Paths:
    """Where the daemon of directory `root` keeps everything (root must exist)."""

    def __init__(self, root):
        self.root = root
        self.sock = os.path.join(root, "sock")
        self.conf = os.path.join(root, "conf")
        self.logdir = os.path.join(root, "log")
        self.home = os.path.join(root, "home")
        self.protocol_log = os.path.join(self.logdir, "protocol.log")
        self.transcript = os.path.join(root, "transcript.txt")
        self.voice_log = os.path.join(root, "voices.txt")

    def make(self):
        for d in (self.logdir, os.path.join(self.conf, "modules"), self.home):
            os.makedirs(d)


def start(paths, env, output_path, user, timeout, mute=False):
    """Write the configuration and start the daemon as `user` (None: ourselves) with
    `env` (its HOME and XDG directories are set here); wait until its socket accepts a
    connection. Its process (a group leader). With `mute`, its voice is a real one whose
    audio output cannot open: it takes every text and plays none."""
    module, module_binary, audio = _MUTE_VOICE if mute else _RECORDING_VOICE
    with open(os.path.join(paths.conf, "speechd.conf"), "w") as f:
        f.write(_SPEECHD_CONF.format(sock=paths.sock, logdir=paths.logdir, module=module,
                                     module_binary=module_binary, audio=audio))
    recorder = os.path.join(paths.root, "rec.sh")
    with open(os.path.join(paths.conf, "modules", "rec.conf"), "w") as f:
        f.write(_REC_CONF.format(recorder=recorder))
    open(os.path.join(paths.conf, "modules", "espeak-ng.conf"), "w").close()
    with open(recorder, "w") as f:
        f.write(_RECORDER.format(transcript=shlex.quote(paths.transcript),
                                 voices=shlex.quote(paths.voice_log)))
    env = dict(env, HOME=paths.home,
               PULSE_SERVER="unix:" + os.path.join(paths.root, "no-pulse-server"),
               XDG_CONFIG_HOME=os.path.join(paths.home, "config"),
               XDG_CACHE_HOME=os.path.join(paths.home, "cache"),
               XDG_DATA_HOME=os.path.join(paths.home, "data"))
    out = open(output_path, "wb")
    daemon = popen(["speech-dispatcher", "-s", "-t", "0", "-C", paths.conf, "-S", paths.sock,
                    "-P", os.path.join(paths.root, "pid"), "-L", paths.logdir],
                   user=user, env=env, stdout=out, stderr=subprocess.STDOUT)
    out.close()
    deadline = time.monotonic() + timeout
    while True:
        if daemon.poll() is not None:
            raise RuntimeError("speech-dispatcher exited with %s:\n%s" % (
                daemon.returncode, tail(read_text(output_path))))
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(paths.sock)
                return daemon
            except OSError:
                pass
        if time.monotonic() > deadline:
            raise RuntimeError("speech-dispatcher socket never accepted a connection")
        time.sleep(0.02)


def transcript(paths):
    """What reached the recording voice module, one entry per message voiced."""
    data = read_text(paths.transcript)
    if not data:
        return []
    return data.split("\x1e\n")[:-1]


def voices(paths):
    """How each message voiced was to be spoken: (rate, pitch, volume, language), in order."""
    return [tuple(line.split()) for line in read_text(paths.voice_log).splitlines()]
