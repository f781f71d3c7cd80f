#!/usr/bin/env python3
"""The browser build's page in headless Chromium: still frames against canopy --record's
frames of the same times and seed, the sound layer's clock and analyser (with the
autoplay flag), the first screen's buttons, a few keys, and no error on the page.

    page_test.py SITE CANOPY [--all] [--shots DIR]

SITE is the built page (scripts/build-web.sh), CANOPY the desktop program whose
recordings are the reference. --all compares twenty-two frames (eleven times across
every section, default and safe) instead of the quick six. --shots saves pictures of
the first screen, the main sequence, the overlay, the credits and the end screen in
DIR, taken through Chromium's DevTools protocol. It also prints the page's load time
and what a frame costs in the main sequence and the credits. Needs Debian's
chromium (SwiftShader's WebGL)."""

import argparse
import base64
import glob
import http.server
import json
import os
import socket
import struct
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = 3
# (start, frame): frame `frame` of a recording started at `start`. Every section: the
# opening, the discs, the main sequence, the fade to white, and the credits, whose
# fog thins over their first six seconds (their first frame is fog alone).
ALL_FRAMES = [(2.0, 0), (5.0, 0), (30.5, 0), (61.0, 0), (95.0, 0), (128.0, 0), (150.0, 0),
              (165.0, 0), (168.0, 120), (168.0, 300), (168.0, 540)]
QUICK = [(5.0, 0, False), (30.5, 0, False), (165.0, 0, False), (168.0, 240, False),
         (30.5, 0, True), (168.0, 240, True)]
FPS = 60
MOST_OFF = 0.005  # of the pixels, off by more than 2%


def references(canopy, cases, folder):
    """One recorded frame per case: frame `frame` of a recording started at `start`."""
    for case in cases:
        name = "s%s_f%d%s_%%05d.png" % (case["start"], case["frame"],
                                        "_safe" if case["safe"] else "")
        until = case["start"] + (case["frame"] + 0.5) / FPS
        args = [canopy, "--record", os.path.join(folder, name), "--start", str(case["start"]),
                "--until", str(until), "--seed", str(SEED), "--quiet"]
        if case["safe"]:
            args.append("--safe")
        subprocess.run(args, check=True, cwd=folder)
        case["reference"] = name % case["frame"]
        # Only the compared frame is kept.
        for other in glob.glob(os.path.join(folder, name.replace("%05d", "*"))):
            if os.path.basename(other) != case["reference"]:
                os.remove(other)
        case["seed"] = SEED
        case["time"] = case["start"] + case["frame"] / FPS


class DevTools:
    """Just enough of a WebSocket client for the DevTools protocol's
    Page.captureScreenshot (Python's library has no WebSocket)."""

    def __init__(self, profile, began, limit=30):
        port_file = os.path.join(profile, "DevToolsActivePort")
        while not os.path.exists(port_file) and time.monotonic() - began < limit:
            time.sleep(0.1)
        with open(port_file) as f:
            self.port = int(f.readline())
        self.next_id = 0

    def _page_socket(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port) as r:
            pages = [t for t in json.load(r) if t["type"] == "page"]
        path = pages[0]["webSocketDebuggerUrl"].split(str(self.port), 1)[1]
        sock = socket.create_connection(("127.0.0.1", self.port))
        key = base64.b64encode(os.urandom(16)).decode()
        sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n" % (path, self.port, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += sock.recv(1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise RuntimeError("DevTools refused the connection")
        return sock

    @staticmethod
    def _read(sock, n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("DevTools closed the connection")
            data += chunk
        return data

    def _message(self, sock):
        payload = b""
        while True:
            b0, b1 = self._read(sock, 2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(sock, 2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(sock, 8))[0]
            payload += self._read(sock, n)
            if b0 & 0x80:
                return payload

    def call(self, method, params):
        sock = self._page_socket()
        try:
            self.next_id += 1
            body = json.dumps({"id": self.next_id, "method": method, "params": params}).encode()
            mask = os.urandom(4)
            head = bytes([0x81])
            if len(body) < 126:
                head += bytes([0x80 | len(body)])
            else:
                head += bytes([0x80 | 126]) + struct.pack(">H", len(body))
            sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(body)))
            while True:
                answer = json.loads(self._message(sock))
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise RuntimeError(answer["error"].get("message", "DevTools error"))
                    return answer["result"]
        finally:
            sock.close()

    def screenshot(self, path):
        # The page's frame, 800 x 600 at the window's corner, whole.
        result = self.call("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": 800, "height": 600, "scale": 1}})
        with open(path, "wb") as f:
            f.write(base64.b64decode(result["data"]))


