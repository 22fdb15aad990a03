#!/usr/bin/python3
"""The page mode's rows of the benchmark: from the program's start to the page's first
paint and to the page accepting keys, in headless Chromium, at 10, 1,000 and 100,000 list
items, on the loopback interface and through bench/delayproxy.py with 50 ms each way.

    pagebench.py --program build-release/quillon [--rounds N] [--filter REGEX] [--summary FILE]

One start: the clock starts just before the program is started in the row's folder; the
program prints the page's address, which the already running browser is sent to (through
the delaying proxy for the "delayed" rows). **paint** is the page's first paint
(PerformanceObserver "first-paint"), **ready** the later of that paint and the moment its
script has set the dialog up and given the list the keyboard (the performance mark
"quillon-ready"): from then on a key is taken, and the user sees where it goes. Both are read from the page's clock, whose origin is the wall clock. Then Escape
is sent, and the start counts only if the program ends with 0 and answers "Cancel".
"""
import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
import pagedriver  # noqa: E402

# Items of the shapes callers send: codes, numbered names, accents, ideographs, emoji.
WORDS = ["Brest", "Saint-Brévin", "東京都", "Ελλάδα", "서울", "القاهرة", "Zürich", "🌊 Houle", "Quimper"]

# name, items, delayed, target for ready (seconds) or None
ROWS = [
    ("page-10", 10, False, 0.3),
    ("page-1k", 1000, False, None),
    ("page-100k", 100_000, False, 1.0),
    ("page-10-delayed50", 10, True, 0.6),
    ("page-1k-delayed50", 1000, True, None),
    ("page-100k-delayed50", 100_000, True, None),
]


def request_lines(count):
    items = ";".join(f"{WORDS[i % len(WORDS)]} {i:06d}" for i in range(count))
    return ["type=multi.list", "title=Stations", "list=" + items]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def one_start(driver, program, folder, lines, port, delayed):
    for name in ("in.data",):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    started = time.time()
    page = pagedriver.Page(program, lines, env={"QUILLON_PORT": str(port)}, folder=folder)
    try:
        address = page.address
        if not address:
            raise RuntimeError("no address: " + page.stderr())
        if delayed:
            address = address.replace("127.0.0.1", "localhost", 1)
        driver.get(address)
        deadline = time.monotonic() + 30
        times = None
        while time.monotonic() < deadline:
            times = driver.execute_script(
                "const p = performance.getEntriesByType('paint').find(e => e.name === 'first-paint');"
                "const r = performance.getEntriesByName('quillon-ready')[0];"
                "return p && r ? [performance.timeOrigin + p.startTime, performance.timeOrigin + r.startTime] : null;")
            if times:
                break
            time.sleep(0.005)
        if not times:
            raise RuntimeError("the page did not paint or get ready")
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        code = page.wait(30)
        answer = page.answer() or b""
        if code != 0 or not answer.endswith(b"Cancel\r\n"):
            raise RuntimeError(f"exit code {code}, answer {answer!r}")
        # Keys are taken once the script has run, but seen only once painted.
        paint = times[0] / 1000 - started
        return paint, max(paint, times[1] / 1000 - started)
    finally:
        if page.process.poll() is None:
            page.process.kill()
            page.process.wait()
        for stream in (page.process.stdout, page.process.stderr):
            stream.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--filter", default="")
    parser.add_argument("--summary")
    parser.add_argument("--list", action="store_true", help="print the selected rows and stop")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    rows = [r for r in ROWS if re.search(args.filter, r[0])]
    if args.list:
        for name, count, delayed, target in rows:
            print(f"{name:26s} page mode, {count:,} items, {'50 ms each way' if delayed else 'loopback'}")
        return 0
    if not rows:
        return 0
    reason = pagedriver.missing()
    if reason:
        print(f"pagebench: the page rows are left out: {reason}", file=sys.stderr)
        return 0

    port = free_port()
    proxy = subprocess.Popen([sys.executable, os.path.join(here, "delayproxy.py"), "--listen", "0", "--to",
                              f"127.0.0.1:{port}", "--delay-ms", "50"], stdout=subprocess.PIPE)
    proxy_port = int(proxy.stdout.readline().split()[1])
    browsers = {}
    results = []
    failures = []
    try:
        for name, count, delayed, target in rows:
            if delayed not in browsers:
                extra = [f"--host-resolver-rules=MAP localhost:{port} 127.0.0.1:{proxy_port}"] if delayed else []
                browsers[delayed] = pagedriver.browser(extra)
            driver = browsers[delayed]
            folder = tempfile.mkdtemp(prefix="quillon-pagebench-")
            try:
                lines = request_lines(count)
                paints, readies = [], []
                # One start first, uncounted, to fill the caches.
                for round_ in range(args.rounds + 1):
                    try:
                        paint, ready = one_start(driver, args.program, folder, lines, port, delayed)
                    except Exception as error:  # a failed start is listed, not fatal
                        failures.append(f"{name}: {error}")
                        continue
                    if round_ > 0:
                        paints.append(paint)
                        readies.append(ready)
                results.append((name, count, delayed, target, paints, readies))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    finally:
        for driver in browsers.values():
            driver.quit()
        proxy.kill()
        proxy.wait()

    lines = ["", "| page row | items | link | paint (median, s) | ready (median, s) | ready max | target (ready) | met |",
             "|---|---:|---|---:|---:|---:|---:|---|"]
    for name, count, delayed, target, paints, readies in results:
        if not readies:
            lines.append(f"| {name} | {count:,} | {'50 ms each way' if delayed else 'loopback'} | – | – | – | – | failed |")
            continue
        ready = statistics.median(readies)
        met = "–" if target is None else ("yes" if ready <= target else "NO")
        lines.append(f"| {name} | {count:,} | {'50 ms each way' if delayed else 'loopback'} | "
                     f"{statistics.median(paints):.3f} | {ready:.3f} | {max(readies):.3f} | "
                     f"{'–' if target is None else f'≤ {target:.1f}'} | {met} |")
    lines.append("")
    lines.append(f"Page rows: headless Chromium, {args.rounds} rounds each; the window over a delayed X "
                 "connection is in the rows above. Failed starts: " + (str(len(failures)) if failures else "none"))
    text = "\n".join(lines) + "\n"
    print(text)
    for f in failures:
        print("failed:", f)
    if args.summary:
        with open(args.summary, "a") as f:
            f.write(text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
