"""Runs the program's page mode and drives the page in headless Chromium through Selenium.

Shared by the page's tests and its benchmark rows. Chromium and its driver come from
Debian (chromium, chromium-driver); Selenium from python3-selenium.
"""
import os
import shutil
import subprocess
import tempfile
import time

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def missing():
    """What is missing to run the page tests, or None."""
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.path.exists(path):
            return f"{path} is missing (scripts/install-deps installs chromium and chromium-driver)"
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium is missing (scripts/install-deps installs it)"
    return None


def browser(extra_args=()):
    """A fresh headless Chromium with a profile of its own, removed when it quits."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="quillon-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--window-size=800,700", f"--user-data-dir={profile}",
                *extra_args):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    quit_ = driver.quit

    def quit_and_clean():
        try:
            quit_()
        finally:
            shutil.rmtree(profile, ignore_errors=True)

    driver.quit = quit_and_clean
    return driver


def write_request(folder, lines):
    """Writes out.data as UTF-8 with its byte-order mark, as the R package does."""
    with open(os.path.join(folder, "out.data"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + "".join(line + "\r\n" for line in lines).encode("utf-8"))


def read_answer(folder):
    path = os.path.join(folder, "in.data")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        data = f.read()
    return data


class Page:
    """The program serving one request in its own folder."""

    def __init__(self, program, lines, env=None, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="quillon-page-")
        write_request(self.folder, lines)
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        environment.setdefault("LC_ALL", "C.UTF-8")
        environment.update(env or {})
        self.started = time.monotonic()
        self.process = subprocess.Popen([program, "--browser"], cwd=self.folder, env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.address = self.process.stdout.readline().decode().strip()
        self.printed = time.monotonic()

    def wait(self, timeout=10):
        """The exit code, once the program has ended."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise

    def answer(self):
        return read_answer(self.folder)

    def stderr(self):
        return self.process.stderr.read().decode(errors="replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)
