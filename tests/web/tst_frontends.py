#!/usr/bin/python3
"""The same requests answered with the same keys in the window (under a private Xvfb, keys
through XTest) and in the page (headless Chromium through WebDriver): both front ends must
write the same in.data and end with the same exit code. Mouse cases run in the page alone.

    tst_frontends.py <build folder> [--page-only] [case name ...]

Exits 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagedriver  # noqa: E402

# name, request lines, keys (xdotool names, or ("type", text)), expected in.data, and the
# box message the page must show on the way (checked in the page).
CASES = [
    ("list_down", ["type=list", "title=Station", "list=Brest;Rennes;Nantes"],
     ["Down", "Return"], "Rennes\r\n", None),
    ("list_filter_accents", ["type=list", "list=Brest;Rennes;Saint-Brévin;Nantes"],
     [("type", "bre"), "Down", "Return"], "Saint-Brévin\r\n", None),
    ("list_filter_escape_twice", ["type=list", "list=Brest;Rennes"],
     [("type", "zz"), "Escape", "Escape"], "Cancel\r\n", None),
    # Texts that must stay text in the page: markup, the data block's end, escapes, scripts.
    ("list_items_kept_as_text", ["type=list", "list=</script><script>alert(1)</script>;日本 🌊;back\\slash & co \\u0041"],
     ["End", "Return"], "back\\slash & co \\u0041\r\n", None),
    ("list_selected_key", ["type=list", "list=Brest;Rennes;Nantes", "list.selected=Nantes"],
     ["Up", "Return"], "Rennes\r\n", None),
    ("multi_filter_space", ["type=multi.list", "list=Brest;Vannes;Lorient;Saint-Avé",
                            "list.selected=Brest;Vannes"],
     [("type", "ave"), "space", "Return"], "Brest\r\nVannes\r\nSaint-Avé\r\n", None),
    ("multi_ctrl_moves", ["type=multi.list", "list=a;b;c;d"],
     ["ctrl+Down", "ctrl+Down", "ctrl+space", "Return"], "a\r\nc\r\n", None),
    ("multi_shift_extends", ["type=multi.list", "list=a;b;c;d;e"],
     ["Down", "shift+Down", "shift+Down", "Return"], "b\r\nc\r\nd\r\n", None),
    ("multi_ctrl_a", ["type=multi.list", "list=a;b;c"],
     ["ctrl+a", "Return"], "a\r\nb\r\nc\r\n", None),
    ("multi_plain_down_moves_selection", ["type=multi.list", "list=a;b;c", "list.selected=a;c"],
     ["Down", "space", "Return"], "b\r\n", None),
    ("date_typed", ["type=date", "date=05/03/2012"],
     ["ctrl+a", ("type", "14/07/2020"), "Return"], "14/7/2020\r\n", None),
    ("date_refused_then_typed", ["type=date", "date=NA"],
     [("type", "31/02/2024"), "Return", "Return", ("type", "2024-02-01"), "Return"],
     "1/2/2024\r\n", "Date non valide."),
    ("date_emptied", ["type=date", "date=05/03/2012", "lang=us"],
     ["ctrl+a", "BackSpace", "Return"], "NA\r\n", None),
    ("period_earlier_first", ["type=period", "period.from=31/12/2024", "period.to=01/01/2024"],
     ["Return"], "1/1/2024\r\n31/12/2024\r\n", None),
    ("period_typed_with_tab", ["type=period", "period.from=NA", "period.to=NA"],
     [("type", "15/08/2024"), "Tab", ("type", "1.9.2024"), "Return"], "15/8/2024\r\n1/9/2024\r\n", None),
    ("period_refused_on_leaving", ["type=period", "period.from=NA", "period.to=NA"],
     [("type", "32/01/2024"), "Tab", "Return", "Escape"], "Cancel\r\n", "Date non valide."),
    ("tab_order_to_cancel", ["type=period", "period.from=01/01/2024", "period.to=02/01/2024"],
     ["Tab", "Tab", "Tab", "Return"], "Cancel\r\n", None),
    ("tab_order_wraps", ["type=range", "range.min=0", "range.max=9"],
     ["Tab", "Tab", "Tab", "Tab", "Up", "Return"], "1\r\n9\r\n", None),
    ("period_one_missing", ["type=period", "period.from=01/01/2024", "period.to=NA", "lang=us"],
     ["Return"], "NA\r\nNA\r\n", None),
    ("range_lower_clamped_upper_stepped", ["type=range", "range.min=0", "range.max=200"],
     ["ctrl+a", ("type", "-5"), "Tab", "Up", "Down", "Down", "Page_Down", "Return"],
     "0\r\n188\r\n", None),
    ("range_upper_refused", ["type=range", "range.min=0", "range.max=200"],
     ["Tab", "ctrl+a", ("type", "300"), "Return", "Return", "ctrl+a", ("type", "150"), "Return"],
     "0\r\n150\r\n", "Valeur hors limites."),
    ("range_real_english", ["type=range", "range.type=1", "range.min=0.5", "range.max=2.5", "lang=us"],
     ["ctrl+a", ("type", "1.25"), "Return"], "1.25\r\n2.5\r\n", None),
    ("range_start_values", ["type=range", "range.min=0", "range.max=200", "range.value.min=10",
                            "range.value.max=500"],
     ["Return"], "10\r\n200\r\n", None),
    ("memo_new_line", ["type=memo", "memo=Hello"],
     ["Tab", "Tab", "ctrl+End", "Return", ("type", "World"), "Tab", "Return"],
     "Hello\r\nWorld\r\n", None),
    ("memo_untouched", ["type=memo", "memo=Campagne; de printemps  "], ["Return"],
     "Campagne; de printemps  \r\n", None),
    ("memo_escape", ["type=memo", "memo=Draft"], ["Escape"], "Cancel\r\n", None),
    ("alt_cancel_french", ["type=date", "date=NA"], ["alt+a"], "Cancel\r\n", None),
    ("alt_cancel_english", ["type=date", "date=NA", "lang=us"], ["alt+c"], "Cancel\r\n", None),
    ("return_on_cancel", ["type=list", "list=a;b"], ["Tab", "Tab", "Return"], "Cancel\r\n", None),
]

# Cases the mouse answers in the page: request, a function of (driver, click) and the answer.
def mouse_cases():
    def click_item(text):
        return f"//div[contains(@class,'item') and text()='{text}']"

    def list_click(d, a):
        a(d.find_element("xpath", click_item("Nantes"))).perform()
        a(d.find_element("id", "BtnOk")).perform()

    def list_double(d, a):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(d).double_click(d.find_element("xpath", click_item("Rennes"))).perform()

    def multi_ctrl_click(d, a):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        ActionChains(d).key_down(Keys.CONTROL).click(d.find_element("xpath", click_item("c"))).key_up(
            Keys.CONTROL).perform()
        a(d.find_element("id", "BtnOk")).perform()

    def spin_buttons(d, a):
        for _ in range(3):
            a(d.find_element("id", "number1_qn_spin_fastdown")).perform()
        a(d.find_element("id", "number0_qn_spin_up")).perform()
        a(d.find_element("id", "BtnOk")).perform()

    def cancel_click(d, a):
        a(d.find_element("id", "BtnCancel")).perform()

    return [
        ("mouse_list_click_ok", ["type=list", "list=Brest;Rennes;Nantes"], list_click, "Nantes\r\n"),
        ("mouse_list_double_click", ["type=list", "list=Brest;Rennes;Nantes"], list_double, "Rennes\r\n"),
        ("mouse_multi_ctrl_click", ["type=multi.list", "list=a;b;c"], multi_ctrl_click, "a\r\nc\r\n"),
        ("mouse_spin_buttons", ["type=range", "range.min=0", "range.max=100"], spin_buttons, "1\r\n70\r\n"),
        ("mouse_cancel", ["type=memo", "memo=x"], cancel_click, "Cancel\r\n"),
    ]


def utf8(answer):
    """in.data as text: the answer is written in the code page stand-in (UTF-8 with a mark)."""
    if answer is None:
        return None
    if answer.startswith(b"\xef\xbb\xbf"):
        answer = answer[3:]
    return answer.decode("utf-8")


class Window:
    """The window on a private Xvfb, driven with xdotool."""

    def __init__(self, program):
        self.program = program
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten",
                                      "tcp", "-noreset"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.display = ":" + self.xvfb.stdout.readline().decode().strip()

    def run(self, lines, keys):
        folder = tempfile.mkdtemp(prefix="quillon-window-")
        try:
            pagedriver.write_request(folder, lines)
            env = dict(os.environ, DISPLAY=self.display, LC_ALL="C.UTF-8")
            env.pop("QT_QPA_PLATFORM", None)
            env.pop("WAYLAND_DISPLAY", None)
            process = subprocess.Popen([self.program], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            window = self.wait_for_window(process)
            if window is None:
                process.kill()
                process.wait()
                return None, None
            self.xdo(["windowfocus", "--sync", window])
            time.sleep(0.15)
            for key in keys:
                if isinstance(key, tuple):
                    self.xdo(["type", "--delay", "40", key[1]])
                else:
                    self.xdo(["key", "--delay", "60", key])
                # A box that a key opens takes the keyboard once it is up.
                time.sleep(0.25 if key in ("Return", "Tab") else 0.06)
            try:
                code = process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                code = None
            return code, utf8(pagedriver.read_answer(folder))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def xdo(self, args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10).stdout.decode()

    def wait_for_window(self, process):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            ids = self.xdo(["search", "--all", "--onlyvisible", "--pid", str(process.pid), "--name", "^(Selector|Sélecteur)$"])
            if ids.strip():
                return ids.split()[0]
            if process.poll() is not None:
                return None
            time.sleep(0.1)
        return None

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait()


def page_keys(driver, keys):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    names = {"Return": Keys.ENTER, "Escape": Keys.ESCAPE, "Tab": Keys.TAB, "Down": Keys.ARROW_DOWN,
             "Up": Keys.ARROW_UP, "Page_Down": Keys.PAGE_DOWN, "Page_Up": Keys.PAGE_UP, "Home": Keys.HOME,
             "End": Keys.END, "space": " ", "BackSpace": Keys.BACKSPACE}
    modifiers = {"ctrl": Keys.CONTROL, "shift": Keys.SHIFT, "alt": Keys.ALT}
    messages = []
    for key in keys:
        chain = ActionChains(driver)
        if isinstance(key, tuple):
            chain.send_keys(key[1])
        else:
            *mods, last = key.split("+")
            for m in mods:
                chain.key_down(modifiers[m])
            chain.send_keys(names.get(last, last))
            for m in reversed(mods):
                chain.key_up(modifiers[m])
        chain.perform()
        settle(driver)
        boxes = driver.find_elements("id", "qn_box_text")
        if boxes:
            messages.append(boxes[0].text)
    return messages


def settle(driver, timeout=5):
    """Waits until the page has no request of the user's acts in flight."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if driver.execute_script("return document.documentElement.dataset.busy || '0'") == "0":
                return
        except Exception:  # the page may be gone with the dialog
            return
        time.sleep(0.01)


