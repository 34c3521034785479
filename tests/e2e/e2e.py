#!/usr/bin/env python3
"""The harness of the end-to-end tests, which every topic file imports: the
sysop's screen in tmux (80x25), the caller's line on a pseudo-terminal pair
or a socket the script holds, and the steps more than one topic takes.

    e2e_TOPIC.py MORVAN SCENARIO   (SCENARIO: one named in its "# ctest:" line)
"""
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

MORVAN = ""  # the program a session starts; a scenario may put an example door here
BUILD = ""  # the build's directory: morvan, morvan-watch, examples/
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LISTENER = os.path.join(REPO, "tools", "telnet-listener")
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
        # The tmux server's socket is the session's own: a server left by a
        # run that was killed (its pane lives on for minutes) is never
        # joined by a later run that happens to get the same pid.
        self.socket = self.path("tmux")
        self.slave = None
        self.conf = os.path.join(self.dir, "tmux.conf")
        with open(self.conf, "w") as conf:
            conf.write("set -g status off\nset -g default-terminal tmux-256color\n"
                       "set -g history-limit 0\n")
        self.write("node1/door.sys", door_sys())
        # Every door of the run keeps its seat here, never in the default
        # directory, where another run's morvan-watch --next may be waiting.
        os.environ["MORVAN_SEAT_DIR"] = self.path("seats")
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
        return subprocess.run(["tmux", "-u", "-S", self.socket, "-f", self.conf] + list(args),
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


# ---- the seat: morvan-watch and a door without a terminal ------------------

def tool(name):
    """A program of the build, whichever door MORVAN names now."""
    return os.path.join(BUILD, name)


def seats(session):
    return session.path("seats")


def env_for(session, **more):
    env = dict(os.environ, LANG="C.UTF-8", MORVAN_SEAT_DIR=seats(session), MORVAN_TELNET="0",
               MORVAN_LOG=session.path("calls.log"), MORVAN_DRIVE_C=session.path("drive_c"))
    env.update(more)
    return env


def watcher_pane(session):
    """A shell in tmux, standing for the sysop's terminal elsewhere."""
    session.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25",
                 "env", "LANG=C.UTF-8", "MORVAN_SEAT_DIR=" + seats(session), "sh")
    time.sleep(0.2)


def run_in_pane(session, command):
    session.keys(command, "Enter")


# ---- the echo door, the example the sysop's keys are tried on ---------------

def use_example():
    """From now on the session starts the echo door, built beside morvan."""
    global MORVAN
    MORVAN = tool("examples/echo_door")
    check(os.access(MORVAN, os.X_OK), "no example door at " + MORVAN)


def greeted(session, caller):
    wait_for(lambda: session.shows("this is the echo door") and caller.saw("Press Q to leave"),
             "the greeting on both screens")
    return caller


def example_on_pty(session, env=None):
    """The echo door with its line on a pty."""
    use_example()
    return greeted(session, door_on_pty(session, env))


def example_on_socket(session, env=None):
    """The echo door with the connection on its standard input and output."""
    use_example()
    return greeted(session, door_on_socket(session, env))


def leave(session, caller):
    caller.send(b"q")
    wait_for(lambda: caller.saw("Goodbye"), "the goodbye")
    ended_cleanly(session)


# ---- the telnet listener ----------------------------------------------------

LISTENING = re.compile(r"listens for telnet callers on 127\.0\.0\.1:(\d+)")


def listening_port(text):
    """The port a listener started with --port 0 says it took, or None."""
    found = LISTENING.search(text)
    return int(found.group(1)) if found else None


def main(scenarios):
    """Runs the scenario named on the command line, looked up in scenarios
    (the topic module's globals())."""
    global MORVAN, BUILD
    MORVAN = os.path.abspath(sys.argv[1])
    BUILD = os.path.dirname(MORVAN)
    scenario = scenarios[sys.argv[2]]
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
