#!/usr/bin/python3
"""The web panel's costs, measured in real time on this machine (not a test):

  key to pixels   a key typed into the page until the page shows the screen the
                  program drew for it (median, 99th percentile), the scope at VGA,
                  and the scope's own redraw for the same key without any panel;
  bytes           sent to a page per scope redraw after Ins and per fifomode block,
                  on the wire (counted by a proxy, WebSocket compression on) and as
                  frame payload before compression;
  CPU             the program's share of a core, idle, with no page, one page and
                  eight pages open;
  Ins to ready    the scope's Ins until its next key test, as two rows, each a
                  ratio against no client in the same run, rounds alternating:
                  eight WebSocket clients that read every frame and draw
                  nothing (the server's own cost), and eight Chromium pages
                  (the server's, plus eight renderers sharing the machine).

    bench/web/panel_bench.py [--keys 50]
    bench/web/panel_bench.py --only ins-to-ready

BUILD=dir chooses the build, by default build-test.
"""

import argparse
import base64
import json
import multiprocessing
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import types

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
import qm70_testing  # noqa: E402

BUILD = None
TICKS = os.sysconf("SC_CLK_TCK")


def start(name, args=(), env=None):
    """The program with the panel on a free port: its process, with the
    panel's url, port and token."""
    path = os.path.join(BUILD, "scope" if name == "scope" else "console", name)
    run = qm70_testing.bench_start(path, args, env, web=True, stdin=subprocess.DEVNULL)
    p = run.proc
    p.url, p.port, p.token = run.url, run.web_port, run.token
    return p


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_share(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


class Proxy:
    """Counts the bytes the server sends a page, on a port of its own."""

    def __init__(self, port):
        self.target = port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.sent = 0
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.create_connection(("127.0.0.1", self.target))
            threading.Thread(target=self.pipe, args=(client, server, False), daemon=True).start()
            threading.Thread(target=self.pipe, args=(server, client, True), daemon=True).start()

    def pipe(self, source, sink, count):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if count:
                    with self.lock:
                        self.sent += len(data)
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Driver:
    """A plain WebSocket client (no page) that posts keys and waits for their work."""

    def __init__(self, program):
        self.s = socket.create_connection(("127.0.0.1", program.port))
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        key = base64.b64encode(os.urandom(16)).decode()
        self.s.sendall(("GET /ws?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                        "Sec-WebSocket-Version: 13\r\n\r\n" % (program.token, program.port, key))
                       .encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.s.recv(1)
        self.buffer = b""

    def exact(self, n):
        while len(self.buffer) < n:
            data = self.s.recv(65536)
            if not data:
                raise ConnectionError("the panel closed the connection")
            self.buffer += data
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def message(self):
        first, second = self.exact(2)
        n = second & 0x7F
        if n == 126:
            n = struct.unpack(">H", self.exact(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", self.exact(8))[0]
        return first & 0x0F, self.exact(n)

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        self.s.sendall(bytes([0x81, 0x80 | len(data)]) + mask +
                       bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def key(self, token):
        """Seconds from posting the key to its work done."""
        t0 = time.perf_counter()
        self.send(token)
        while True:
            opcode, data = self.message()
            if opcode == 1 and b'"done"' in data:
                return time.perf_counter() - t0


class Viewer(Driver):
    """A page without its drawing: reads every frame and note, in a thread."""

    def __init__(self, program):
        super().__init__(program)
        self.frames = 0
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        try:
            while True:
                opcode, _ = self.message()
                if opcode == 8:
                    return
                self.frames += opcode == 2
        except (OSError, ValueError):
            pass

    def close(self):
        self.s.shutdown(socket.SHUT_RDWR)
        self.thread.join()
        self.s.close()


class Viewers:
    """Eight viewers in a process of their own, so that their reading does
    not share the measuring client's interpreter."""

    def __init__(self, program, count=8):
        self.pipe, child = multiprocessing.Pipe()
        self.process = multiprocessing.get_context("fork").Process(
            target=Viewers.run, args=(program.port, program.token, count, child))
        self.process.start()
        self.pipe.recv()

    @staticmethod
    def run(port, token, count, pipe):
        viewers = [Viewer(types.SimpleNamespace(port=port, token=token)) for _ in range(count)]
        pipe.send("connected")
        pipe.recv()
        pipe.send(min(v.frames for v in viewers))
        for v in viewers:
            v.close()

    def close(self):
        """The frames the slowest viewer read."""
        self.pipe.send("stop")
        frames = self.pipe.recv()
        self.process.join()
        return frames


def ins_to_ready(browser, keys, rounds=4):
    """Medians of Ins to ready, ms: alone, with eight WebSocket viewers, with
    eight Chromium pages; rounds alternate so that the machine's load drifts
    alike for all three."""
    scope = start("scope")
    driver = Driver(scope)
    driver.message()
    times = {"none": [], "viewers": [], "pages": []}
    cpu = {"none": 0.0, "viewers": 0.0, "pages": 0.0}  # the program's, over its Ins

    def measure(row):
        c0 = cpu_seconds(scope.pid)
        times[row] += [driver.key("ins") for _ in range(keys)]
        cpu[row] += cpu_seconds(scope.pid) - c0

    frames = 0
    for n in range(rounds):
        print("ins to ready: round %d of %d" % (n + 1, rounds), file=sys.stderr, flush=True)
        measure("none")
        viewers = Viewers(scope)
        measure("viewers")
        frames += viewers.close()
        open_page(browser, scope.url)
        for _ in range(7):
            browser.switch_to.new_window("tab")
            open_page(browser, scope.url)
        measure("pages")
        for handle in browser.window_handles[1:]:
            browser.switch_to.window(handle)
            browser.close()
        browser.switch_to.window(browser.window_handles[0])
        browser.get("about:blank")
        time.sleep(1)
    driver.send("alt-x")
    scope.wait(30)
    m = {k: statistics.median(v) * 1000 for k, v in times.items()}
    return {
        "ins_to_ready_ms_no_client": m["none"],
        "ins_to_ready_ms_eight_viewers": m["viewers"],
        "ins_to_ready_ms_eight_pages": m["pages"],
        "ins_to_ready_ratio_eight_viewers": m["viewers"] / m["none"],
        "ins_to_ready_ratio_eight_pages": m["pages"] / m["none"],
        "frames_each_viewer_read_per_ins": frames / (rounds * keys),
        **{"program_cpu_ms_per_ins_" + k: v * 1000 / (rounds * keys) for k, v in cpu.items()},
    }


def chromium(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + folder):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


# Times in the page: each key's keydown, the first and the last painting after
# it, the arrival of its work's end; the frames' payload before compression.
INSTRUMENT = """
window.bench = {down: [], first: [], last: [], done: [], payload: 0};
const original = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (...a) {
  const now = performance.now();
  if (bench.first.length < bench.down.length) bench.first.push(now);
  bench.lastPaint = now;
  return original.apply(this, a);
};
document.getElementById('screen').addEventListener('keydown', () =>
  bench.down.push(performance.now()), true);
const push = qm70.done.push;
qm70.done.push = function (v) { bench.done.push(performance.now());
  bench.last.push(bench.lastPaint); return push.call(this, v); };
const data = Object.getOwnPropertyDescriptor(MessageEvent.prototype, 'data');
const counted = new WeakSet();
Object.defineProperty(MessageEvent.prototype, 'data', { get() {
  const v = data.get.call(this);
  if (v instanceof ArrayBuffer && !counted.has(this)) { counted.add(this); bench.payload += v.byteLength; }
  return v; } });
"""


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def open_page(browser, url, instrument=False):
    browser.get(url)
    while not browser.execute_script("return window.qm70 && qm70.frames > 0"):
        time.sleep(0.02)
    if instrument:
        browser.execute_script(INSTRUMENT)


def scope_redraw_without_panel(keys):
    """The scope's own time per Ins, key script against an empty one."""
    def run(script):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QM70_")}
        env.update({"QM70_DISPLAY": "headless", "QM70_KEYS": script})
        t0 = time.perf_counter()
        subprocess.run([os.path.join(BUILD, "scope", "scope")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        return time.perf_counter() - t0
    empty = statistics.median(run("alt-x") for _ in range(3))
    full = statistics.median(run("ins " * keys + "alt-x") for _ in range(3))
    return (full - empty) / keys


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", help="the build (the older way; BUILD=dir, by default build-test)")
    parser.add_argument("--keys", type=int, default=50)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--only", choices=["ins-to-ready"])
    args = parser.parse_args()
    BUILD = os.path.abspath(args.build) if args.build else qm70_testing.bench_build([])
    folder = tempfile.mkdtemp(prefix="qm70-panel-bench-")
    browser = chromium(os.path.join(folder, "chromium"))
    results = {}
    try:
        if args.only:
            results.update(ins_to_ready(browser, args.keys))
            return

        # Key to pixels, and bytes per redraw, through the counting proxy.
        scope = start("scope")
        proxy = Proxy(scope.port)
        open_page(browser, scope.url.replace(":%d/" % scope.port, ":%d/" % proxy.port), True)
        canvas = browser.find_element(By.ID, "screen")
        sent, payload = [], []
        for i in range(args.keys):
            before = proxy.sent
            payload_before = browser.execute_script("return bench.payload")
            done = len(browser.execute_script("return bench.done"))
            canvas.send_keys(Keys.INSERT)
            while len(browser.execute_script("return bench.done")) <= done:
                time.sleep(0.005)
            time.sleep(0.05)  # the last bytes through the proxy
            sent.append(proxy.sent - before)
            payload.append(browser.execute_script("return bench.payload") - payload_before)
        b = browser.execute_script("return bench")
        first = [f - d for d, f in zip(b["down"], b["first"])]
        last = [l - d for d, l in zip(b["down"], b["last"])]
        done = [t - d for d, t in zip(b["down"], b["done"])]
        redraw = scope_redraw_without_panel(args.keys) * 1000
        results["key_to_first_pixels_ms"] = (statistics.median(first), percentile(first, 99))
        results["key_to_final_pixels_ms"] = (statistics.median(last), percentile(last, 99))
        results["key_to_done_note_ms"] = (statistics.median(done), percentile(done, 99))
        results["scope_redraw_per_ins_ms_without_panel"] = redraw
        results["redraw_share_of_median"] = redraw / statistics.median(last)
        results["wire_bytes_per_ins"] = statistics.median(sent)
        results["payload_bytes_per_ins"] = statistics.median(payload)

        # CPU with no page, one page, eight pages (the scope idle, waiting for a key).
        browser.get("about:blank")
        time.sleep(1)
        results["cpu_no_page"] = cpu_share(scope.pid, args.idle_seconds)
        open_page(browser, scope.url)
        results["cpu_one_page"] = cpu_share(scope.pid, args.idle_seconds)
        for _ in range(7):
            browser.switch_to.new_window("tab")
            open_page(browser, scope.url)
        results["cpu_eight_pages"] = cpu_share(scope.pid, args.idle_seconds)

        for handle in browser.window_handles[1:]:
            browser.switch_to.window(handle)
            browser.close()
        browser.switch_to.window(browser.window_handles[0])
        Driver(scope).send("alt-x")
        scope.wait(30)
        results.update(ins_to_ready(browser, args.keys))

        # fifomode: bytes per block (5000/s: a block every 3.2 s).
        fifo = start("fifomode", ["5000"])
        proxy = Proxy(fifo.port)
        open_page(browser, fifo.url.replace(":%d/" % fifo.port, ":%d/" % proxy.port), True)
        s0, p0, q0 = proxy.sent, *browser.execute_script("return [bench.payload, qm70.sequence]")
        time.sleep(16)
        s1, p1, q1 = proxy.sent, *browser.execute_script("return [bench.payload, qm70.sequence]")
        results["wire_bytes_per_fifomode_block"] = (s1 - s0) / max(1, q1 - q0)
        results["payload_bytes_per_fifomode_block"] = (p1 - p0) / max(1, q1 - q0)
        results["fifomode_blocks_seen"] = q1 - q0
        fifo.kill()
        fifo.wait()
    finally:
        browser.quit()
        shutil.rmtree(folder, ignore_errors=True)
        print(json.dumps(results, indent=2))


if __name__ == "__main__":
    main()