def serve(site, refs, reports, shooter):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def translate_path(self, path):
            path = path.split("?", 1)[0]
            for prefix, root in (("/site/", site), ("/refs/", refs)):
                if path.startswith(prefix):
                    return os.path.join(root, path[len(prefix):])
            return os.path.join(HERE, path.lstrip("/"))

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            if self.path.startswith("/shot?name="):
                shooter(self.path.split("=", 1)[1])
                self.send_response(204)
                self.end_headers()
                return
            reports.append(json.loads(body))
            self.send_response(204)
            self.end_headers()

        def log_message(self, *args):
            pass

    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def chromium_command(url, profile):
    args = [shutil.which("chromium") or "chromium", "--headless=new", "--user-data-dir=" + profile,
            "--disable-background-networking", "--no-first-run", "--disable-extensions",
            "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
            "--autoplay-policy=no-user-gesture-required", "--window-size=820,640",
            "--remote-debugging-port=0", url]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    return args


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("canopy")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--shots", metavar="DIR")
    args = parser.parse_args()
    if args.all:
        cases = [{"start": t, "frame": n, "safe": s} for s in (False, True) for t, n in ALL_FRAMES]
    else:
        cases = [{"start": t, "frame": n, "safe": s} for t, n, s in QUICK]
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="canopy-page-")
    failures = []
    try:
        refs = os.path.join(work, "refs")
        os.mkdir(refs)
        references(os.path.abspath(args.canopy), cases, refs)
        reports = []
        profile = os.path.join(work, "profile")
        devtools = []

        def shooter(name):
            try:
                devtools[0].screenshot(os.path.join(args.shots, os.path.basename(name) + ".png"))
            except Exception as e:  # a picture missed is said, the tests go on
                print("page_test: no screenshot %s: %s" % (name, e), file=sys.stderr)

        server = serve(os.path.abspath(args.site), refs, reports, shooter)
        url = "http://127.0.0.1:%d/harness.html?stills=%s%s" % (
            server.server_address[1], json.dumps(cases).replace(" ", ""),
            "&shots=1" if args.shots else "")
        began = time.monotonic()
        browser = subprocess.Popen(chromium_command(url, profile),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if args.shots:
            devtools.append(DevTools(profile, began))
        try:
            while not reports and time.monotonic() - began < 600 and browser.poll() is None:
                time.sleep(0.2)
        finally:
            browser.terminate()
            try:
                browser.wait(10)
            except subprocess.TimeoutExpired:
                browser.kill()
            server.shutdown()
        if not reports:
            print("page_test: no report from the page", file=sys.stderr)
            return 1
        report = reports[0]
        print("page tests took %.1f s" % (time.monotonic() - began))
        if report.get("failure"):
            failures.append(report["failure"])
        load = report.get("load")
        if load:
            print("load: ready %.0f ms, first frame %.0f ms after the navigation" %
                  (load["readyMs"], load["firstFrameMs"]))
        for t in report.get("timing", []):
            # The credits' model is drawn from buffers kept on the GPU: a few calls
            # into the emulation a copy, where each vertex would take two.
            if t["name"] == "credits" and t["emulationCalls"] > 10000:
                failures.append("the credits make %d calls into the emulation a frame" %
                                t["emulationCalls"])
            print("%-14s at %6.1f s: %.2f ms to draw a frame (mean of %d), %.1f frames a second, "
                  "%d GL calls a frame, %d into the emulation" %
                  (t["name"], t["time"], t["drawMs"] or 0, t["frames"], t["fps"], t["glCalls"],
                   t["emulationCalls"]))
        print("%8s %6s %5s %12s %8s" % ("time", "frame", "safe", "pixels off", "PSNR"))
        for s in report["stills"]:
            psnr = "inf" if s["psnr"] is None else "%.1f" % s["psnr"]
            print("%8.2f %6d %5s %12d %8s" % (s["time"], s["frame"], "yes" if s["safe"] else "no",
                                              s["off"], psnr))
            if s["off"] > MOST_OFF * s["pixels"]:
                failures.append("the frame at %s s%s: %d pixels off" %
                                (s["time"], " (safe)" if s["safe"] else "", s["off"]))
        if len(report["stills"]) != len(cases):
            failures.append("%d of %d frames compared" % (len(report["stills"]), len(cases)))
        audio = report.get("audio")
        if audio:
            print("audio: " + json.dumps(audio))
            if audio["state"] != "running":
                failures.append("the AudioContext is %s" % audio["state"])
            if abs(audio["contextSeconds"] - audio["wallSeconds"]) > 0.15:
                failures.append("the AudioContext's clock moved %.3f s in %.3f s" %
                                (audio["contextSeconds"], audio["wallSeconds"]))
            if abs(audio["heardSeconds"] - audio["contextSeconds"]) > 0.15:
                failures.append("the heard time moved %.3f s in %.3f s of the context's clock" %
                                (audio["heardSeconds"], audio["contextSeconds"]))
            if abs(audio["demoAhead"]) > 0.15:
                failures.append("the demo time is %.3f s off the music heard" % audio["demoAhead"])
            if not audio["energy"] > 0:
                failures.append("the analyser hears nothing at 31 s")
            if not audio["sound"].startswith("Web Audio"):
                failures.append("the sound goes to %s" % audio["sound"])
        elif not report.get("failure"):
            failures.append("no sound case")
        buttons = report.get("buttons")
        if buttons:
            print("buttons: " + json.dumps(buttons))
            expected = {"warning": True, "playText": "Play", "safeText": "Play safely (no flashing)",
                        "introHidden": True, "safe": True, "pausedBySpace": True,
                        "heldWhilePaused": True, "resumedBySpace": True, "overlayShown": True,
                        "againText": "Play again", "againSafe": True, "plainSafe": False}
            for name, want in expected.items():
                if buttons.get(name) != want:
                    failures.append("%s: %r, not %r" % (name, buttons.get(name), want))
            if not 4.5 < buttons.get("seekedBy", 0) < 5.5:
                failures.append("Right seeked by %s s, not 5" % buttons.get("seekedBy"))
        elif not report.get("failure"):
            failures.append("no button case")
        for error in report["errors"]:
            failures.append("an error on the page: " + error)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
