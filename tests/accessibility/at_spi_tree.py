#!/usr/bin/python3
"""The running program as a screen reader sees it, through the AT-SPI tree.

Usage (inside dbus-run-session, on an X display):
    at_spi_tree.py VORNIC PRELOAD

PRELOAD is the tests' stand-in library: it plugs a stand-in evdev controller into
the program and moves its stick to and fro (VORNIC_STANDIN_SCRIPT). The test
dumps the tree, checks every control's role, name, value and actions, starts
the joystick test through its button's action and waits until the stick's
movements show in the tree. Each wait has a deadline and fails by its name.
"""
import os
import subprocess
import sys
import time

import waiting  # beside this file

try:
    import pyatspi
except ImportError:
    sys.exit("python3-pyatspi is not installed (scripts/deps.sh test installs it)")

DEADLINE_S = 15

# role, name, actions it must offer, numeric value (None: none expected).
CONTROLS = [
    ("check box", "Activate Mouse", {"Toggle"}, None),
    ("label", "Steps: 4", set(), None),
    ("scroll bar", "Steps", {"Increase", "Decrease"}, 4),
    ("check box", "Activate Keyboard", {"Toggle"}, None),
    ("combo box", "Controller", {"ShowMenu"}, None),
    ("list item", "Stand-in Pad, controller 0", set(), None),
    ("link", "Questions, ideas or trouble with Vornic? Click here for the guide: how to use Vornic "
             "and how to report a problem.", {"Press", "SetFocus"}, None),
    ("panel", "Joystick test:", set(), None),
    ("push button", "Save the thresholds", {"Press"}, None),
    ("push button", "Load the thresholds", {"Press"}, None),
    ("push button", "Help on the joystick test", {"Press"}, None),
    ("text", "Left:", set(), None),
    ("text", "Right:", set(), None),
    ("text", "Up:", set(), None),
    ("text", "Down:", set(), None),
    ("check box", "Assign to keyboard", {"Toggle"}, None),
    ("check box", "Activate Joystick Test", {"Toggle"}, None),
    ("label", "Left/Right", set(), None),  # the heading, and the value while empty
    ("label", "Up/Down", set(), None),
    ("label", "Button", set(), None),
    ("panel", "Assign joy buttons to mouse buttons:", set(), None),
    ("push button", "Save the button codes", {"Press"}, None),
    ("push button", "Load the button codes", {"Press"}, None),
    ("push button", "Help on the button codes", {"Press"}, None),
    ("push button", "Left mouse button code: 1", {"Press", "SetFocus"}, None),
    ("push button", "Middle mouse button code: 2", {"Press", "SetFocus"}, None),
    ("push button", "Right mouse button code: 4", {"Press", "SetFocus"}, None),
    ("push button", "Increase steps code: 128", {"Press", "SetFocus"}, None),
    ("push button", "Decrease steps code: 64", {"Press", "SetFocus"}, None),
    ("check box", "Mouse warp", {"Toggle"}, None),
    ("push button", "Minimize", {"Press"}, None),
    ("push button", "Exit", {"Press"}, None),
    ("panel", "Keys Available:", set(), None),
    ("list", "Keys Available", set(), None),
    ("text", "Joy Code:", set(), None),
    ("push button", "Add", {"Press"}, None),
    ("push button", "Remove", {"Press"}, None),
    ("push button", "Save the key list to a file", {"Press"}, None),
    ("push button", "Load the key list from a file", {"Press"}, None),
    ("check box", "One click", {"Toggle"}, None),
    ("label", "Timer delay: 1", set(), None),
    ("scroll bar", "Timer delay", {"Increase", "Decrease"}, 1),
    ("label", "Time to wait: 1000", set(), None),
    ("scroll bar", "Time to wait", {"Increase", "Decrease"}, 1000),
    ("check box", "Activate Vornic!", {"Toggle"}, None),
]

