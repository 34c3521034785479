#!/usr/bin/env python3
"""The real morvan binary end to end: the sysop's screen in tmux (80x25),
the caller's line on a pseudo-terminal pair or a socket this script holds.

    e2e.py MORVAN SCENARIO     (SCENARIO: one of the functions named below)
"""
# ctest: menu carrier sighup_prompt sigterm_prompt sighup_batch missing_batch fd_line headless_fd headless_path sizes crash startup_error
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

MORVAN = ""
WAIT = 15.0  # seconds any one expected thing may take to appear


def door_sys(port="COM1:", graphics="GR", minutes="60"):
    lines = [port, "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN DOE",
             "SOMEWHERE", "555-1212", "555-1212", "SECRET", "100", "5", "01/01/99",
             "3600", minutes, graphics]
    return "\r\n".join(lines) + "\r\n"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class Caller:
    """The far end of the line: everything the door sent, and a way to type."""

    def __init__(self, fd, sock=None):
        self.fd = fd
        self.sock = sock
        self.data = bytearray()
        self.lock = threading.Lock()
        self.closed = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.closed:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.1)
                if not ready:
                    continue
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def text(self):
        with self.lock:
            return self.data.decode("latin-1")

    def saw(self, text):
        return text in self.text()

    def send(self, data):
        os.write(self.fd, data)

    def hang_up(self):
        self.closed = True
        self.thread.join()
        if self.sock:
            self.sock.close()
        else:
            os.close(self.fd)


class Session:
    """One door run in a private tmux server, in a directory of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="morvan_e2e_")
        self.socket = "morvan-e2e-%d" % os.getpid()
        self.slave = None
        self.conf = os.path.join(self.dir, "tmux.conf")
        with open(self.conf, "w") as conf:
            conf.write("set -g status off\nset -g default-terminal tmux-256color\n"
                       "set -g history-limit 0\n")
        self.write("node1/door.sys", door_sys())
        # Drive C: is a directory of its own, apart from the door's working one.
        self.write("drive_c/morvn/menu.bat", "echo menu > batch.out\n")

    def write(self, relative, text):
        path = os.path.join(self.dir, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def path(self, relative):
        return os.path.join(self.dir, relative)

    def read(self, relative):
        try:
            with open(self.path(relative)) as f:
                return f.read()
        except OSError:
            return None

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-L", self.socket, "-f", self.conf] + list(args),
                              capture_output=True, text=True).stdout

    def start(self, env, args=("NODE1/DOOR.SYS",), before="", launcher=""):
        """Runs the door in the pane; its status, stderr and the terminal's
        modes before and after are left in files of the directory."""
        exports = "".join("export %s='%s'\n" % item for item in env.items())
        script = ("#!/bin/sh\ncd '%s'\nexport LANG=C.UTF-8 MORVAN_DRIVE_C='%s/drive_c'\n%s%s"
                  "stty -g > stty.before\n"
                  "%s'%s' %s 2> stderr.txt\necho $? > status\nstty -g > stty.after\n"
                  "exec sleep 600\n") % (self.dir, self.dir, exports, before, launcher,
                                         MORVAN, " ".join(args))
        self.write("run.sh", script)
        os.chmod(self.path("run.sh"), 0o755)
        self.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25",
                  self.path("run.sh"))

    def pane(self, escapes=False):
        return self.tmux("capture-pane", "-p", "-t", "door", *(["-e"] if escapes else []))

    def shows(self, text):
        return text in self.pane()

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "door", *keys)

    def door_pid(self):
        shell = self.tmux("display-message", "-p", "-t", "door", "#{pane_pid}").strip()
        try:
            with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
                children = f.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def status(self):
        text = wait_for(lambda: self.read("status"), "the door to end")
        return int(text.strip())

    def check_restored(self):
        wait_for(lambda: self.read("stty.after"), "the terminal modes after the end")
        check(self.read("stty.before") == self.read("stty.after"),
              "the terminal was not restored")

    def close(self):
        if self.slave is not None:
            os.close(self.slave)
        self.tmux("kill-server")
        shutil.rmtree(self.dir, ignore_errors=True)


def door_on_pty(session, env=None, **start):
    """Starts the door with its line on a pseudo-terminal pair; the caller
    holds the master. The test keeps the slave open until the end, so that
    only a deliberate hang-up closes the line."""
    master, slave = os.openpty()
    session.slave = slave
    session.start(dict({"MORVAN_COM1": os.ttyname(slave)}, **(env or {})), **start)
    return Caller(master)


def door_on_socket(session, env=None, **start):
    """Starts the door as a BBS hands it a connection: a socket on its
    standard input and output (fd:0); the caller holds the other end."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(session.path("line.sock"))
    listener.listen(1)
    session.write("connect.py", "import os, socket, sys\n"
                  "s = socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
                  "os.dup2(s.fileno(), 0)\nos.dup2(s.fileno(), 1)\n"
                  "os.execv(sys.argv[2], sys.argv[2:])\n")
    session.start(dict({"MORVAN_COM1": "fd:0"}, **(env or {})),
                  launcher="python3 connect.py '%s' " % session.path("line.sock"), **start)
    listener.settimeout(WAIT)
    conn, _ = listener.accept()
    listener.close()
    return Caller(conn.fileno(), conn)


