#!/usr/bin/python3
"""Who may reach the page: the secret address, the Host and Origin checks, the headers,
the loopback-only socket, one answer only, QUILLON_PORT, and the exits of the page mode
(request errors, a start-up step, signals), over plain HTTP without a browser.

    tst_pagesecurity.py <build folder>
"""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagedriver  # noqa: E402

BUILD = None


def program():
    return os.path.join(BUILD, "quillon")


def split(address):
    match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/([A-Za-z0-9_-]+)/", address)
    assert match, f"not a page address: {address!r}"
    return int(match.group(1)), match.group(2)


def request(port, method, path, headers=None, body=None, host=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
    connection.putheader("Host", host if host is not None else f"127.0.0.1:{port}")
    data = json.dumps(body).encode() if body is not None else b""
    for key, value in (headers or {}).items():
        connection.putheader(key, value)
    if method == "POST":
        connection.putheader("Content-Length", str(len(data)))
    connection.endheaders(data if method == "POST" else None)
    response = connection.getresponse()
    payload = response.read()
    connection.close()
    return response.status, dict((k.lower(), v) for k, v in response.getheaders()), payload


def same_origin(port):
    return {"Origin": f"http://127.0.0.1:{port}", "Content-Type": "application/json"}


class PageSecurity(unittest.TestCase):
    def setUp(self):
        self.page = pagedriver.Page(program(), ["type=list", "list=a;b;c"])
        self.port, self.token = split(self.page.address)

    def tearDown(self):
        self.page.close()

    def test_token_is_long_and_fresh(self):
        # 128 bits at least (Base64: 6 bits a character), and another at every start.
        self.assertGreaterEqual(len(self.token) * 6, 128)
        other = pagedriver.Page(program(), ["type=list", "list=a"])
        try:
            self.assertNotEqual(split(other.address)[1], self.token)
        finally:
            other.close()

    def test_only_the_secret_path_answers(self):
        wrong = ("x" if self.token[0] != "x" else "y") + self.token[1:]
        for path in ("/", f"/{wrong}/", f"/{self.token[:-1]}/", f"/{self.token}x/", f"/{wrong}/dialog.js",
                     f"/{self.token}/../{self.token}/", "/favicon.ico", f"/{self.token}/nothing"):
            with self.subTest(path=path):
                self.assertEqual(request(self.port, "GET", path)[0], 404)
        status, headers, _ = request(self.port, "GET", f"/{self.token}")
        self.assertEqual((status, headers.get("location")), (301, f"{self.token}/"))
        status, headers, page = request(self.port, "GET", f"/{self.token}/")
        self.assertEqual(status, 200)

    def test_foreign_host_is_refused(self):
        for host in ("evil.example", f"evil.example:{self.port}", f"127.0.0.1:{self.port + 1}",
                     f"127.0.0.2:{self.port}", "", f"localhost.evil.example:{self.port}"):
            with self.subTest(host=host):
                self.assertEqual(request(self.port, "GET", f"/{self.token}/", host=host)[0], 421)
        self.assertEqual(request(self.port, "GET", f"/{self.token}/", host=f"localhost:{self.port}")[0], 200)

    def test_cross_origin_requests_change_nothing(self):
        path = f"/{self.token}/answer"
        cancel = {"action": "cancel"}
        good = same_origin(self.port)
        refused = [
            {"Content-Type": "application/json"},  # no Origin
            dict(good, Origin="http://evil.example"),
            dict(good, Origin=f"http://127.0.0.1:{self.port + 1}"),
            dict(good, Origin="null"),
            dict(good, **{"Content-Type": "text/plain"}),
            dict(good, **{"Sec-Fetch-Site": "cross-site"}),
            dict(good, **{"Sec-Fetch-Site": "same-site"}),
        ]
        for headers in refused:
            with self.subTest(headers=headers):
                status, response_headers, _ = request(self.port, "POST", path, headers, cancel)
                self.assertEqual(status, 403)
                self.assertNotIn("access-control-allow-origin", response_headers)
        self.assertIsNone(self.page.answer())
        self.assertIsNone(self.page.process.poll())
        status, _, body = request(self.port, "POST", path, good, cancel)
        self.assertEqual((status, json.loads(body)), (200, {"answered": True}))
        self.assertEqual(self.page.wait(5), 0)
        self.assertEqual(self.page.answer(), b"Cancel\r\n")

    def test_answers_once_then_stops(self):
        good = same_origin(self.port)
        path = f"/{self.token}/answer"
        status, _, body = request(self.port, "POST", path, good, {"action": "ok", "selected": [2]})
        self.assertEqual(json.loads(body), {"answered": True})
        self.assertEqual(self.page.wait(5), 0)
        with self.assertRaises(OSError):
            request(self.port, "POST", path, good, {"action": "ok", "selected": [0]})
        self.assertEqual(self.page.answer(), b"c\r\n")

    def test_headers_allow_only_own_scripts(self):
        for name in ("", "dialog.js", "dialog.css"):
            with self.subTest(name=name):
                status, headers, body = request(self.port, "GET", f"/{self.token}/{name}")
                self.assertEqual(status, 200)
                policy = headers["content-security-policy"]
                self.assertIn("default-src 'none'", policy)
                self.assertIn("script-src 'self'", policy)
                self.assertNotIn("unsafe", policy)
                self.assertFalse([k for k in headers if k.startswith("access-control-")])
                self.assertEqual(headers["x-content-type-options"], "nosniff")
        _, _, page = request(self.port, "GET", f"/{self.token}/")
        # Every script of the page is a file of its own or a JSON data block.
        for tag in re.findall(rb"<script[^>]*>", page):
            self.assertTrue(b" src=" in tag or b'type="application/json"' in tag, tag)

    def test_listens_on_loopback_only(self):
        with open("/proc/net/tcp") as f:
            rows = [line.split() for line in f.readlines()[1:]]
        listening = [r[1] for r in rows if r[3] == "0A" and int(r[1].split(":")[1], 16) == self.port]
        self.assertEqual(listening, ["0100007F:%04X" % self.port])
        with open("/proc/net/tcp6") as f:
            self.assertFalse([line for line in f.readlines()[1:]
                              if line.split()[3] == "0A" and int(line.split()[1].split(":")[1], 16) == self.port])
        # Through any other address of the machine, nobody answers.
        addresses = subprocess.run(["hostname", "-I"], capture_output=True, text=True).stdout.split()
        for address in [a for a in addresses if ":" not in a and not a.startswith("127.")][:2]:
            with self.subTest(address=address), self.assertRaises(OSError):
                socket.create_connection((address, self.port), timeout=2).close()


class PageExits(unittest.TestCase):
    def run_page(self, lines, env=None, folder=None):
        page = pagedriver.Page(program(), lines, env=env, folder=folder)
        self.addCleanup(page.close)
        return page

    def free_port(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]

    def test_port_from_environment(self):
        port = self.free_port()
        page = self.run_page(["type=date", "date=NA"], env={"QUILLON_PORT": str(port)})
        self.assertEqual(split(page.address)[0], port)
        # The port is taken now: a second program cannot serve there and says why.
        second = self.run_page(["type=date", "date=NA"], env={"QUILLON_PORT": str(port)})
        self.assertEqual((second.address, second.wait(5)), ("", 1))
        self.assertIn("cannot serve the dialog", second.stderr())
        for value in ("abc", "0", "70000", "-1"):
            with self.subTest(value=value):
                bad = self.run_page(["type=date", "date=NA"], env={"QUILLON_PORT": value})
                self.assertEqual((bad.address, bad.wait(5)), ("", 1))
                self.assertIn("QUILLON_PORT", bad.stderr())

    def test_request_errors_end_with_one(self):
        # As the window: the request's conversion error, in the request's language, and no page.
        for lines, message in ((["type=date", "date=31/02/2024"], "EConvertError"),
                               (["type=range", "range.min=x", "lang=us"], "EConvertError")):
            with self.subTest(lines=lines):
                page = self.run_page(lines)
                self.assertEqual((page.address, page.wait(5)), ("", 1))
                self.assertIn(message, page.stderr())
                self.assertIsNone(page.answer())

    def test_startup_step_failure_ends_with_217(self):
        # A settings file that is not XML, beside a copy of the program.
        folder = tempfile.mkdtemp(prefix="quillon-copy-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy2(program(), folder)
        shutil.copytree(os.path.join(BUILD, "locale"), os.path.join(folder, "locale"))
        os.mkdir(os.path.join(folder, "properties"))
        with open(os.path.join(folder, "properties", "settings.xml"), "w") as f:
            f.write("<not xml")
        page = pagedriver.Page(os.path.join(folder, "quillon"), ["type=date", "date=NA"])
        self.addCleanup(page.close)
        self.assertEqual((page.address, page.wait(5)), ("", 217))
        self.assertIn("Runtime error 217", page.stderr())

    def test_session_end_signals_end_with_zero_and_no_answer(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number):
                page = self.run_page(["type=memo", "memo=x"])
                self.assertTrue(page.address)
                page.process.send_signal(number)
                self.assertEqual(page.wait(5), 0)
                self.assertIsNone(page.answer())

    def test_write_failure_is_reported_and_the_dialog_goes_on(self):
        page = self.run_page(["type=list", "list=a;b"])
        os.mkdir(os.path.join(page.folder, "in.data"))  # nothing can replace a folder
        port, token = split(page.address)
        status, _, body = request(port, "POST", f"/{token}/answer", same_origin(port), {"action": "cancel"})
        result = json.loads(body)
        self.assertFalse(result["answered"])
        self.assertTrue(result["message"].endswith("."), result)
        self.assertIsNone(page.process.poll())
        os.rmdir(os.path.join(page.folder, "in.data"))
        status, _, body = request(port, "POST", f"/{token}/answer", same_origin(port), {"action": "cancel"})
        self.assertTrue(json.loads(body)["answered"])
        self.assertEqual(page.wait(5), 0)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main(verbosity=1)
