#!/usr/bin/python3
"""What a blind user hears: the real program read by Orca, from its speech log.

Usage (inside dbus-run-session, on an X display):
    orca_speech.py VORNIC PRELOAD

PRELOAD is the tests' stand-in library: it plugs a virtual controller into the
program and swings its stick from one end to the other every 1.5 seconds. Orca
runs on the same session bus with a debug log, whose "SPEECH OUTPUT" lines are
what it speaks. The test moves through the window with the keyboard (xdotool)
and checks what is spoken: the controller list's choice, the test button's
state as it switches, a stick movement while the focus is elsewhere, and each
code button's name with no key name after it. Each wait has a deadline and
fails by its name.

The Orca run here is a copy of /usr/bin/orca that writes its log line by line
and neither looks for nor stops other Orcas of this user: others may be running
on the same machine, and --replace would end them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import waiting  # beside this file

try:
    import pyatspi
except ImportError:
    sys.exit("python3-pyatspi is not installed (scripts/deps.sh test installs it)")

DEADLINE_S = 20
ORCA = "/usr/bin/orca"

fail = waiting.fail
failures = waiting.failures


def wait_for(what, condition, deadline_s=DEADLINE_S):
    return waiting.wait_for(what, condition, deadline_s)


def orca_copy(folder):
    """Orca's launcher, changed only where it would disturb other Orcas."""
    with open(ORCA, encoding="utf-8") as f:
        text = f.read()
    changes = [
        ("open(args.debug_file, 'w')", "open(args.debug_file, 'w', buffering=1)"),
        ("setProcessName('orca')", "setProcessName('orca-vornic-test')"),
        ("    if otherOrcas():\n", "    if False:\n"),
    ]
    for old, new in changes:
        if old not in text:
            sys.exit(f"{ORCA} has changed: cannot find {old!r}")
        text = text.replace(old, new)
    path = os.path.join(folder, "orca")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


class SpeechLog:
    """The lines Orca has spoken so far, from its debug log."""

    LINE = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(\{|$)")

    def __init__(self, path):
        self.path = path
        self.mark = 0

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return [m.group(1) for m in map(self.LINE.search, f) if m]
        except FileNotFoundError:
            return []

    def since_mark(self):
        return self.lines()[self.mark:]

    def set_mark(self):
        self.mark = len(self.lines())

    def wait_for(self, what, predicate, deadline_s=DEADLINE_S):
        """Waits for a line spoken since the mark for which predicate holds."""
        found = wait_for(what, lambda: next((l for l in self.since_mark() if predicate(l)), None), deadline_s)
        if found is None:
            print("  spoken since the mark:", self.since_mark())
        return found


def key(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def main():
    vornic, preload = sys.argv[1], sys.argv[2]
    if not shutil.which("xdotool"):
        sys.exit("xdotool is not installed (scripts/deps.sh test installs it)")
    if not os.path.exists(ORCA):
        sys.exit("orca is not installed (scripts/deps.sh test installs it)")
    home = tempfile.mkdtemp(prefix="vornic-orca-")
    log_path = os.path.join(home, "orca-debug.log")
    speech = SpeechLog(log_path)
    # The stick swings end to end; the first swing comes once Orca listens.
    moves = "wait 3000; " + "axis 0 -32768; wait 1500; axis 0 32767; wait 1500; " * 200
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               LD_PRELOAD=preload, VORNIC_STANDIN_SCRIPT=moves)
    program = subprocess.Popen([vornic], env=env)
    orca_env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                    XDG_DATA_HOME=os.path.join(home, "data"), GTK_A11Y="none")
    # No speech server and no braille display: what would be spoken is logged
    # all the same, and Orca does not wait on a server that is not there.
    orca = subprocess.Popen([sys.executable, orca_copy(home), "--disable", "speech", "--disable", "braille",
                             "--debug-file", log_path],
                            env=orca_env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    try:
        def find_app():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == program.pid:
                    return app
            return None

        if wait_for("the program in the accessibility tree", find_app) is None:
            return
        if wait_for("Orca to start", lambda: os.path.exists(log_path) and
                    "About to launch Orca" in open(log_path, errors="replace").read()) is None:
            return
        window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(program.pid), "--name", "Vornic v4.0"],
                                capture_output=True, text=True, timeout=DEADLINE_S).stdout.split()
        if not window:
            fail("no X window of the program titled \"Vornic v4.0\"")
            return
        speech.set_mark()
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=True, timeout=DEADLINE_S)
        # The window opens with the focus on "Activate Mouse"; the list is two tabs on.
        speech.wait_for("the focus in the window to be spoken", lambda l: "Activate Mouse" in l)

        speech.set_mark()
        key("Tab", "Tab")
        speech.wait_for("the controller list to be spoken", lambda l: "Controller combo box" in l)
        heard = speech.wait_for("the list's choice to be spoken", lambda l: "Stand-in Pad, controller 0" in l)
        print("The list:", speech.since_mark())

        speech.set_mark()
        key("Tab", "Tab", "Tab")  # the guide, the step spin, the test's button
        heard = speech.wait_for("the test's button to be spoken", lambda l: "Activate Joystick Test" in l)
        if heard is not None and not re.search(r"check box not checked", heard):
            fail(f"the test's button is spoken as {heard!r}, not as a switch that is off")
        print("The test's button:", heard)

        speech.set_mark()
        key("space")
        heard = speech.wait_for("the test's button to say it is on", lambda l: l.strip(". ") == "checked")
        print("On Space:", heard)

        # The focus stays on the button; the readouts change beside it.
        speech.set_mark()
        heard = speech.wait_for("a stick movement to be spoken",
                                lambda l: re.search(r"Left/Right: (0|65535)\b", l) is not None, deadline_s=5)
        print("The stick:", heard)

        speech.set_mark()
        key("Tab", "Tab", "Tab", "Tab", "Tab")  # four text boxes, then the middle button's code
        heard = speech.wait_for("the middle button's code to be spoken",
                                lambda l: "Middle mouse button code: 2" in l)
        print("A code:", heard)
        key("Tab")
        speech.wait_for("the right button's code to be spoken", lambda l: "Right mouse button code: 4" in l)
        for line in speech.since_mark():
            if re.search(r"\breturn\b", line, re.IGNORECASE):
                fail(f"a key name is read after a button: {line!r}")
        # Back to the box before it: each text box is read by its own caption.
        speech.set_mark()
        key("shift+Tab", "shift+Tab")
        heard = speech.wait_for("the Down box to be spoken", lambda l: "Down" in l)
        print("A text box:", heard)
        if heard is not None and re.search(r"Down:? .*Down", heard):
            fail(f"the Down box is read with its name twice: {heard!r}")
    finally:
        for process, what in ((orca, "Orca"), (program, "the program")):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                if process is program:
                    fail("the program did not end on SIGTERM")
        print("Everything Orca said:")
        for line in speech.lines():
            print("  " + line)
        shutil.rmtree(home, ignore_errors=True)


main()
if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("Orca speaks the list's choice, the test's state and readouts, and no key names after the codes")