def ended_cleanly(session):
    check(session.status() == 0, "the exit status is not 0")
    session.check_restored()


def caller_ends(session, caller):
    caller.send(b"\r")
    ended_cleanly(session)


def at_menu(session):
    wait_for(lambda: session.shows("MV-System Command Menu") and session.shows("Choose 2, 3, 4"),
             "the menu and its prompt on the local screen")


def to_final_wait(session, caller=None):
    session.keys("Enter")
    wait_for(lambda: session.shows("Press [Enter] to quit this Program."), "the final Enter wait")
    if caller:
        wait_for(lambda: caller.saw("Press [Enter] to quit this Program."),
                 "the final Enter wait on the caller's side")


def minutes_left(session):
    """The caller's minutes as the status line shows them."""
    return session.pane().split("\n")[24][71:].split("min.")[0].strip()


def process_gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except OSError:
        return True


# ---- scenarios ------------------------------------------------------------

def menu(session):
    """The menu on both screens in its colours, a batch file run from the
    mapped drive, the Enter wait, the end with status 0."""
    caller = door_on_pty(session)
    at_menu(session)
    wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    check("\x1b[" in caller.text(), "the caller in ANSI mode got no colour sequences")
    rows = session.pane(escapes=True).split("\n")
    title = next(r for r in rows if "MV-System Command Menu" in r)
    check("\x1b[95m" in title or "38;5;13" in title, "the title is not light magenta: %r" % title)
    entry = next(r for r in rows if "2) Edit Menus" in r)
    check("\x1b[94m" in entry or "38;5;9" in entry, "the entry is not light blue: %r" % entry)
    check("Choose 2, 3, 4" not in caller.text(), "the local prompt reached the caller")
    prompt_row = next(i for i, r in enumerate(session.pane().split("\n")) if "Choose" in r)
    prompt_end = len(session.pane().split("\n")[prompt_row].rstrip()) + 1  # after "? "
    cursor = session.tmux("display-message", "-p", "-t", "door", "#{cursor_y} #{cursor_x}")
    check(cursor.split() == [str(prompt_row), str(prompt_end)],
          "the cursor is not after the prompt: %r" % cursor)
    session.keys("2", "Enter")
    wait_for(lambda: session.read("batch.out"), "MENU.BAT to run")
    check(session.read("batch.out").strip() == "menu", "MENU.BAT did not run as written")
    wait_for(lambda: caller.saw("Loading Menu Editor"), "the notice to the caller")
    at_menu(session)
    to_final_wait(session, caller)
    caller.send(b"x\n")
    time.sleep(0.3)
    check(session.read("status") is None, "a key other than CR ended the door")
    caller_ends(session, caller)


def carrier(session):
    """The caller hanging up at the final Enter wait ends the door cleanly."""
    caller = door_on_pty(session)
    at_menu(session)
    to_final_wait(session, caller)
    os.close(session.slave)  # only the door holds the line now
    session.slave = None
    caller.hang_up()
    ended_cleanly(session)
    check("cannot be set" not in (session.read("stderr.txt") or ""),
          "an ordinary hang-up was logged as a fault: %r" % session.read("stderr.txt"))


def _signal_at_prompt(session, sig):
    caller = door_on_pty(session)
    at_menu(session)
    os.kill(wait_for(session.door_pid, "the door's process"), sig)
    ended_cleanly(session)


def sighup_prompt(session):
    """SIGHUP while the sysop's line input waits is a lost carrier."""
    _signal_at_prompt(session, signal.SIGHUP)


def sigterm_prompt(session):
    """SIGTERM ends the door the ordinary way."""
    _signal_at_prompt(session, signal.SIGTERM)


def sighup_batch(session):
    """SIGHUP while a batch file runs ends the batch's processes and the door."""
    session.write("drive_c/morvn/menu.bat", "echo $$ > batch.pid\nsleep 60 &\necho $! > sleep.pid\nwait\n")
    caller = door_on_pty(session)
    at_menu(session)
    session.keys("2", "Enter")
    wait_for(lambda: session.read("sleep.pid"), "the batch file to start its work")
    os.kill(wait_for(session.door_pid, "the door's process"), signal.SIGHUP)
    ended_cleanly(session)
    for name in ("batch.pid", "sleep.pid"):
        pid = int(session.read(name))
        wait_for(lambda: process_gone(pid), "the batch's process %d to end" % pid, timeout=5)


