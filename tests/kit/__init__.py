# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python test kit shared by the end-to-end tests (tests/e2e) and the benchmarks (bench/),
one module per job:

    processes   child processes that die with the tests, and their files
    accounts    the ordinary user that as_user sessions run the game as
    x11         Xvfb, the window watcher, windows, keys through XTest (python3-xlib)
    ssip        the Speech Dispatcher protocol: its parser, the daemon's protocol log, an
                endpoint that answers and stamps every text
    speechd     a private speech-dispatcher daemon whose voice writes a transcript
    braille     a brltty of the test's own on its Virtual driver, read back as a display
    audio       raw audio files and their loudness, a Vorbis file's length
    session     GameSession: one isolated run of the game

Scripts outside tests/ put tests/ on sys.path and import kit.<module>.
"""
