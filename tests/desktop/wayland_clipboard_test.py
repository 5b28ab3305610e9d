"""The clipboard forgets a copied value on Wayland too: the real program on
nested weston, a value copied by keys, read back with wl-paste as another
program would.
  wayland_clipboard_test.py KELMORA"""
import os
import subprocess
import sys
import tempfile
import time

from desktop_session import verdict
from wayland_session import WaylandSession

FORGET_AFTER_S = 20
VALUE = "Geheim-4711"
failures = []


def check(what, got, expected):
    print("%s: %r" % (what, got))
    if got != expected:
        failures.append("%s: %r, expected %r" % (what, got, expected))


def start(session, program, path=None):
    env = dict(session.env)
    if path is not None:
        env["PATH"] = path
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    if not session.wait_for_window():
        process.kill()
        raise RuntimeError("the window never appeared")
    return process


def copy_value(session, from_tree=True):
    # From the tree, Tab into the grid's value cell; typing starts the edit.
    if from_tree:
        session.keys("Tab")
    session.type(VALUE)
    session.keys("Return", "ctrl+c")
    time.sleep(0.5)
    check("right after Ctrl+C", session.clipboard(), VALUE)


def main(program):
    session = WaylandSession()
    try:
        # With wl-copy there, as the package recommends it.
        kelmora = start(session, program)
        copy_value(session)
        time.sleep(FORGET_AFTER_S + 3)
        check("%d s after the copy" % (FORGET_AFTER_S + 3), session.clipboard(), "")
        # Closing through the menu takes a value back at once.
        copy_value(session, from_tree=False)
        session.keys("alt+d", "b")
        time.sleep(0.5)
        session.keys("Return")
        try:
            kelmora.wait(timeout=10)
        except subprocess.TimeoutExpired:
            failures.append("the program did not end through its menu")
            kelmora.kill()
        check("after closing through the menu", session.clipboard(), "")
        stderr = kelmora.stderr.read().decode("utf-8", "replace")

        # Without wl-copy: gone after the clearing time and one more key.
        empty = tempfile.mkdtemp()
        kelmora = start(session, program, path=empty)
        copy_value(session)
        time.sleep(FORGET_AFTER_S + 3)
        session.keys("Down")
        time.sleep(0.5)
        check("without wl-copy, after the clearing time and a key", session.clipboard(), "")
        kelmora.kill()
        kelmora.wait()
        os.rmdir(empty)
        if stderr.strip():
            print("the program said:\n" + stderr)
    finally:
        session.close()
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
