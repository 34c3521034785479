#!/usr/bin/env python3
"""The caller's line: what a setting may name, which setting wins, a
terminal handed over cooked, and a line that stops taking output."""
# ctest: regular_file refused_settings other_ports_setting line_for_every_call cooked_fd_terminal handed_terminal_kept_from_batch stalled_sigterm stalled_time_limit
import os
import signal
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check  # noqa: E402


def sfdoors(port):
    """An SFDOORS.DAT whose port is the number as given."""
    return "\r\n".join(["12", "JOHN SMITH", "SECRET", "JOHN", "2400", port, "40", "12345",
                        "C:\\SF\\", "TRUE", "100"]) + "\r\n"


def run_headless(session, env, args=("NODE1/DOOR.SYS",)):
    """The door without a terminal, as a BBS's log would see it."""
    full = dict(os.environ, LANG="C.UTF-8", **env)
    for name in [n for n in full if n.startswith("MORVAN_COM") and n not in env]:
        del full[name]
    return subprocess.run([e2e.MORVAN] + list(args), cwd=session.dir, env=full,
                          capture_output=True, text=True, start_new_session=True,
                          stdin=subprocess.DEVNULL, timeout=e2e.WAIT)


def regular_file(session):
    """A setting that names an ordinary file: a failed start, the file untouched."""
    session.write("notes.txt", "the sysop's notes\n")
    before = os.stat(session.path("notes.txt"))
    run = run_headless(session, {"MORVAN_COM1": session.path("notes.txt")})
    check(run.returncode == 1, "the exit status is %d, not 1" % run.returncode)
    check("is not a serial line or terminal" in run.stderr, "stderr does not tell: %r" % run.stderr)
    check(session.read("notes.txt") == "the sysop's notes\n", "the file was changed")
    check(os.stat(session.path("notes.txt")).st_mtime_ns == before.st_mtime_ns,
          "the file was written to")


def refused_settings(session):
    """A malformed setting, a device that is not there and ports that name no
    line: each a failed start with its reason, never a call with nobody there."""
    session.write("sf/sfdoors.dat", sfdoors("12"))
    session.write("neg/sfdoors.dat", sfdoors("-1"))
    cases = [
        ({"MORVAN_COM1": "fd:abc"}, "NODE1/DOOR.SYS", "descriptor number"),
        ({"MORVAN_COM1": "/nonexistent/ttyS9"}, "NODE1/DOOR.SYS", "No such file"),
        ({"MORVAN_COM1": "/dev/null"}, "NODE1/DOOR.SYS", "is not a serial line or terminal"),
        ({}, "SF/SFDOORS.DAT", "MORVAN_COM12"),
        ({}, "NEG/SFDOORS.DAT", "COM-1: no such port"),
    ]
    for env, drop, says in cases:
        run = run_headless(session, env, (drop,))
        check(run.returncode == 1, "%s %s: the exit status is %d, not 1" % (env, drop, run.returncode))
        check(says in run.stderr, "%s %s: stderr does not tell: %r" % (env, drop, run.stderr))


def other_ports_setting(session):
    """A setting for a port the drop file does not name never makes the door
    headless, even when it names the sysop's own terminal."""
    caller = e2e.door_on_pty(session, before='export MORVAN_COM2="$(tty)"\n')
    e2e.at_menu(session)
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)


def line_for_every_call(session):
    """MORVAN_LINE wins over the port's own setting."""
    master, slave = os.openpty()
    session.slave = slave
    session.start({"MORVAN_COM1": "/nonexistent/tty", "MORVAN_LINE": os.ttyname(slave)})
    caller = e2e.Caller(master)
    e2e.at_menu(session)
    e2e.wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)


def cooked_fd_terminal(session):
    """A pseudo-terminal handed over cooked on standard input and output (as
    a telnet daemon leaves it): raw for the call, so the caller's Enter ends
    the door; its modes come back at the end."""
    master, slave = os.openpty()
    session.slave = slave
    before = termios.tcgetattr(slave)
    check(before[3] & termios.ICANON, "the test's terminal is not cooked")
    name = os.ttyname(slave)
    session.start({"MORVAN_COM1": "fd:0"}, args=("NODE1/DOOR.SYS", "<>%s" % name, ">&0"))
    caller = e2e.Caller(master)
    e2e.at_menu(session)
    e2e.wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    check("\r\n" in caller.text() and "\r\r\n" not in caller.text(),
          "the door's line ends were translated")
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)
    check("\r" not in caller.text()[caller.text().rindex("Press [Enter]"):].replace("\r\n", ""),
          "the caller's Enter was echoed")
    check(termios.tcgetattr(slave) == before, "the handed-over terminal was not restored")


def handed_terminal_kept_from_batch(session):
    """A terminal handed over on a descriptor of its own never reaches a
    batch file the menu runs."""
    master, slave = os.openpty()
    session.slave = slave
    session.write("drive_c/morvn/menu.bat", "ls /proc/$$/fd > fds.txt\n")
    session.start({"MORVAN_COM1": "fd:5"}, args=("NODE1/DOOR.SYS", "5<>%s" % os.ttyname(slave)))
    caller = e2e.Caller(master)
    e2e.at_menu(session)
    session.keys("2", "Enter")
    e2e.wait_for(lambda: session.read("fds.txt"), "MENU.BAT to run")
    check("5" not in session.read("fds.txt").split(), "the batch file has the caller's line: %r"
          % session.read("fds.txt"))
    e2e.at_menu(session)
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)


def _stalled(session, minutes):
    """A line whose output is held off (flow control) from the start; the
    line's modes as they were before the door."""
    master, slave = os.openpty()
    session.slave = slave
    before = termios.tcgetattr(slave)
    termios.tcflow(slave, termios.TCOOFF)
    session.write("node1/door.sys", e2e.door_sys(minutes=minutes))
    session.start({"MORVAN_COM1": os.ttyname(slave)})
    # The sysop's screen stays current while the door waits for the line.
    e2e.wait_for(lambda: session.shows("min."), "the status line on the local screen")
    return slave, before


def stalled_sigterm(session):
    """While the line takes no output the sysop's screen stays current, and
    SIGTERM ends the door within seconds, with both terminals restored."""
    slave, before = _stalled(session, "60")
    session.tmux("resize-window", "-t", "door", "-x", "70", "-y", "20")
    e2e.wait_for(lambda: session.shows("70x20 terminal"), "the local screen to follow a resize")
    session.tmux("resize-window", "-t", "door", "-x", "80", "-y", "25")
    check(session.read("status") is None, "the door ended by itself")
    started = time.monotonic()
    os.kill(e2e.wait_for(session.door_pid, "the door's process"), signal.SIGTERM)
    e2e.ended_cleanly(session)
    took = time.monotonic() - started
    check(took < 8, "the ending took %.1f s" % took)
    check(termios.tcgetattr(slave) == before, "the line's modes were not restored")


def stalled_time_limit(session):
    """A one-minute call whose line stopped taking output still ends at its
    time limit."""
    slave, before = _stalled(session, "1")
    started = time.monotonic()
    e2e.wait_for(lambda: session.read("status"), "the time limit to end the call", timeout=90)
    e2e.ended_cleanly(session)
    check(time.monotonic() - started > 40, "the call ended before its time was up")
    check(termios.tcgetattr(slave) == before, "the line's modes were not restored")


if __name__ == "__main__":
    e2e.main(globals())
