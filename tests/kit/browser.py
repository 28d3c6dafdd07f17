# SPDX-License-Identifier: GPL-3.0-or-later
"""A web site served on 127.0.0.1 and Debian's Chromium, headless, driven over the DevTools
protocol (python3-websocket): real key events into the page, and every text the page puts
into its live region (the element "speech"), in order, as a screen reader is handed them."""

import functools
import glob
import http.server
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request
import zipfile

import websocket

CHROMIUM = "/usr/bin/chromium"
NO_BREAK_SPACE = "\u00a0"
# Run before the page's own scripts: each text put into the live region is kept, with the
# page's clock, in window.heard; and the page's timers that fire are counted, since and
# before the latest key release: the game's waits for an event sleep on them.
RECORD_LIVE_REGION = """
window.heard = [];
window.wakes = 0;
window.wakesAtKeyUp = null;
const plainSetTimeout = window.setTimeout;
window.setTimeout = (callback, ...rest) => plainSetTimeout((...values) => {
  window.wakes += 1;
  if (typeof callback === "function") callback(...values);
}, ...rest);
window.addEventListener("keyup", () => { window.wakesAtKeyUp = window.wakes; }, true);
new MutationObserver((changes) => {
  const region = document.getElementById("speech");
  for (const change of changes) {
    if (!region || !region.contains(change.target)) continue;
    for (const node of change.addedNodes) {
      window.heard.push({text: node.textContent, at: performance.now()});
    }
  }
}).observe(document, {subtree: true, childList: true});
"""
# The keys as the DevTools protocol sends them: key, code, Windows key code, text.
KEYS = {
    "Return": ("Enter", "Enter", 13, "\r"), "Escape": ("Escape", "Escape", 27, ""),
    "Up": ("ArrowUp", "ArrowUp", 38, ""), "Down": ("ArrowDown", "ArrowDown", 40, ""),
    "space": (" ", "Space", 32, " "), "Tab": ("Tab", "Tab", 9, ""),
}
KEYS.update({str(d): (str(d), "Digit%d" % d, 48 + d, str(d)) for d in range(10)})
KEYS.update({c: (c, "Key" + c.upper(), ord(c.upper()), c) for c in "ct"})


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Site:
    """A folder served on 127.0.0.1 by a plain static server, as long as the object lives."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """Headless Chromium with a profile of its own (kept across reloads, gone at close) and
    one page, on which the tests press keys and read the live region; with `env`, in that
    environment (a display and buses a screen reader watches) instead of the tests' own."""

    def __init__(self, timeout=30.0, extra_arguments=(), env=None):
        self.profile = tempfile.mkdtemp(prefix="pivotrix-chromium-")
        # Chromium keeps its singleton socket in a folder of its own in TMPDIR, which it
        # leaves behind: one in the profile goes with the profile.
        own_tmp = os.path.join(self.profile, "tmp")
        os.mkdir(own_tmp, 0o700)
        self.proc = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--remote-debugging-port=0",
             "--user-data-dir=" + self.profile, "--no-first-run", "--no-default-browser-check",
             "--disable-gpu", *extra_arguments, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ if env is None else env, TMPDIR=own_tmp))
        self.next_id = 0
        self.events = []
        self.socket = None
        try:
            self.port = self._devtools_port(timeout)
            self.socket = websocket.create_connection(self._page_socket(self.port, timeout),
                                                      timeout=timeout, suppress_origin=True)
            self.call("Page.enable")
            self.call("Runtime.enable")
            self.call("Page.addScriptToEvaluateOnNewDocument", source=RECORD_LIVE_REGION)
        except BaseException:
            self.close()
            raise

    def _devtools_port(self, timeout):
        deadline = time.monotonic() + timeout
        lines = []
        while time.monotonic() < deadline:
            line = self.proc.stderr.readline()
            if not line:
                break
            lines.append(line)
            found = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
            if found:
                # The rest of its output would fill the pipe: it is drained and dropped.
                threading.Thread(target=self.proc.stderr.read, daemon=True).start()
                return int(found.group(1))
        raise RuntimeError("Chromium gave no DevTools address:\n" + "".join(lines[-20:]))

    @staticmethod
    def _page_socket(port, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port) as answer:
                pages = [t for t in json.load(answer) if t.get("type") == "page"]
            if pages:
                return pages[0]["webSocketDebuggerUrl"]
            time.sleep(0.1)
        raise RuntimeError("Chromium opened no page")

    def call(self, method, **params):
        """Sends one DevTools command and returns its result; events that arrive meanwhile
        are kept in self.events."""
        self.next_id += 1
        sent = self.next_id
        self.socket.send(json.dumps({"id": sent, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == sent:
                if "error" in message:
                    raise RuntimeError("%s failed: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression, awaited=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=awaited)
        if "exceptionDetails" in result:
            raise RuntimeError("%s threw: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def _wait_loaded(self, timeout=60.0):
        """Until the page has loaded anew (its load event), so nothing of the page before
        is read or pressed into."""
        self.socket.settimeout(timeout)
        while not any(e["method"] == "Page.loadEventFired" for e in self.events):
            message = json.loads(self.socket.recv())
            if "method" in message:
                self.events.append(message)
        self.heard_so_far = 0

    def open(self, url):
        self.events.clear()
        self.call("Page.navigate", url=url)
        self._wait_loaded()

    def reload(self):
        self.events.clear()
        self.call("Page.reload", ignoreCache=True)
        self._wait_loaded()

    def wait_page(self, wanted, timeout=30.0):
        """The address of another page the browser opened whose address is `wanted` (a test
        on it), once there is one."""
        deadline = time.monotonic() + timeout
        while True:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port) as answer:
                urls = [t["url"] for t in json.load(answer) if t.get("type") == "page"]
            found = [url for url in urls if wanted(url)]
            if found:
                return found[0]
            if time.monotonic() > deadline:
                raise AssertionError("no such page; the pages: %r" % urls)
            time.sleep(0.1)

    def heard(self):
        """Every text the live region was given since the page loaded, a repeat's trailing
        no-break space kept."""
        return [entry["text"] for entry in self.evaluate("window.heard || []")]

    def wait_heard(self, wanted=None, timeout=30.0):
        """The texts put into the live region after those already taken, up to the first
        that is `wanted` (a string, or a test on a text; with none, up to the first); fails
        after `timeout` seconds with what was heard."""
        deadline = time.monotonic() + timeout
        while True:
            texts = self.heard()
            for at in range(self.heard_so_far, len(texts)):
                text = texts[at].rstrip(NO_BREAK_SPACE)
                if wanted is None or (wanted(text) if callable(wanted) else text == wanted):
                    taken = texts[self.heard_so_far:at + 1]
                    self.heard_so_far = at + 1
                    return taken
            if time.monotonic() > deadline:
                raise AssertionError("not heard: %r; heard since: %r; the page said:\n%s"
                                     % (wanted, texts[self.heard_so_far:], self.console()))
            time.sleep(0.05)

    def console(self):
        """What the page printed and threw so far, one a line."""
        self.evaluate("0")   # takes in the events that have arrived
        lines = []
        for event in self.events:
            if event["method"] == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(a.get("value", a.get("description", "")))
                                      for a in event["params"]["args"]))
            elif event["method"] == "Runtime.exceptionThrown":
                details = event["params"]["exceptionDetails"]
                lines.append(details.get("exception", {}).get("description", details["text"]))
        return "\n".join(lines)

    def wait_idle(self, timeout=30.0):
        """Until the game has taken the latest key release, if any: a screen drops the keys that
        come while it is busy, the release among them, as the desktop's do. Taken once
        the page has woken three times since it: the wait that took it, the pause after,
        and the next wait."""
        deadline = time.monotonic() + timeout
        while self.evaluate("window.wakesAtKeyUp !== null && "
                            "window.wakes - window.wakesAtKeyUp < 3"):
            if time.monotonic() > deadline:
                raise AssertionError("the page did not wake after the last key")
            time.sleep(0.02)

    def click(self, x, y):
        """A real click of the mouse's left button at (x, y) of the page."""
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def press(self, key):
        """A real key press and release, as the keyboard gives them, once the game has
        taken the key before."""
        self.wait_idle()
        name, code, key_code, text = KEYS[key]
        down = {"type": "keyDown" if text else "rawKeyDown", "key": name, "code": code,
                "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
        if text:
            down.update(text=text, unmodifiedText=text)
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=name, code=code,
                  windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code)

    def close(self):
        if self.socket is not None:
            self.socket.close()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()


def site_folder():
    """The site scripts/web.sh built: PIVOTRIX_WEB_SITE, else build/web/site of the tree."""
    here = os.path.dirname(os.path.abspath(__file__))
    return os.environ.get("PIVOTRIX_WEB_SITE") or os.path.join(
        here, "..", "..", "build", "web", "site")


def unpacked_site():
    """The site's zip that scripts/web.sh made beside site_folder(), unpacked into a new
    temporary folder, which the caller removes."""
    zips = glob.glob(os.path.join(site_folder(), os.pardir, "pivotrix-*-web.zip"))
    if len(zips) != 1:
        raise RuntimeError("expected one site zip beside %s, found %r (run scripts/web.sh)"
                           % (site_folder(), zips))
    folder = tempfile.mkdtemp(prefix="pivotrix-site-")
    with zipfile.ZipFile(zips[0]) as site:
        site.extractall(folder)
    return folder
