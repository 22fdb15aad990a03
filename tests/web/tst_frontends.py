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
     [("type", "ave"), "ctrl+space", "Return"], "Brest\r\nVannes\r\nSaint-Avé\r\n", None),
    ("filter_takes_a_space", ["type=list", "list=Saint-Malo;Saint Malo;Malo"],
     [("type", "t m"), "Return"], "Saint Malo\r\n", None),
    ("filter_ctrl_a_selects_shown", ["type=multi.list", "list=Brest;Rennes;Nantes;Redon", "list.selected=Nantes"],
     [("type", "re"), "ctrl+a", "Return"], "Brest\r\nRennes\r\nNantes\r\nRedon\r\n", None),
    ("filter_without_match_answers_nothing", ["type=list", "list=Brest;Rennes"],
     [("type", "zz"), "Return", "BackSpace", "BackSpace", "Down", "Return"], "Rennes\r\n", None),
    ("multi_ctrl_moves", ["type=multi.list", "list=a;b;c;d"],
     ["ctrl+Down", "ctrl+Down", "ctrl+space", "Return"], "a\r\nc\r\n", None),
    ("multi_shift_extends", ["type=multi.list", "list=a;b;c;d;e"],
     ["Down", "shift+Down", "shift+Down", "Return"], "b\r\nc\r\nd\r\n", None),
    # A Shift range replaces the last selection made by a key (the starting one, Ctrl+A's),
    # not one that a later key settled; a key that does not move changes nothing.
    ("multi_shift_replaces_last", ["type=multi.list", "list=a;b;c;d;e;f"],
     ["ctrl+Down", "ctrl+Down", "shift+Down", "Return"], "c\r\nd\r\n", None),
    ("multi_shift_after_select_all", ["type=multi.list", "list=a;b;c;d;e;f"],
     ["ctrl+a", "End", "shift+Up", "Return"], "e\r\nf\r\n", None),
    ("multi_toggle_settles", ["type=multi.list", "list=a;b;c;d;e;f"],
     ["ctrl+a", "ctrl+Down", "ctrl+space", "shift+Down", "Return"], "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", None),
    ("multi_no_move_no_change", ["type=multi.list", "list=a;b;c"],
     ["ctrl+a", "ctrl+Up", "shift+Home", "Up", "Return"], "a\r\nb\r\nc\r\n", None),
    ("multi_shift_after_filter", ["type=multi.list", "list=a;b;c;d;e;f", "list.selected=a;f"],
     [("type", "b"), "Escape", "shift+Down", "Return"], "b\r\nc\r\n", None),
    ("multi_filter_edited", ["type=multi.list", "list=Brest;Rennes;Nantes;Redon;Lorient"],
     [("type", "re"), "ctrl+space", "Down", "ctrl+space", "BackSpace", "BackSpace", "Down", "space", "Return"],
     "Nantes\r\n", None),
    ("multi_filter_closed_then_space", ["type=multi.list", "list=Brest;Rennes;Nantes;Redon;Lorient"],
     [("type", "o"), "Down", "Escape", "space", "Return"], "Brest\r\nLorient\r\n", None),
    ("list_no_match_keeps_hidden_item", ["type=list", "list=Brest;Rennes;Redon", "list.selected=Redon"],
     [("type", "zz"), "Escape", "Return"], "Redon\r\n", None),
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
    ("caret_after_first_date", ["type=date", "date=05/03/2012"],
     ["BackSpace", ("type", "3"), "Return"], "5/3/2013\r\n", None),
    ("caret_before_first_number", ["type=range", "range.min=0", "range.max=200", "range.value.min=1"],
     [("type", "5"), "Return"], "51\r\n200\r\n", None),
    ("tab_selects_the_field", ["type=range", "range.min=0", "range.max=200", "range.value.max=150"],
     ["Tab", ("type", "1"), "Return"], "0\r\n1\r\n", None),
    ("tab_order_list_wraps", ["type=list", "list=a;b;c"], ["Down", "Tab", "Tab", "Tab", "Down", "Return"],
     "c\r\n", None),
    ("period_one_missing", ["type=period", "period.from=01/01/2024", "period.to=NA", "lang=us"],
     ["Return"], "NA\r\nNA\r\n", None),
    ("range_lower_clamped_upper_stepped", ["type=range", "range.min=0", "range.max=200"],
     ["ctrl+a", ("type", "-5"), "Tab", "Up", "Down", "Down", "Page_Down", "Return"],
     "0\r\n188\r\n", None),
    ("range_upper_refused", ["type=range", "range.min=0", "range.max=200"],
     ["Tab", "ctrl+a", ("type", "300"), "Return", "Return", ("type", "150"), "Return"],
     "0\r\n150\r\n", "Valeur hors limites."),
    ("range_real_english", ["type=range", "range.type=1", "range.min=0.5", "range.max=2.5", "lang=us"],
     ["ctrl+a", ("type", "1.25"), "Return"], "1.25\r\n2.5\r\n", None),
    ("range_real_exponent_and_comma", ["type=range", "range.type=1", "range.min=0", "range.max=200"],
     ["ctrl+a", ("type", "1e2"), "Tab", ("type", "150,25"), "Return"], "100\r\n150.25\r\n", None),
    ("range_whole_within_fractional_bounds", ["type=range", "range.min=-5.5", "range.max=5.5"],
     ["Page_Down", "Tab", "Page_Up", "Return"], "-5\r\n5\r\n", None),
    ("range_step_from_no_number", ["type=range", "range.min=0", "range.max=200"],
     ["ctrl+a", ("type", "abc"), "Up", "Return"], "1\r\n200\r\n", None),
    ("range_emptied_is_zero", ["type=range", "range.min=0", "range.max=200"],
     ["ctrl+a", ("type", " 12 "), "Tab", "ctrl+a", "BackSpace", "Return"], "0\r\n12\r\n", None),
    ("range_start_values", ["type=range", "range.min=0", "range.max=200", "range.value.min=10",
                            "range.value.max=500"],
     ["Return"], "10\r\n200\r\n", None),
    ("memo_new_line", ["type=memo", "memo=Hello"],
     ["Tab", "Tab", "ctrl+End", "Return", ("type", "World"), "Tab", "Return"],
     "Hello\r\nWorld\r\n", None),
    ("memo_untouched", ["type=memo", "memo=Campagne; de printemps  "], ["Return"],
     "Campagne; de printemps  \r\n", None),
    ("memo_escape", ["type=memo", "memo=Draft"], ["Escape"], "Cancel\r\n", None),
    ("english_list", ["type=list", "lang=us", "list=Temperature;Salinity;pH"],
     [("type", "sal"), "Return"], "Salinity\r\n", None),
    ("english_multi", ["type=multi.list", "lang=us", "list=Temperature;Salinity;pH"],
     ["ctrl+Down", "ctrl+Down", "ctrl+space", "Return"], "Temperature\r\npH\r\n", None),
    ("english_memo", ["type=memo", "lang=us", "memo=Swell"],
     ["Tab", "Tab", "ctrl+End", ("type", " 1.5 m"), "Tab", "Return"], "Swell 1.5 m\r\n", None),
    ("english_date_refused", ["type=date", "lang=us", "date=NA"],
     [("type", "2024-02-30"), "Return", "Return", "ctrl+a", ("type", "2024-02-29"), "Return"],
     "29/2/2024\r\n", "Invalid Date."),
    ("alt_ok_french", ["type=date", "date=01/02/2003"], ["alt+o"], "1/2/2003\r\n", None),
    # No selector: an unknown type, an empty request, a list without items.
    ("unknown_type", ["type=bogus", "title=x"], ["Return"], "", None),
    ("empty_request", [], ["Tab", "Return"], "Cancel\r\n", None),
    ("list_without_items", ["type=list"], ["Return"], "\r\n", None),
    ("alt_cancel_french", ["type=date", "date=NA"], ["alt+a"], "Cancel\r\n", None),
    ("alt_cancel_english", ["type=date", "date=NA", "lang=us"], ["alt+c"], "Cancel\r\n", None),
    ("return_on_cancel", ["type=list", "list=a;b"], ["Tab", "Tab", "Return"], "Cancel\r\n", None),
]

