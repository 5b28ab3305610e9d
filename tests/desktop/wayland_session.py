"""A throw-away Wayland desktop for tests: weston with the kiosk shell (or
the desktop shell, where dialogs are windows of their own with the frames
Qt draws), nested on an Xvfb of its own, so that keys sent with xdotool to
that X server reach the Wayland window, and the screen can be read from
the frame buffer file Xvfb keeps.
  wayland_session.py COMMAND...   runs COMMAND on the desktop shell"""
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from desktop_session import start_xvfb


class WaylandSession:
    def __init__(self, width=1100, height=900, shell="kiosk"):
        self.dir = tempfile.mkdtemp(prefix="kelmora-wayland-")
        os.chmod(self.dir, 0o700)
        fbdir = os.path.join(self.dir, "fb")
        os.mkdir(fbdir)
        self.framebuffer = os.path.join(fbdir, "Xvfb_screen0")
        self.xvfb, self.display = start_xvfb("-fbdir", fbdir)
        self.socket = "kelmora-test-" + self.display[1:]
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.dir,
                        WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland",
                        LC_ALL="C.UTF-8")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.weston_log = open(os.path.join(self.dir, "weston.log"), "w")
        self.weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--shell=%s-shell.so" % shell,
             "--socket=" + self.socket, "--width=%d" % width, "--height=%d" % height,
             "--idle-time=0"],
            env=self.env, stdout=self.weston_log, stderr=subprocess.STDOUT)
        socket_path = os.path.join(self.dir, self.socket)
        for _ in range(100):
            if os.path.exists(socket_path):
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("weston did not start")

    def pixel(self, x, y):
        """The colour (r, g, b) at x, y of the X screen, from Xvfb's frame buffer."""
        with open(self.framebuffer, "rb") as f:
            head = f.read(100)
            (header_size, _, _, _, _, _, _, _, _, _, _, bits_per_pixel, bytes_per_line,
             _, _, _, _, _, _, ncolors) = struct.unpack(">20I", head[:80])
            f.seek(header_size + 12 * ncolors + y * bytes_per_line + x * bits_per_pixel // 8)
            b, g, r = f.read(3)
            return (r, g, b)

    def wait_for_window(self, timeout=20):
        """Waits until a client has drawn over weston's empty (black) screen."""
        end = time.time() + timeout
        while time.time() < end:
            if self.pixel(20, 20) != (0, 0, 0):
                time.sleep(0.5)
                return True
            time.sleep(0.1)
        return False

    def keys(self, *keys):
        for key in keys:
            subprocess.run(["xdotool", "key", "--delay", "60", key], env=self.env, check=True)
            time.sleep(0.15)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "60", text], env=self.env, check=True)
        time.sleep(0.15)

    def clipboard(self):
        """What another program gets when it pastes now."""
        result = subprocess.run(["wl-paste", "--no-newline"], env=self.env, timeout=10,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return result.stdout.decode("utf-8", "replace")

    def close(self):
        for process in (self.weston, self.xvfb):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.weston_log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


if __name__ == "__main__":
    import sys
    session = WaylandSession(shell="desktop")
    try:
        sys.exit(subprocess.run(sys.argv[1:], env=session.env).returncode)
    finally:
        session.close()