def missing_batch(session):
    """A batch file that is not there is told on the local screen and in the log."""
    caller = door_on_pty(session)
    at_menu(session)
    session.keys("3", "Enter")
    wait_for(lambda: session.shows("Bad command or file name"), "the missing batch file notice")
    at_menu(session)
    to_final_wait(session)
    caller_ends(session, caller)
    check("FILE.BAT" in (session.read("stderr.txt") or ""), "the log does not name FILE.BAT")


def fd_line(session):
    """The connection handed over on standard input and output (fd:0), the
    console on the terminal."""
    caller = door_on_socket(session)
    at_menu(session)
    wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    check(session.shows("38400 Baud (Fossil)"), "the line does not run as the FOSSIL driver")
    to_final_wait(session, caller)
    caller_ends(session, caller)
    caller.hang_up()


def _headless(session, com1, modes):
    # Typed ahead on the terminal that is also the line: had the door taken
    # that terminal for its console, ESC j would be the sysop's shell key
    # and 2 CR the menu's choice.
    session.start({}, before="export MORVAN_COM1=%s\n%ssleep 1\n" % (com1, modes))
    time.sleep(0.3)
    session.keys("Escape", "j", "2", "Enter")
    wait_for(lambda: session.shows("Press [Enter] to quit this Program."),
             "the final Enter wait, reached without a sysop")
    check(session.read("batch.out") is None, "the caller's keys ran a batch file")
    session.keys("Enter")
    ended_cleanly(session)
    check(session.read("batch.out") is None, "the caller's keys ran a batch file")


def headless_fd(session):
    """Standard input as the line on the very terminal: the door runs headless."""
    _headless(session, "fd:0", "stty raw -echo\n")  # as a BBS hands it over


def headless_path(session):
    """The line named by the path of the door's own terminal: headless too."""
    _headless(session, '"$(tty)"', "")


def sizes(session):
    """A larger terminal shows the screen at its top left; a smaller one
    shows what fits and says so; back at 80x25 everything is there again."""
    caller = door_on_pty(session)
    session.tmux("resize-window", "-t", "door", "-x", "100", "-y", "30")
    at_menu(session)
    rows = session.pane().split("\n")
    check(rows[2].startswith(" " * 28 + "MV-System Command Menu"), "the title moved: %r" % rows[2])
    check(rows[24].rstrip().endswith("min.") and not "".join(rows[25:30]).strip(),
          "the status row is not the grid's last: %r" % rows[24:])
    check(all(len(row) <= 80 for row in rows), "something was drawn right of the grid")
    session.tmux("resize-window", "-t", "door", "-x", "70", "-y", "20")
    wait_for(lambda: session.shows("70x20 terminal: the screen needs 80x25"), "the size notice")
    check(session.shows("MV-System Command Menu"), "what fits is not shown")
    session.tmux("resize-window", "-t", "door", "-x", "80", "-y", "25")
    wait_for(lambda: not session.shows("the screen needs"), "the notice to go")
    wait_for(lambda: session.pane().split("\n")[24].rstrip().endswith("min."), "the full screen")
    to_final_wait(session)
    caller_ends(session, caller)


def crash(session):
    """A crash still gives the sysop the terminal back."""
    caller = door_on_pty(session)
    at_menu(session)
    os.kill(wait_for(session.door_pid, "the door's process"), signal.SIGSEGV)
    check(session.status() != 0, "a crash ended with status 0")
    session.check_restored()


def startup_error(session):
    """A drop file that is not there: status 1 and the reason on stderr."""
    run = subprocess.run([MORVAN, "/NONEXISTENT/DOOR.SYS"], capture_output=True, text=True,
                         start_new_session=True, stdin=subprocess.DEVNULL, timeout=WAIT)
    check(run.returncode == 1, "the exit status is %d, not 1" % run.returncode)
    check("not found" in run.stderr, "stderr does not tell: %r" % run.stderr)


def main(scenarios=None):
    """Runs the scenario named on the command line, looked up in scenarios
    (a module's globals(); this module's own by default)."""
    global MORVAN
    MORVAN = os.path.abspath(sys.argv[1])
    scenario = (scenarios or globals())[sys.argv[2]]
    session = Session()
    try:
        scenario(session)
    except Failure as failure:
        print("FAILED: %s" % failure)
        print("---- the local screen ----\n" + session.pane())
        print("---- stderr ----\n%s" % session.read("stderr.txt"))
        sys.exit(1)
    finally:
        session.close()
    print("ok")


if __name__ == "__main__":
    main()