# A page up or down moves as many rows as the window's list shows.
LONG = "list=" + ";".join(f"item{i}" for i in range(60))
CASES += [
    ("list_page_keys", ["type=list", LONG], ["Page_Down", "Page_Down", "Page_Up", "Down", "Return"],
     "item27\r\n", None),
    ("list_page_down_high_title", ["type=list", LONG, "title.height=80", "title.width=300"],
     ["Page_Down", "Return"], "item30\r\n", None),
    ("list_page_down_long_title", ["type=list", LONG, "title=" + "Choisissez les stations de la campagne " * 4],
     ["Page_Down", "Return"], "item33\r\n", None),
    ("list_page_down_in_filter", ["type=list", LONG], [("type", "item"), "Page_Down", "Return"],
     "item32\r\n", None),
    ("multi_shift_page_down", ["type=multi.list", LONG, "list.selected=item5"],
     ["Page_Up", "ctrl+Down", "shift+Page_Down", "Return"],
     "".join(f"item{i}\r\n" for i in range(1, 35)), None),
]


# Cases the mouse answers: request, clicks, answer. A click is (kind, target, modifier):
# kind "click" or "double"; target "ok", "cancel", ("row", n) or, in the page alone (the
# window's field buttons have no fixed place), ("spin", field, part).
MOUSE_CASES = [
    ("mouse_list_click_ok", ["type=list", "list=Brest;Rennes;Nantes"],
     [("click", ("row", 2), None), ("click", "ok", None)], "Nantes\r\n"),
    ("mouse_list_double_click", ["type=list", "list=Brest;Rennes;Nantes"],
     [("double", ("row", 1), None)], "Rennes\r\n"),
    ("mouse_multi_ctrl_click", ["type=multi.list", "list=a;b;c;d"],
     [("click", ("row", 2), "ctrl"), ("click", ("row", 3), "ctrl"), ("click", ("row", 0), "ctrl"),
      ("click", "ok", None)], "c\r\nd\r\n"),
    ("mouse_multi_shift_click", ["type=multi.list", "list=a;b;c;d;e"],
     [("click", ("row", 1), None), ("click", ("row", 3), "shift"), ("click", "ok", None)], "b\r\nc\r\nd\r\n"),
    ("mouse_multi_click_selects_alone", ["type=multi.list", "list=a;b;c", "list.selected=a;c"],
     [("click", ("row", 1), None), ("click", "ok", None)], "b\r\n"),
    ("mouse_single_ctrl_click_keeps", ["type=list", "list=a;b;c"],
     [("click", ("row", 0), "ctrl"), ("click", "ok", None)], "a\r\n"),
    ("mouse_cancel", ["type=memo", "memo=x"], [("click", "cancel", None)], "Cancel\r\n"),
    ("mouse_ok_commits_field", ["type=date", "date=NA"], [("type", "2024-05-06"), ("click", "ok", None)],
     "6/5/2024\r\n"),
    ("mouse_spin_buttons", ["type=range", "range.min=0", "range.max=100"],
     [("click", ("spin", 1, "qn_spin_fastdown"), None)] * 3 + [("click", ("spin", 0, "qn_spin_up"), None),
                                                              ("click", "ok", None)], "1\r\n70\r\n"),
]