# The preferences, opened by their shortcut: every control named, with its value.
PREFERENCES = [
    ("page tab", "Start-up", set(), None),
    ("page tab", "Step aside", set(), None),
    ("page tab", "Codes", set(), None),
    ("page tab", "Pointer", set(), None),
    ("check box", "Start as I left it", {"Toggle"}, None),
    ("check box", "Start at log-in", {"Toggle"}, None),
    ("check box", "Show an icon in the tray", {"Toggle"}, None),
    ("check box", "Step aside on a chord", {"Toggle"}, None),
    ("text", "Chord button code", set(), None),
    ("spin button", "Hold time", set(), 1500),
    ("check box", "Fill in button codes from the controller", {"Toggle"}, None),
    ("push button", "Close", {"Press"}, None),
]

fail = waiting.fail
failures = waiting.failures


def wait_for(what, condition):
    return waiting.wait_for(what, condition, DEADLINE_S)


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def dump(app):
    rows = []
    for node in walk(app):
        rows.append((node.getRoleName(), node.name, set(actions_of(node)), value_of(node), node))
    for role, name, actions, value, _ in rows:
        print(f"  {role:12} {name!r} actions={sorted(actions)} value={value}")
    return rows


def check(rows, controls):
    for role, name, actions, value in controls:
        found = [r for r in rows if r[0] == role and r[1] == name]
        if not found:
            fail(f"no {role} named {name!r}")
            continue
        for _, _, offered, shown, _ in found:
            if not actions <= offered:
                fail(f"{role} {name!r} offers {sorted(offered)}, not {sorted(actions)}")
            if value is not None and shown != value:
                fail(f"{role} {name!r} has the value {shown}, not {value}")


def action_named(node, name):
    names = actions_of(node)
    if name not in names:
        fail(f"{node.getRoleName()} {node.name!r} offers no {name} action: {names}")
        return False
    return node.queryAction().doAction(names.index(name))


def main():
    vornic, preload = sys.argv[1], sys.argv[2]
    moves = "wait 1000; shortcut Ctrl+,; " + "axis 0 -32768; wait 400; axis 0 32767; wait 400; " * 100
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               LD_PRELOAD=preload, VORNIC_STANDIN_SCRIPT=moves)
    program = subprocess.Popen([vornic], env=env)
    try:
        def find_app():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == program.pid:
                    return app
            return None

        app = wait_for("the program in the accessibility tree", find_app)
        if app is None:
            return
        window = wait_for("the window \"Vornic v4.0\"",
                          lambda: next((n for n in app if n is not None and n.name == "Vornic v4.0"), None))
        if window is None:
            return
        # The controller's name shows once the joystick service has it.
        wait_for("the controller's entry", lambda: any(
            n.getRoleName() == "list item" and n.name == "Stand-in Pad, controller 0" for n in walk(window)))
        print("The tree:")
        rows = dump(window)

        check(rows, CONTROLS)

        preferences = wait_for("the preferences dialog, opened by Ctrl+,",
                               lambda: next((n for n in app if n is not None and n.name == "Vornic preferences"),
                                            None))
        if preferences is not None:
            print("The preferences:")
            check(dump(preferences), PREFERENCES)
        # Whatever can be activated says what it is, not only a number.
        for role, name, offered, _, _ in rows:
            if offered & {"Press", "Toggle"} and role != "list item":
                if not name or name.strip().lstrip("-").isdigit():
                    fail(f"{role} offering {sorted(offered)} is named {name!r}")

        test_button = next(r[4] for r in rows if r[1] == "Activate Joystick Test")
        action_named(test_button, "Toggle")
        wait_for("the test button's new name", lambda: test_button.name == "Deactivate Joystick Test")

        def value_label(prefix):
            return next((n for n in walk(window) if n.getRoleName() == "label" and n.name.startswith(prefix)),
                        None)

        x_label = wait_for("a Left/Right value in the tree", lambda: value_label("Left/Right: "))
        if x_label is not None:
            seen = set()

            def both_ends():
                seen.add(x_label.name)
                return {"Left/Right: 0", "Left/Right: 65535"} <= seen

            wait_for("Left/Right to show both ends of the stick's travel", both_ends)
            print("Left/Right as heard:", sorted(seen))
        wait_for("Up/Down at rest", lambda: value_label("Up/Down: 32767"))
        wait_for("the button code", lambda: value_label("Button: 0"))
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            fail("the program did not end on SIGTERM")


main()
if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("every control reads as designed; the joystick test's values change in the tree")
