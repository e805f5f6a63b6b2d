"""What the screen-reader tests share: failures collected as they are seen, and
waits for a condition that fail with what was awaited."""
import time

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def wait_for(what, condition, deadline_s):
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.05)  # a poll interval, not a wait for time to pass
    fail("timed out waiting for " + what)
    return None