def page_mouse(driver, actions):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    for action in actions:
        if action[0] == "type":
            ActionChains(driver).send_keys(action[1]).perform()
            settle(driver)
            continue
        kind, target, modifier = action
        if target == "ok":
            element = driver.find_element("id", "BtnOk")
        elif target == "cancel":
            element = driver.find_element("id", "BtnCancel")
        elif target[0] == "row":
            element = driver.find_element("xpath", f"//div[contains(@class,'item')][{target[1] + 1}]")
        else:
            element = driver.find_element("id", f"number{target[1]}_{target[2]}")
        chain = ActionChains(driver)
        key = {"ctrl": Keys.CONTROL, "shift": Keys.SHIFT}.get(modifier)
        if key:
            chain.key_down(key)
        chain.double_click(element) if kind == "double" else chain.click(element)
        if key:
            chain.key_up(key)
        chain.perform()
        settle(driver)


def utf8(answer):
    """in.data as text: the answer is written in the fallback code page (UTF-8 with a mark)."""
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

    def run_mouse(self, lines, actions):
        """The same clicks in the window: its buttons sit at the bottom right of the client
        area, the list's rows under the title panel, 13 pixels each."""
        if any(a[0] != "type" and a[1][0] == "spin" for a in actions):
            return "page only", None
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
            time.sleep(0.3)
            geometry = dict(line.split("=") for line in self.xdo(["getwindowgeometry", "--shell", window]).split())
            width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
            for action in actions:
                if action[0] == "type":
                    self.xdo(["type", "--delay", "40", action[1]])
                    continue
                kind, target, modifier = action
                if target == "ok":
                    x, y = width - 97, height - 14
                elif target == "cancel":
                    x, y = width - 33, height - 14
                else:
                    x, y = 20, 41 + 3 + 2 + 6 + 13 * target[1]
                self.xdo(["mousemove", "--window", window, str(x), str(y)])
                if modifier:
                    self.xdo(["keydown", modifier])
                self.xdo(["click", "--repeat", "2" if kind == "double" else "1", "--delay", "80", "1"])
                if modifier:
                    self.xdo(["keyup", modifier])
                time.sleep(0.2)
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
                try:
                    code = page.wait(10)
                except subprocess.TimeoutExpired:
                    code = None  # still open: Page.wait has ended it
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
        for name, lines, actions, expected in MOUSE_CASES:
            if wanted and name not in wanted:
                continue
            page = pagedriver.Page(program, lines)
            try:
                open_page(driver, page)
                page_mouse(driver, actions)
                try:
                    code = page.wait(10)
                except subprocess.TimeoutExpired:
                    code = None
                got = utf8(page.answer())
            finally:
                page.close()
            before = len(failures)
            if (code, got) != (0, expected):
                failures.append(f"{name}: page answered {got!r} with exit code {code}, expected {expected!r}")
            if window:
                wcode, wgot = window.run_mouse(lines, actions)
                if wcode != "page only" and (wcode, wgot) != (code, got):
                    failures.append(f"{name}: window answered {wgot!r} ({wcode}), page {got!r} ({code})")
            print(f"{'ok' if len(failures) == before else 'FAIL'} {name}", flush=True)
    finally:
        driver.quit()
        if window:
            window.close()
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
