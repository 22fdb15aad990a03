#!/usr/bin/python3
"""The page's life in a real browser: a closed tab ends the dialog without an answer, a
reload shows it again, a second browser cannot answer after the first, a long list keeps
only the rows in view, and a proxy that serves the page under a path of its own works.

    tst_pagelife.py <build folder>

Exits 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import http.client
import http.server
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagedriver  # noqa: E402
from tst_frontends import open_page, page_keys, settle  # noqa: E402

BUILD = None
DRIVER = None


def program():
    return os.path.join(BUILD, "quillon")


class PrefixProxy(http.server.ThreadingHTTPServer):
    """Serves 127.0.0.1:<port>/<prefix>/... from the page's address, as a browser IDE does
    for local ports: the prefix is taken off, the Host becomes the page's own, and Origin
    is passed on as the browser sent it."""

    daemon_threads = True

    def __init__(self, target_port, prefix):
        self.target_port = target_port
        self.prefix = prefix
        super().__init__(("127.0.0.1", 0), ProxyHandler)


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def forward(self):
        server = self.server
        if not self.path.startswith(server.prefix):
            self.send_error(404)
            return
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else None
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        headers["Host"] = f"127.0.0.1:{server.target_port}"
        connection = http.client.HTTPConnection("127.0.0.1", server.target_port, timeout=60)
        try:
            connection.request(self.command, self.path[len(server.prefix) - 1:], body, headers)
            response = connection.getresponse()
            payload = response.read()
        except OSError:
            self.send_error(502)
            return
        finally:
            connection.close()
        self.send_response(response.status)
        for key, value in response.getheaders():
            if key.lower() not in ("connection", "transfer-encoding", "content-length"):
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = forward
    do_POST = forward


class PageLife(unittest.TestCase):
    def start(self, lines, env=None):
        page = pagedriver.Page(program(), lines, env=env)
        self.addCleanup(page.close)
        return page

    def test_closed_tab_ends_without_answer(self):
        page = self.start(["type=date", "date=NA"])
        first = DRIVER.current_window_handle
        DRIVER.switch_to.new_window("tab")
        open_page(DRIVER, page)
        closed = time.monotonic()
        DRIVER.close()
        DRIVER.switch_to.window(first)
        self.assertEqual(page.wait(10), 0)
        # Within a few seconds: the held request ends with the tab, then the time a reload
        # is given to come back.
        self.assertLess(time.monotonic() - closed, 6)
        self.assertIsNone(page.answer())

    def test_reload_shows_the_dialog_again(self):
        page = self.start(["type=list", "list=a;b;c"])
        open_page(DRIVER, page)
        page_keys(DRIVER, ["Down"])
        for _ in range(2):
            DRIVER.refresh()
            deadline = time.monotonic() + 5
            while DRIVER.execute_script("return document.documentElement.dataset.ready") != "1":
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
        # Longer than a page may stay away: the reloaded page holds the dialog open.
        time.sleep(4)
        self.assertIsNone(page.process.poll())
        page_keys(DRIVER, ["Down", "Down", "Return"])
        self.assertEqual(page.wait(5), 0)
        self.assertEqual(page.answer(), b"c\r\n")

    def test_second_browser_cannot_answer_after_the_first(self):
        page = self.start(["type=list", "list=a;b;c"])
        second = pagedriver.browser()
        try:
            open_page(second, page)
            open_page(DRIVER, page)
            page_keys(DRIVER, ["End", "Return"])
            self.assertEqual(page.wait(5), 0)
            # The second page learns that the dialog is over, and its answer goes nowhere.
            deadline = time.monotonic() + 5
            while "ended" not in second.find_element("id", "dialog").get_attribute("class"):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            status = second.execute_async_script(
                "const done = arguments[0];"
                "fetch('answer', {method: 'POST', headers: {'Content-Type': 'application/json'},"
                " body: JSON.stringify({action: 'cancel'})}).then(r => done(r.status), e => done('failed'));")
            self.assertEqual(status, "failed")
        finally:
            second.quit()
        self.assertEqual(page.answer(), b"c\r\n")

    def test_long_list_keeps_only_rows_in_view(self):
        count = 100_000
        items = ";".join(f"Station {i:06d}" for i in range(count))
        page = self.start(["type=multi.list", "title=Stations", "list=" + items])
        open_page(DRIVER, page)
        rows = lambda: DRIVER.execute_script("return document.querySelectorAll('#ListBox .item').length")
        self.assertLess(rows(), 60)
        page_keys(DRIVER, ["End"])
        self.assertEqual(DRIVER.find_element("id", "qn_list_current").text, f"Station {count - 1:06d}")
        self.assertLess(rows(), 60)
        page_keys(DRIVER, ["Home", ("type", "0999"), "space", "Down", "space", "Return"])
        self.assertEqual(page.wait(10), 0)
        # Home selected the first item alone; the filter's first two matches were added.
        self.assertEqual(page.answer(), b"Station 000000\r\nStation 000999\r\nStation 009990\r\n")

    def test_behind_a_proxy_under_a_path(self):
        page = self.start(["type=range", "range.min=0", "range.max=10", "lang=us"])
        port = int(page.address.split(":")[2].split("/")[0])
        token = page.address.rstrip("/").rsplit("/", 1)[1]
        proxy = PrefixProxy(port, "/proxy/p/4321/")
        threading.Thread(target=proxy.serve_forever, daemon=True).start()
        self.addCleanup(proxy.shutdown)
        DRIVER.get(f"http://127.0.0.1:{proxy.server_address[1]}/proxy/p/4321/{token}/")
        deadline = time.monotonic() + 5
        while DRIVER.execute_script("return document.documentElement.dataset.ready") != "1":
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.01)
        messages = page_keys(DRIVER, ["Tab", "Up", "ctrl+a", ("type", "11"), "Return"])
        self.assertEqual(messages, ["Value out of bounds."])
        page_keys(DRIVER, ["Return", "ctrl+a", ("type", "7"), "Return"])
        self.assertEqual(page.wait(5), 0)
        self.assertEqual(page.answer(), b"0\r\n7\r\n")


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    reason = pagedriver.missing()
    if reason:
        print(f"SKIP: {reason}")
        sys.exit(77)
    DRIVER = pagedriver.browser()
    try:
        result = unittest.main(verbosity=1, exit=False).result
    finally:
        DRIVER.quit()
    sys.exit(0 if result.wasSuccessful() else 1)
