"""A printing system of the test's own: a cupsd on a socket in a folder of
its own, with one printer, the cups-pdf backend, that writes each job as a
PDF. Started before the command and stopped after it;
nothing of the machine's own printing is touched, and nothing is left.
  with_cups.py COMMAND...
runs COMMAND with CUPS_SERVER naming that cupsd and KELMORA_CUPS_PDF_OUT
the folder the printer writes to (cups-pdf's folder for the user). Exit code 77 (a skip for CTest) where no
printing system can be started here: cups-pdf runs as root only."""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PRINTER = "KelmoraPDF"
PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
SKIP = 77


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def main(command):
    missing = [p for p in ("/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/backend/cups-pdf", PPD)
               if not os.path.exists(p)]
    if missing:
        print("with_cups: not installed: " + ", ".join(missing))
        return 1
    if os.geteuid() != 0:
        print("with_cups: cups-pdf prints only for a cupsd run as root; skipped")
        return SKIP
    base = tempfile.mkdtemp(prefix="kelmora-cups-")
    # The printing system's own user (lp) reads the jobs from here.
    os.chmod(base, 0o755)
    for d in ("spool", "tmp", "cache", "state", "log"):
        os.makedirs(os.path.join(base, d), exist_ok=True)
    os.chmod(os.path.join(base, "tmp"), 0o1777)
    socket = os.path.join(base, "cups.sock")
    write(os.path.join(base, "cupsd.conf"), """Listen %s
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
""" % socket)
    write(os.path.join(base, "cups-files.conf"), """ServerRoot {b}
RequestRoot {b}/spool
TempDir {b}/tmp
CacheDir {b}/cache
StateDir {b}/state
AccessLog {b}/log/access_log
ErrorLog {b}/log/error_log
PageLog {b}/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
FileDevice No
Printcap {b}/printcap
""".format(b=base))
    # cups-pdf writes each job into a folder of the job's user under its own
    # spool (it takes no other folder from a cupsd of one's own); what this
    # run adds there is removed after it.
    out = "/var/spool/cups-pdf/" + pwd.getpwuid(os.geteuid()).pw_name
    before = set(os.listdir(out)) if os.path.isdir(out) else set()
    env = dict(os.environ, CUPS_SERVER=socket, KELMORA_CUPS_PDF_OUT=out)
    cupsd = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(base, "cupsd.conf"),
                              "-s", os.path.join(base, "cups-files.conf")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.time() + 30
        while not os.path.exists(socket) and time.time() < end and cupsd.poll() is None:
            time.sleep(0.1)
        if not os.path.exists(socket):
            print("with_cups: cupsd did not start")
            return 1
        # pdftocairo turns the job into the PostScript cups-pdf takes while
        # keeping what each sign stands for; the default converter loses it,
        # and the PDF read back would hold no text.
        for args in (["-p", PRINTER, "-E", "-v", "cups-pdf:/kelmora", "-P", PPD,
                      "-o", "pdftops-renderer-default=pdftocairo"], ["-d", PRINTER]):
            subprocess.run(["/usr/sbin/lpadmin", "-h", socket] + args, env=env, check=True,
                           stdout=subprocess.DEVNULL)
        return subprocess.run(command, env=env).returncode
    finally:
        cupsd.send_signal(signal.SIGTERM)
        try:
            cupsd.wait(timeout=20)
        except subprocess.TimeoutExpired:
            cupsd.kill()
        if os.path.isdir(out):
            for name in set(os.listdir(out)) - before:
                os.remove(os.path.join(out, name))
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
