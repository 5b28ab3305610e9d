"""A throw-away X11 desktop for tests: an Xvfb of its own with the openbox
window manager (focus and activation as on a real desktop), on a session
bus of its own, and optionally the screen reader orca attached with its
debug log, which holds everything it would speak."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


def start_xvfb(*extra_args):
    """An Xvfb on a free display number; the process and its display name."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", *extra_args], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def verdict(failures):
    """Prints the failures, or that the test passed; the exit code."""
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("passed")
    return 0


class DesktopSession:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kelmora-desktop-")
        os.chmod(self.dir, 0o700)
        self.processes = []
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.dir, HOME=os.path.join(self.dir, "home"),
                        LC_ALL="C.UTF-8", LANG="C.UTF-8", QT_QPA_PLATFORM="xcb",
                        NO_AT_BRIDGE="0")
        for name in ("WAYLAND_DISPLAY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            self.env.pop(name, None)
        os.mkdir(self.env["HOME"])
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        # No key repeats while a key is held until orca has spoken.
        xvfb, self.env["DISPLAY"] = start_xvfb("-ardelay", "60000")
        self.processes.append(xvfb)
        self.processes.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        # Windows mapped before the window manager runs get no frame and
        # no focus from it.
        if not self.wait_until(lambda: subprocess.run(
                ["xdotool", "search", "--classname", "openbox"], env=self.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, 20):
            raise RuntimeError("openbox did not start")
        self.orca_log = None

    def start_orca(self):
        """orca with a log of what it says and preferences of its own; no
        speech synthesiser is needed, the log holds each 'SPEECH OUTPUT'."""
        self.orca_log = os.path.join(self.dir, "orca.log")
        prefs = os.path.join(self.dir, "orca-prefs")
        starter = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_line_by_line.py")
        self.processes.append(subprocess.Popen(
            ["/usr/bin/python3", starter, self.orca_log, "-u", prefs], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # Waited for as long as a busy machine needs; an idle one takes seconds.
        return self.wait_until(lambda: "Screen reader on." in "".join(self.spoken()), 120)

    def spoken(self):
        """Everything orca has spoken so far, in order."""
        if not self.orca_log or not os.path.exists(self.orca_log):
            return []
        with open(self.orca_log, encoding="utf-8", errors="replace") as f:
            return re.findall(r"SPEECH OUTPUT: '(.*)' ?\{'established", f.read())

    def start(self, argv, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        process = subprocess.Popen(argv, env=env, cwd=self.dir, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        self.processes.insert(0, process)
        return process

    def window(self, name, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split()
            if found:
                return found[0].decode()
            time.sleep(0.2)
        return None

    def quiet(self, still=0.4, timeout=10):
        """Waits until orca has written nothing for a moment: done with the
        last key. A person, too, presses the next one after hearing."""
        if not self.orca_log:
            return
        end = time.time() + timeout
        size, since = -1, time.time()
        while time.time() < end:
            now = os.path.getsize(self.orca_log) if os.path.exists(self.orca_log) else 0
            if now != size:
                size, since = now, time.time()
            elif time.time() - since >= still:
                return
            time.sleep(0.05)

    def keys(self, *keys):
        """Each key pressed once orca is done with the last, and released
        once it is done with this one: Qt waits only 100 ms for orca's word
        on each key, its release included, and orca may need that long for
        a node of a tree."""
        for key in keys:
            self.quiet()
            # A combination is pressed as a person presses it: the modifier
            # first, the key once orca has taken that in. Pressed at once,
            # a busy machine can hand them to the program in the wrong
            # order once Qt's bridge has given up waiting on the first.
            parts = key.split("+")
            for part in parts:
                subprocess.run(["xdotool", "keydown", part], env=self.env, check=True)
                self.quiet(still=0.25, timeout=3)
            for part in reversed(parts):
                subprocess.run(["xdotool", "keyup", part], env=self.env, check=True)
            time.sleep(0.3)

    def type(self, text):
        for ch in text:
            self.quiet(still=0.25)
            subprocess.run(["xdotool", "type", "--delay", "80", ch], env=self.env, check=True)
        time.sleep(0.3)

    @staticmethod
    def wait_until(condition, timeout):
        end = time.time() + timeout
        while time.time() < end:
            if condition():
                return True
            time.sleep(0.1)
        return condition()

    def close(self):
        keep = os.environ.get("KELMORA_KEEP_ORCA_LOG")
        if keep and self.orca_log and os.path.exists(self.orca_log):
            shutil.copy(self.orca_log, keep)
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.dir, ignore_errors=True)
