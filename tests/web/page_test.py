#!/usr/bin/env python3
"""The browser build's page in headless Chromium: still frames against canopy --record's
frames of the same times and seed, the sound layer's clock and analyser (with the
autoplay flag), the first screen's buttons, a few keys, and no error on the page.

    page_test.py SITE CANOPY [--all] [--shots DIR]

SITE is the built page (scripts/build-web.sh), CANOPY the desktop program whose
recordings are the reference. --all compares twenty frames (ten times, default and
safe) instead of the quick six. Needs Debian's chromium (SwiftShader's WebGL)."""

import argparse
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = 3
# Every section: the opening, the discs, the main sequence, the fade to white, the credits.
ALL_TIMES = [2.0, 5.0, 30.5, 61.0, 95.0, 128.0, 150.0, 165.0, 169.5, 175.0]
QUICK = [(5.0, False), (30.5, False), (165.0, False), (171.0, False), (30.5, True), (171.0, True)]
MOST_OFF = 0.005  # of the pixels, off by more than 2%


def references(canopy, cases, folder):
    """One recorded frame per case, the first of a recording started there."""
    for case in cases:
        name = "t%s%s_%%05d.png" % (case["time"], "_safe" if case["safe"] else "")
        args = [canopy, "--record", os.path.join(folder, name), "--start", str(case["time"]),
                "--until", str(case["time"] + 0.01), "--seed", str(SEED), "--quiet"]
        if case["safe"]:
            args.append("--safe")
        subprocess.run(args, check=True, cwd=folder)
        case["reference"] = name % 0
        case["seed"] = SEED


def serve(site, refs, reports):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def translate_path(self, path):
            path = path.split("?", 1)[0]
            for prefix, root in (("/site/", site), ("/refs/", refs)):
                if path.startswith(prefix):
                    return os.path.join(root, path[len(prefix):])
            return os.path.join(HERE, path.lstrip("/"))

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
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
    args = parser.parse_args()
    if args.all:
        cases = [{"time": t, "safe": s} for s in (False, True) for t in ALL_TIMES]
    else:
        cases = [{"time": t, "safe": s} for t, s in QUICK]
    work = tempfile.mkdtemp(prefix="canopy-page-")
    failures = []
    try:
        refs = os.path.join(work, "refs")
        os.mkdir(refs)
        references(os.path.abspath(args.canopy), cases, refs)
        reports = []
        server = serve(os.path.abspath(args.site), refs, reports)
        url = "http://127.0.0.1:%d/harness.html?stills=%s" % (
            server.server_address[1], json.dumps(cases).replace(" ", ""))
        began = time.monotonic()
        browser = subprocess.Popen(chromium_command(url, os.path.join(work, "profile")),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        print("%8s %5s %12s %8s" % ("time", "safe", "pixels off", "PSNR"))
        for s in report["stills"]:
            psnr = "inf" if s["psnr"] is None else "%.1f" % s["psnr"]
            print("%8.1f %5s %12d %8s" % (s["time"], "yes" if s["safe"] else "no", s["off"], psnr))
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
