#!/usr/bin/env python3
"""Reads the program's window as a screen reader does, through the accessibility bus.

  a11ywalk.py PID [--details] [--set-text NAME TEXT] [--press NAME] ...

Waits for the application with process id PID to show a window, then prints one line per
control that is shown: the window itself, and every object that can take the focus or has
an action. Each line holds role, name, value and description, separated by tabs:
  value  the number of a value object; the text of a text object; for a list its current
         item and "; N selected", with N from the list's table of rows.
With --details, the walk goes on with what a screen reader asks of the controls, one line
each, the kind first:
  runs   NAME, the attribute runs of its text ("whole" when every offset's run is the whole
         text), and the word at the end of the text with its offsets (the query that once
         never returned)
  bounds NAME, the minimum, maximum and step of a value object
  focused item  NAME of the list's focused item, and its description
After the walk, the actions run in the order given: --set-text replaces the text of the text
object with that name, --press runs the first action of the object with that name. Ends
with 0, or with 1 and a message on standard error.
"""

import sys
import time

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)

WAIT_SECONDS = 15


def fail(message):
    print("a11ywalk: " + message, file=sys.stderr)
    sys.exit(1)


def states(obj):
    return obj.get_state_set()


def showing(obj):
    return states(obj).contains(Atspi.StateType.SHOWING)


def find_window(pid):
    """The first shown top-level window of the application with this process id."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is not None and showing(window):
                return window
    return None


def list_value(obj):
    current = ""
    for index in range(obj.get_child_count()):
        item = obj.get_child_at_index(index)
        if item is not None and states(item).contains(Atspi.StateType.FOCUSED):
            current = item.get_name()
            break
    table = obj.get_table_iface()
    if table is not None:
        current += "; %d selected" % table.get_n_selected_rows()
    return current


def value_of(obj):
    if obj.get_role() == Atspi.Role.LIST:
        return list_value(obj)
    value = obj.get_value_iface()
    if value is not None:
        return "%g" % value.get_current_value()
    text = obj.get_text_iface()
    if text is not None:
        return text.get_text(0, -1)
    return ""


def is_control(obj):
    s = states(obj)
    return s.contains(Atspi.StateType.FOCUSABLE) or (obj.get_action_iface() is not None
                                                      and obj.get_n_actions() > 0)


def controls(obj):
    """The shown controls below obj, in the tree's order; a list's items are its value."""
    for index in range(obj.get_child_count()):
        child = obj.get_child_at_index(index)
        if child is None or not showing(child):
            continue
        if is_control(child):
            yield child
        if child.get_role() != Atspi.Role.LIST:
            yield from controls(child)


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", "\\n")


def line(obj):
    return "\t".join(clean(t) for t in (obj.get_role_name(), obj.get_name(), value_of(obj),
                                        obj.get_description()))


def details(obj):
    """What a screen reader asks of a control beyond its walk line, as lines."""
    name = clean(obj.get_name())
    text = obj.get_text_iface()
    if text is not None and obj.get_role() != Atspi.Role.LIST:
        count = text.get_character_count()
        runs = set()
        for offset in range(count):
            _, start, end = text.get_attribute_run(offset, False)
            runs.add((start, end))
        runs = "whole" if runs <= {(0, count)} else " ".join("%d-%d" % r for r in sorted(runs))
        word = text.get_text_at_offset(count, Atspi.TextBoundaryType.WORD_START)
        yield "runs\t%s\t%s\t%s %d-%d" % (name, runs, clean(word.content), word.start_offset,
                                           word.end_offset)
    value = obj.get_value_iface()
    if value is not None:
        yield "bounds\t%s\t%g\t%g\t%g" % (name, value.get_minimum_value(),
                                          value.get_maximum_value(),
                                          value.get_minimum_increment())
    if obj.get_role() == Atspi.Role.LIST:
        for index in range(obj.get_child_count()):
            item = obj.get_child_at_index(index)
            if item is not None and states(item).contains(Atspi.StateType.FOCUSED):
                yield "focused item\t%s\t%s" % (clean(item.get_name()), clean(item.get_description()))


def main(argv):
    if len(argv) < 2:
        fail("usage: a11ywalk.py PID [--set-text NAME TEXT] [--press NAME] ...")
    pid = int(argv[1])
    actions = []
    rest = argv[2:]
    show_details = False
    while rest:
        if rest[0] == "--details":
            show_details = True
            rest = rest[1:]
        elif rest[0] == "--set-text" and len(rest) >= 3:
            actions.append(("set-text", rest[1], rest[2]))
            rest = rest[3:]
        elif rest[0] == "--press" and len(rest) >= 2:
            actions.append(("press", rest[1], None))
            rest = rest[2:]
        else:
            fail("unknown argument " + rest[0])

    Atspi.set_timeout(2000, 10000)
    deadline = time.monotonic() + WAIT_SECONDS
    window = find_window(pid)
    while window is None and time.monotonic() < deadline:
        time.sleep(0.1)
        window = find_window(pid)
    if window is None:
        fail("no shown window of process %d on the accessibility bus" % pid)

    found = list(controls(window))
    print(line(window))
    for obj in found:
        print(line(obj))
    if show_details:
        for obj in found:
            for detail in details(obj):
                print(detail)
    sys.stdout.flush()

    for kind, name, text in actions:
        target = next((o for o in found if o.get_name() == name and
                       (kind == "press" or o.get_editable_text_iface() is not None)), None)
        if target is None:
            fail("no control named %r to %s" % (name, kind))
        if kind == "set-text":
            if not target.get_editable_text_iface().set_text_contents(text):
                fail("the text of %r was not set" % name)
        elif not target.get_action_iface().do_action(0):
            fail("%r did not act" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
