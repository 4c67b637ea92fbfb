"""The web panel in a real browser: headless Chromium driven by Selenium.

Run with Debian's Python (selenium lives there):
    PYTHONPATH=tests/support /usr/bin/python3 tests/web/browser_test.py --build BUILD_DIR [TestClass.test_name ...]
Every program runs on 127.0.0.1 with a free port, and ends before its test.
A missing Chromium, chromedriver or Selenium is a failure, never a skip.
"""

import argparse
import http.client
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import qm70_testing

BUILD = None
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Generous bounds for a shared machine: a test fails on them, it never times.
PATIENCE = 60.0


def wait_for(what, description, patience=PATIENCE):
    end = time.monotonic() + patience
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("gave up waiting for " + description)
        time.sleep(0.02)


class Program(qm70_testing.Program):
    """A built program with the panel on a free port of 127.0.0.1, started."""

    def __init__(self, name, args=(), env=None, folder=None):
        path = os.path.join(BUILD, "scope" if name == "scope" else "console", name)
        super().__init__(path, args, env, web=True, trace=False, stdin=subprocess.DEVNULL,
                         folder=folder)
        self.start()

    def get(self, path, headers=None, token=True):
        """An HTTP GET of the panel: (status, headers, body)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.web_port, timeout=PATIENCE)
        if token:
            path += ("&" if "?" in path else "?") + "token=" + self.token
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        result = (response.status, dict(response.getheaders()), response.read())
        connection.close()
        return result

    def wait(self):
        try:
            return self.proc.wait(PATIENCE)
        finally:
            self.close()


class StalledClient:
    """A WebSocket client that upgrades and then never reads a byte."""

    def __init__(self, program):
        self.socket = socket.create_connection(("127.0.0.1", program.web_port), timeout=PATIENCE)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.socket.sendall((
            "GET /ws?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n\r\n" % (program.token, program.web_port)).encode())

    def close(self):
        self.socket.close()


def chromium(folder):
    for needed in (CHROMIUM, CHROMEDRIVER):
        if not os.access(needed, os.X_OK):
            raise AssertionError(needed + " is missing: scripts/deps.sh installs it")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + os.path.join(folder, "chromium"),
                 "--window-size=1400,1200"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


# In the page: the canvas against /screen.png decoded by the browser, as the
# number of pixels that differ (-1: not the same size).
COMPARE_WITH_PNG = """
const done = arguments[arguments.length - 1];
fetch('/screen.png').then(r => Promise.all([r.headers.get('X-QM70-Sequence'), r.blob()]))
  .then(([sequence, blob]) => createImageBitmap(blob).then(bitmap => {
    const canvas = document.getElementById('screen');
    if (bitmap.width !== canvas.width || bitmap.height !== canvas.height) return done([-1, 0]);
    const scratch = document.createElement('canvas');
    scratch.width = bitmap.width; scratch.height = bitmap.height;
    const c = scratch.getContext('2d');
    c.drawImage(bitmap, 0, 0);
    const a = c.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const b = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0;
    for (let i = 0; i < a.length; i += 4)
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++differ;
    done([differ, Number(sequence)]);
  }));