def open_page(driver, page):
    driver.get(page.address)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if driver.execute_script("return document.documentElement.dataset.ready") == "1":
            return
        time.sleep(0.01)
    raise AssertionError("the page did not get ready")


def main():
    build = sys.argv[1]
    args = sys.argv[2:]
    page_only = "--page-only" in args
    wanted = [a for a in args if not a.startswith("--")]
    program = os.path.join(build, "quillon")
    reason = pagedriver.missing()
    if reason:
        print(f"SKIP: {reason}")
        return 77
    failures = []
    driver = pagedriver.browser()
    window = None if page_only or not shutil.which("Xvfb") else Window(program)
    try:
        for name, lines, keys, expected, message in CASES:
            if wanted and name not in wanted:
                continue
            page = pagedriver.Page(program, lines)
            try:
                open_page(driver, page)
                messages = page_keys(driver, keys)
                code = page.wait(10)
                got = utf8(page.answer())
            finally:
                page.close()
            if (code, got) != (0, expected):
                failures.append(f"{name}: page answered {got!r} with exit code {code}, expected {expected!r}")
            if message and message not in messages:
                failures.append(f"{name}: the page showed {messages!r}, not {message!r}")
            if window:
                wcode, wgot = window.run(lines, keys)
                if (wcode, wgot) != (code, got):
                    failures.append(f"{name}: window answered {wgot!r} ({wcode}), page {got!r} ({code})")
            print(f"{'ok' if not failures or not failures[-1].startswith(name) else 'FAIL'} {name}", flush=True)
        from selenium.webdriver.common.action_chains import ActionChains
        for name, lines, act, expected in mouse_cases():
            if wanted and name not in wanted:
                continue
            page = pagedriver.Page(program, lines)
            try:
                open_page(driver, page)

                def click(element):
                    return _Settled(driver, ActionChains(driver).click(element))

                act(driver, click)
                settle(driver)
                code = page.wait(10)
                got = utf8(page.answer())
            finally:
                page.close()
            ok = (code, got) == (0, expected)
            if not ok:
                failures.append(f"{name}: page answered {got!r} with exit code {code}, expected {expected!r}")
            print(f"{'ok' if ok else 'FAIL'} {name}", flush=True)
    finally:
        driver.quit()
        if window:
            window.close()
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


class _Settled:
    """An action chain that waits for the page's requests after it is performed."""

    def __init__(self, driver, chain):
        self.driver = driver
        self.chain = chain

    def perform(self):
        self.chain.perform()
        settle(self.driver)


if __name__ == "__main__":
    sys.exit(main())
