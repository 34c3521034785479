#!/usr/bin/env python3
"""The caller's line: what a setting may name, which setting wins, a
terminal handed over cooked, and a line that stops taking output."""
# ctest: regular_file refused_settings other_ports_setting line_for_every_call cooked_fd_terminal handed_terminal_kept_from_batch stalled_sigterm stalled_time_limit messages_off_the_line stdio_door_says_local forgotten_line_setting console_and_line_named
import fcntl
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


# DOOR32.SYS as two BBSes write it for a door on standard I/O: comm type 0
# (local), Synchronet with handle -1, WWIV with its socket's handle 4.
SYNCHRONET_STDIO_DOOR32 = ("0\n-1\n38400\nSynchronet BBS for Linux  Version 3.22a\n2\nJane Doe\n"
                           "Moonpie\n50\n236\n1\n1\n")
WWIV_DOOR32 = "0\n4\n38400\nWWIV 5.9.0\n1\nJohn Tester\nZED HANDLE\n255\n15180\n1\n1\n"


def door_on_stdio_pty(session, env, args, via_shell=False):
    """The door as a BBS that runs doors on standard I/O starts it: one pty
    as its standard input, output and error and its controlling terminal,
    in a session of its own; the caller holds the master. What it sends the
    system log lands in syslog.txt (through the shim). via_shell: the door
    is a shell's child, as from a sysop's prompt, not the session leader."""
    master, slave = os.openpty()
    full = {k: v for k, v in os.environ.items() if not k.startswith("MORVAN_")}
    os.makedirs(session.path("seats"), mode=0o700, exist_ok=True)
    full.update(LANG="C.UTF-8", TERM="xterm", MORVAN_DRIVE_C=session.path("drive_c"),
                MORVAN_SEAT_DIR=session.path("seats"), LD_PRELOAD=os.environ["MORVAN_SYSLOG_SHIM"],
                MORVAN_TEST_SYSLOG=session.path("syslog.txt"),
                ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":"))
    full.update(env)
    command = [e2e.MORVAN] + list(args)
    if via_shell:
        command = ["/bin/sh", "-c", '"$0" "$@"; exit $?'] + command
    door = subprocess.Popen(command, cwd=session.dir, env=full, stdin=slave,
                            stdout=slave, stderr=slave, start_new_session=True,
                            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    return door, e2e.Caller(master)


def messages_off_the_line(session):
    """Standard error is the caller's pty (ENiGMA's way, MORVAN_LINE=fd:0):
    the start-up error, a refused handle and the call-log line never reach
    the caller; they go to the system log under the program's name."""
    door, caller = door_on_stdio_pty(session, {"MORVAN_LINE": "fd:0", "MORVAN_LOG": session.path("calls.log")},
                                     ("NODE9/DOOR.SYS",))
    check(door.wait(timeout=e2e.WAIT) == 1, "the failed start's status is not 1")
    time.sleep(0.2)  # what the pty still held reaches the caller's side
    check("morvan:" not in caller.text(), "the caller saw the door's messages: %r" % caller.text())
    logged = session.read("syslog.txt") or ""
    check("morvan: ERROR: NODE9/DOOR.SYS not found" in logged, "the system log lacks the error: %r" % logged)
    calls = session.read("calls.log") or ""
    check('message="ERROR: NODE9/DOOR.SYS not found' in calls and "ended=start-up-failure" in calls,
          "the call log lacks the message or the call: %r" % calls)

    # ENiGMA's DOOR32.SYS (handle -1) without the setting it needs: the door
    # was started on the caller's terminal, so the reason goes there neither.
    session.write("enigma/door32.sys", "2\r\n-1\r\n115200\r\nENiGMA 0.5.0\r\n1\r\nJane Roe\r\n"
                  "jroe\r\n50\r\n546\r\n1\r\n1\r\n")
    door, caller = door_on_stdio_pty(session, {}, ("enigma/door32.sys",))
    check(door.wait(timeout=e2e.WAIT) == 1, "the failed start's status is not 1")
    time.sleep(0.2)
    check("morvan:" not in caller.text(), "the caller saw the door's messages: %r" % caller.text())
    logged = session.read("syslog.txt") or ""
    check("needs MORVAN_LINE=fd:0" in logged, "the system log lacks the reason: %r" % logged)
    check("morvan: call " in logged and "ended=start-up-failure" in logged,
          "the system log lacks the call's line: %r" % logged)

    door, caller = door_on_stdio_pty(session, {"MORVAN_LINE": "fd:0"}, ("NODE1/DOOR.SYS",))
    e2e.wait_for(lambda: caller.saw("Press [Enter] to quit this Program."), "the final Enter wait")
    caller.send(b"\r")
    check(door.wait(timeout=e2e.WAIT) == 0, "the call's status is not 0")
    time.sleep(0.2)
    check("morvan:" not in caller.text(), "the caller saw the door's messages: %r" % caller.text())
    check("ended=enter" in (session.read("syslog.txt") or ""), "the call's line is not in the system log")


def stdio_door_says_local(session):
    """Synchronet's and WWIV's DOOR32.SYS say local for a caller on standard
    I/O; with MORVAN_LINE=fd:0 the pty is the line, never the sysop's
    console (TERM=pc3 as Synchronet sets it): the caller sees the menu but
    not the status rows nor the sysop's prompt, and 4 Enter runs nothing."""
    session.write("drive_c/morvn/config.bat", "echo config > config.out\n")
    for name, text in [("synchronet", SYNCHRONET_STDIO_DOOR32), ("wwiv", WWIV_DOOR32)]:
        session.write("%s/door32.sys" % name, text)
        door, caller = door_on_stdio_pty(session, {"MORVAN_LINE": "fd:0", "TERM": "pc3"},
                                         ("%s/door32.sys" % name,))
        caller.send(b"4\r")
        e2e.wait_for(lambda: caller.saw("Press [Enter] to quit this Program."),
                     "%s: the final Enter wait on the caller's side" % name)
        caller.send(b"\r")
        check(door.wait(timeout=e2e.WAIT) == 0, "%s: the status is not 0" % name)
        seen = caller.text()
        check("MV-System Command Menu" in seen, "%s: the caller did not see the menu" % name)
        for sysop_only in ("Choose 2, 3, 4", "MORVAN v1.00", "terminal type"):
            check(sysop_only not in seen, "%s: the caller saw %r" % (name, sysop_only))
        check(session.read("config.out") is None, "%s: the caller's keys ran CONFIG.BAT" % name)


def forgotten_line_setting(session):
    """WWIV's standard-I/O mode with no MORVAN_LINE: the drop file's COM1 is
    a serial port with nobody behind it (here a pty nobody types on) and the
    caller is on the door's standard I/O and controlling terminal. Started
    there by a program (the door leads the session), or with a BBS's door
    variable, the door runs headless: the caller sees none of the sysop's
    screen and 4 Enter runs nothing. Started from a shell without them it
    cannot tell: it keeps the console and says what it took."""
    session.write("drive_c/morvn/config.bat", "echo config > config.out\n")
    for how, env, via_shell in [("leader", {}, False), ("WWIV", {"WWIV_INSTANCE": "1"}, True),
                                ("Synchronet", {"SBBSNODE": "/sbbs/node1/"}, True)]:
        port_master, port_slave = os.openpty()
        door, caller = door_on_stdio_pty(session, dict(env, MORVAN_COM1=os.ttyname(port_slave)),
                                         ("NODE1/DOOR.SYS",), via_shell)
        line = e2e.Caller(port_master)
        caller.send(b"4\r")
        e2e.wait_for(lambda: line.saw("Press [Enter] to quit this Program."),
                     "%s: the final Enter wait on the serial port" % how)
        line.send(b"\r")
        check(door.wait(timeout=e2e.WAIT) == 0, "%s: the status is not 0" % how)
        os.close(port_slave)
        seen = caller.text()
        for sysop_only in ("Choose 2, 3, 4", "MORVAN v1.00"):
            check(sysop_only not in seen, "%s: the caller saw %r" % (how, sysop_only))
        check(session.read("config.out") is None, "%s: the caller's keys ran CONFIG.BAT" % how)

    port_master, port_slave = os.openpty()
    port_name = os.ttyname(port_slave)
    door, terminal = door_on_stdio_pty(session, {"MORVAN_COM1": port_name},
                                       ("NODE1/DOOR.SYS",), via_shell=True)
    line = e2e.Caller(port_master)
    e2e.wait_for(lambda: terminal.saw("Choose 2, 3, 4"), "the sysop's prompt on the terminal kept")
    terminal.send(b"\r")
    e2e.wait_for(lambda: line.saw("Press [Enter] to quit this Program."), "the final Enter wait")
    line.send(b"\r")
    check(door.wait(timeout=e2e.WAIT) == 0, "the status is not 0")
    os.close(port_slave)
    time.sleep(0.2)
    check("for the sysop's console and %s for the caller's line" % port_name in terminal.text(),
          "the door did not say what it took: %r" % terminal.text()[-400:])


def console_and_line_named(session):
    """Run from a shell in tmux with a drop file naming COM1 and no
    MORVAN_LINE, the door cannot tell whether the caller sits on its
    terminal, keeps the console and names both terminals it took. Before,
    the two names shared ttyname's buffer and the console was asked by
    /dev/tty: the message named the serial line for the console as well
    (`morvan DOOR.SYS` in tmux with MORVAN_COM1 on a socat pty)."""
    caller = e2e.door_on_pty(session)
    port = os.ttyname(session.slave)
    console = session.tmux("display-message", "-p", "-t", "door", "#{pane_tty}").strip()
    e2e.at_menu(session)
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)
    said = session.read("stderr.txt") or ""
    check(console != port, "the pane and the line share a terminal")
    check("took %s (standard input and output) for the sysop's console and %s for the caller's line"
          % (console, port) in said.replace("\n", ""),
          "the door did not name %s and %s: %r" % (console, port, said))


if __name__ == "__main__":
    e2e.main(globals())