"""


# In the page: every button and link whose text has less than WCAG's 4.5:1
# contrast against what it stands on, as [text, ratio].
UNREADABLE = """
const rgb = (c) => c.match(/[\\d.]+/g).map(Number);
const luminance = ([r, g, b]) => {
  const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
};
const ground = (e) => {
  for (; e; e = e.parentElement) {
    const c = rgb(getComputedStyle(e).backgroundColor);
    if (c.length < 4 || c[3] > 0) return c;
  }
  return [255, 255, 255];
};
const bad = [];
for (const e of document.querySelectorAll('button, a')) {
  const a = luminance(rgb(getComputedStyle(e).color)), b = luminance(ground(e));
  const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  if (ratio < 4.5) bad.push([e.textContent, ratio]);
}
return bad;
"""


class PanelTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qm70-browser-")
        self.programs = []
        self.browser = None

    def tearDown(self):
        if self.browser:
            self.browser.quit()
        for p in self.programs:
            p.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args, **kwargs):
        program = Program(*args, folder=self.folder, **kwargs)
        self.programs.append(program)
        return program

    def open_page(self, program):
        if not self.browser:
            self.browser = chromium(self.folder)
        self.browser.get(program.url)
        wait_for(lambda: self.browser.execute_script("return window.qm70 && qm70.frames > 0"),
                 "the first frame")
        return self.browser.find_element(By.ID, "screen")

    def page(self, expression):
        return self.browser.execute_script("return " + expression)

    def type_and_wait(self, canvas, keys):
        """Each key typed into the page, waiting until the program has done its work."""
        for key in keys:
            done = self.page("qm70.done.length")
            if isinstance(key, tuple):
                ActionChains(self.browser).key_down(key[0]).send_keys(key[1]).key_up(
                    key[0]).perform()
            else:
                canvas.send_keys(key)
            wait_for(lambda: self.page("qm70.done.length") > done, "the key's work: %r" % (key,))

    def canvas_against_png(self):
        """The canvas against /screen.png once both show the same screen."""
        def settled():
            before = self.page("qm70.sequence")
            differ, sequence = self.browser.execute_async_script(COMPARE_WITH_PNG)
            return (differ, sequence) if sequence == before == self.page("qm70.sequence") \
                else None
        return wait_for(settled, "a screen that holds still")[0]

    def check_scope_keys(self, card):
        """The page's keys do what the same keys of a key script do, and its canvas is
        the program's own screenshot."""
        sim = {"QM70_SIM": "clock=stepped", "QM70_GRAPHICS": card}
        shot = os.path.join(self.folder, "script.png")
        script_trace = os.path.join(self.folder, "script.trace")
        by_script = self.start("scope", env=dict(
            sim, QM70_KEYS="right down right ins shot:%s alt-x" % shot,
            QM70_TRACE=script_trace))
        self.assertEqual(by_script.wait(), 0)

        page_trace = os.path.join(self.folder, "page.trace")
        program = self.start("scope", env=dict(sim, QM70_TRACE=page_trace))
        stalled = StalledClient(program)
        canvas = self.open_page(program)
        self.type_and_wait(canvas, [Keys.RIGHT, Keys.DOWN, Keys.RIGHT, Keys.INSERT])
        status, headers, png = program.get("/screen.png")
        self.assertEqual(status, 200)
        with open(shot, "rb") as f:
            self.assertEqual(png, f.read(), "the panel's PNG is the shot")
        self.assertEqual(self.canvas_against_png(), 0, "pixels of the canvas that differ")

        ActionChains(self.browser).key_down(Keys.ALT).send_keys("x").key_up(Keys.ALT).perform()
        self.assertEqual(program.wait(), 0)
        wait_for(lambda: self.page("qm70.exitCode") == 0, "the page to say the end")
        self.assertIn("exit code 0", self.browser.find_element(By.ID, "state").text)
        stalled.close()
        with open(script_trace) as a, open(page_trace) as b:
            self.assertEqual(a.read(), b.read(), "the run with the page is the run without")

    def click_and_wait(self, action, tokens):
        """A click (or a wheel notch) of the mouse, waiting until the program has done
        the work of the `tokens` keys it sends."""
        done = self.page("qm70.done.length")
        action()
        wait_for(lambda: self.page("qm70.done.length") >= done + tokens, "the click's work")

    def on_control(self, canvas, label):
        """The offset from the canvas's centre to the middle of a control's box, in CSS
        pixels: the box is the program's, in screen pixels."""
        box = self.page("qm70.controls.find(c => c.label === %r).box" % label)
        width, height = self.page("[document.getElementById('screen').width, "
                                  "document.getElementById('screen').height]")
        css = canvas.rect
        return (round((box[0] + box[2] / 2) * css["width"] / width - css["width"] / 2),
                round((box[1] + box[3] / 2) * css["height"] / height - css["height"] / 2))

    def click_control(self, canvas, label):
        x, y = self.on_control(canvas, label)
        self.click_and_wait(lambda: ActionChains(self.browser).move_to_element_with_offset(
            canvas, x, y).click().perform(), 1)

    def step(self, label, key):
        button = self.browser.find_element(
            By.XPATH, "//div[@class='control'][span[text()=%r]]/button[@data-key=%r]"
            % (label, key))
        self.click_and_wait(button.click, 2)

    def press(self, key):
        button = self.browser.find_element(By.CSS_SELECTOR, "#buttons button[data-key='%s']" % key)
        self.click_and_wait(button.click, 1)

    def check_scope_by_mouse(self, card):
        """A session by mouse alone sets T/DIV, REC LEN, T/OFF, V/DIV and V/OFF, acquires
        and ends: its screens and trace are the key script's."""
        sim = {"QM70_SIM": "clock=stepped", "QM70_GRAPHICS": card}
        shots = [os.path.join(self.folder, "script-%d.png" % n) for n in range(3)]
        script_trace = os.path.join(self.folder, "script.trace")
        by_script = self.start("scope", env=dict(sim, QM70_TRACE=script_trace, QM70_KEYS=(
            "down down right right shot:%s "
            "down down down down pgdn up right "
            "up up up up left left left down down down pgdn left shot:%s "
            "ins shot:%s alt-x") % tuple(shots)))
        self.assertEqual(by_script.wait(), 0)

        page_trace = os.path.join(self.folder, "page.trace")
        program = self.start("scope", env=dict(sim, QM70_TRACE=page_trace))
        canvas = self.open_page(program)
        wait_for(lambda: self.page("qm70.controls.length") == 8, "the scope's controls")
        self.assertEqual(self.page("[...document.querySelectorAll('#buttons button')]"
                                   ".map(b => b.textContent)"),
                         ["Home", "Ctrl+Home", "Del", "Ins", "Alt+X", "Ctrl+Break",
                          "PrintScreen"])
        self.assertEqual(self.browser.execute_script(UNREADABLE), [])

        def same_screen(shot):
            status, _, png = program.get("/screen.png")
            self.assertEqual(status, 200)
            with open(shot, "rb") as f:
                self.assertEqual(png, f.read(), "the screen is the key script's " + shot)

        self.click_control(canvas, "T/DIV")
        self.step("T/DIV", "right")
        self.step("T/DIV", "right")
        same_screen(shots[0])
        self.click_control(canvas, "REC LEN")
        self.step("REC LEN", "pgdn")
        x, y = self.on_control(canvas, "T/OFF")
        self.click_and_wait(lambda: ActionChains(self.browser).scroll_from_origin(
            ScrollOrigin.from_element(canvas, x, y), 0, -100).perform(), 2)
        self.click_control(canvas, "V/DIV")
        for _ in range(3):
            self.step("V/DIV", "left")
        self.click_control(canvas, "V/OFF")
        self.step("V/OFF", "pgdn")
        self.step("V/OFF", "left")
        same_screen(shots[1])
        self.press("ins")
        same_screen(shots[2])
        self.assertEqual(self.canvas_against_png(), 0, "pixels of the canvas that differ")
        self.assertEqual(self.page("qm70.refused"), [])
        self.browser.find_element(By.CSS_SELECTOR, "#buttons button[data-key='alt-x']").click()
        self.assertEqual(program.wait(), 0)
        wait_for(lambda: self.page("qm70.exitCode") == 0, "the page to say the end")
        with open(script_trace) as a, open(page_trace) as b:
            self.assertEqual(a.read(), b.read(), "the run by mouse is the run by keys")

    def test_scope_by_mouse_vga(self):
        self.check_scope_by_mouse("vga")

    def test_scope_by_mouse_ega(self):
        self.check_scope_by_mouse("ega")

    def test_scope_by_mouse_cga(self):
        self.check_scope_by_mouse("cga")

    def check_console_by_mouse(self, name, args, sim):
        """A console program's page: its buttons, its figures beside the screen as the
        screen shows them, PrintScreen and the end button."""
        dc = " ".join("ch%d=dc:%g" % (c, c * 0.5 - 3.25) for c in range(16))
        program = self.start(name, args=args, env={"QM70_SIM": "noise=0 " + dc + " " + sim})
        self.open_page(program)
        self.assertEqual(self.page("[...document.querySelectorAll('#buttons button')]"
                                   ".map(b => b.textContent)"),
                         ["End", "Ctrl+Break", "PrintScreen"])
        self.assertEqual(self.page("document.querySelectorAll('.control').length"), 0)
        self.assertEqual(self.browser.execute_script(UNREADABLE), [])
        self.press("printscreen")
        wait_for(lambda: os.path.exists(os.path.join(self.folder, name + "-001.png")),
                 "the saved screen")
        # 16 single-ended channels, or 8 differential ones in two input modes.
        wait_for(lambda: self.page("qm70.readings.length") == 16, "every channel's figures")
        self.assertIn("Measurements", self.browser.find_element(By.ID, "readings").text)
        self.browser.find_element(By.CSS_SELECTOR, "#buttons button[data-key='enter']").click()
        screen = program.proc.stdout.read().decode()
        self.assertEqual(program.wait(), 1)
        shown = re.findall(r"\((Normal|Reverse)\) +Channel +(\d+) Data +(-?\d+) +(-?[\d.]+) +"
                           r"PP AC (-?[\d.]+)", screen)
        self.assertEqual(len(shown), 16, screen)
        self.assertEqual([(r["mode"], str(r["channel"]), r["code"], r["mean"], r["pp"])
                          for r in self.page("qm70.readings")], shown)
        text = self.browser.find_element(By.ID, "readings").text
        for mode, channel, code, mean, pp in shown:
            self.assertRegex(text, r"\(%s\) +%s +%s +%s +%s " % (mode, channel, code,
                                                                 re.escape(mean), re.escape(pp)))

    def test_fifomode_by_mouse(self):
        self.check_console_by_mouse("fifomode", ["5000"], "speed=4")

    def test_pollmode_differential_by_mouse(self):
        self.check_console_by_mouse("pollmode", [], "inputs=differential")

    def test_scope_vga(self):
        self.check_scope_keys("vga")

    def test_scope_hercules(self):
        self.check_scope_keys("herc")

    def test_fifomode_text_screen(self):
        program = self.start("fifomode", args=["5000"], env={"QM70_SIM": "speed=4"})
        canvas = self.open_page(program)
        self.assertEqual(self.page("[qm70.frames > 0, document.getElementById('screen').width, "
                                   "document.getElementById('screen').height]"),
                         [True, 640, 400])
        wait_for(lambda: self.page("qm70.sequence") >= 2, "a block on the screen")
        self.assertEqual(self.canvas_against_png(), 0, "pixels of the canvas that differ")
        canvas.send_keys("q")
        self.assertEqual(program.wait(), 1)
        wait_for(lambda: self.page("qm70.exitCode") == 1, "the page to say the end")

    def test_two_pages_see_the_same_screen_and_either_may_type(self):
        program = self.start("scope", env={"QM70_SIM": "clock=stepped"})
        self.open_page(program)
        first = self.browser.current_window_handle
        self.browser.switch_to.new_window("tab")
        canvas = self.open_page(program)
        self.type_and_wait(canvas, [Keys.INSERT])
        sequence = self.page("qm70.sequence")
        self.browser.switch_to.window(first)
        wait_for(lambda: self.page("qm70.sequence") == sequence, "the other page to follow")
        self.assertEqual(self.canvas_against_png(), 0)
        self.browser.find_element(By.CSS_SELECTOR, "button[data-key='break']").click()
        self.assertEqual(program.wait(), 255)
        wait_for(lambda: self.page("qm70.exitCode") == 255, "the page to say the end")


class AccessTest(unittest.TestCase):
    """Only requests with the token, this server's Host and no other Origin."""

    def setUp(self):
        self.program = Program("scope", env={"QM70_SIM": "clock=stepped"})

    def tearDown(self):
        self.program.close()

    def refused(self, path, headers=None, token=True, status=403):
        got, _, body = self.program.get(path, headers, token)
        self.assertEqual(got, status, path)
        self.assertNotIn(b"evil", body)
        self.assertNotIn(self.program.token.encode(), body)
        return body

    def test_no_token_a_wrong_token_and_other_paths(self):
        for path in ("/", "/screen.png", "/ws", "/evil", "/../../etc/passwd"):
            self.refused(path, token=False)
            self.refused(path + "?token=evil" + self.program.token[5:], token=False)
        self.assertEqual(self.program.get("/")[0], 200)
        for path in ("/evil", "/panel.html", "/../../etc/passwd", "/screen.png/evil"):
            self.refused(path, status=404)

    def test_the_cookie_is_the_token(self):
        status, headers, _ = self.program.get("/")
        cookie = headers["Set-Cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        pair = cookie.split(";")[0]
        status, headers, _ = self.program.get("/screen.png", {"Cookie": pair}, token=False)
        self.assertEqual(status, 200)
        self.assertEqual(headers["Cross-Origin-Resource-Policy"], "same-origin")
        # The token's last character changed (to another one: a random token
        # may well end in "0").
        other = "1" if pair.endswith("0") else "0"
        self.refused("/screen.png", {"Cookie": pair[:-1] + other}, token=False)

    def test_another_host_or_origin(self):
        self.refused("/", {"Host": "evil.example:%d" % self.program.web_port})
        self.refused("/screen.png", {"Origin": "http://evil.example"})
        # An <img> on a page of another port of this host sends the cookie
        # and no Origin; the browser says where it came from.
        for site in ("same-site", "cross-site"):
            self.refused("/screen.png", {"Sec-Fetch-Site": site})
        self.assertEqual(self.program.get("/screen.png", {"Sec-Fetch-Site": "same-origin"})[0],
                         200)
        upgrade = {"Upgrade": "websocket", "Connection": "Upgrade",
                   "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
                   "Sec-WebSocket-Version": "13"}
        self.refused("/ws", dict(upgrade, Origin="http://evil.example"))
        self.refused("/ws", upgrade, token=False)

    def test_garbage_does_not_stop_the_server(self):
        for junk in (b"\x00\xff" * 5000, b"GET / HTTP/1.1\r\n" + b"X: y\r\n" * 5000,
                     b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\n\r\n"):
            with socket.create_connection(("127.0.0.1", self.program.web_port)) as s:
                s.sendall(junk)
        self.assertEqual(self.program.get("/")[0], 200)


class SlowStrangers:
    """Connections without the token, each sending one more byte of a request
    line every `period` seconds, reopened when the server drops one."""

    def __init__(self, port, count=100, period=1.0):
        self.port, self.count, self.period = port, count, period
        self.request = b"GET /?x=" + b"a" * 4000 + b" HTTP/1.1\r\n"
        self.dropped = 0
        self.stopping = False
        self.sockets = [self.connect() for _ in range(count)]
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=PATIENCE)
        s.setblocking(False)
        return [s, 0]

    def run(self):
        start = time.monotonic()
        tick = 0
        while not self.stopping:
            # Connection i's turn comes at its own phase of the period.
            i = tick % self.count
            due = start + (tick + 1) * self.period / self.count
            time.sleep(max(0.0, due - time.monotonic()))
            tick += 1
            s, sent = self.sockets[i]
            try:
                closed = s.recv(65536) == b""
            except BlockingIOError:
                closed = False
            except OSError:
                closed = True
            if not closed:
                try:
                    s.send(self.request[sent % len(self.request):][:1])
                    self.sockets[i][1] += 1
                except OSError:
                    closed = True
            if closed:
                s.close()
                self.dropped += 1
                self.sockets[i] = self.connect()

    def stop(self):
        self.stopping = True
        self.thread.join()
        for s, _ in self.sockets:
            s.close()


class StrangersTest(unittest.TestCase):
    """Without the token nobody keeps the owner out of the panel."""

    def test_slow_strangers_do_not_keep_the_owner_out(self):
        program = Program("fifomode", ["100000"])
        self.addCleanup(program.close)
        _, first, _ = program.get("/screen.png")
        attack = SlowStrangers(program.web_port)
        self.addCleanup(attack.stop)
        # The attack holds every slot strangers may have before the owner comes.
        wait_for(lambda: attack.dropped > 0, "the server to drop a stranger")
        status, headers, _ = program.get("/")
        self.assertEqual(status, 200)
        cookie = {"Cookie": headers["Set-Cookie"].split(";")[0]}
        sequences = []
        for load in range(40):
            status, headers, _ = program.get("/" if load % 2 else "/screen.png", cookie,
                                             token=False)
            self.assertEqual(status, 200, "load %d under the attack" % load)
            if load % 2 == 0:
                sequences.append(int(headers["X-QM70-Sequence"]))
            time.sleep(0.1)
        dropped = attack.dropped
        attack.stop()
        self.assertGreater(dropped, 100)  # strangers were cut over and over
        # The acquisition went on meanwhile: new screens, no overrun's end.
        self.assertGreater(sequences[-1], int(first["X-QM70-Sequence"]))
        self.assertIsNone(program.proc.poll())


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
