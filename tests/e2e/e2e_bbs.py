#!/usr/bin/env python3
"""The door run the way three real Linux BBSes run it, as the README's
recipes set it up, with the drop files those BBSes wrote: Synchronet on
standard I/O (a pty that is also the controlling terminal, TERM=pc3) and on
its pass-through socket, ENiGMA½ through the wrapper with its environment
replaced, WWIV on its pty. In every run the caller gets the menu and none
of the sysop's screen, Enter at the final prompt returns status 0 to the
BBS, and a hang-up ends the door and frees its node's seat."""
# ctest: synchronet_stdio synchronet_stdio_door32 synchronet_socket enigma_door32 enigma_dorinfo wwiv_door32 wwiv_chain
import atexit
import fcntl
import os
import shutil
import socket
import subprocess
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402

# The files as the BBSes wrote them: the readers' fixtures.
REAL = os.path.join(e2e.REPO, "tests", "startup", "real")
PASS_THROUGH_FD = 14  # the handle Synchronet's socket DOOR32.SYS names
# What only the sysop's screen shows: had the caller been given the
# console, these would reach the caller's line.
SYSOP_ONLY = ("Choose 2, 3, 4", "MORVAN v1.00", "morvan:")


def started(door):
    """A door this run started never outlives it, whatever failed."""
    atexit.register(lambda: door.poll() is None and door.kill())
    return door


def real_file(session, bbs, name):
    """A copy of a BBS's drop file in the node directory of this run."""
    source = os.path.join(REAL, bbs, name)
    check(os.path.isfile(source), "no %s/%s among the real drop files" % (bbs, name))
    target = session.path("node1/" + name)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy(source, target)
    return target


def door_dir(session):
    """The door's start-up directory, holding its batch files (drive C:)."""
    session.write("doors/morvan/morvn/menu.bat", "echo menu > batch.out\n")
    return session.path("doors/morvan")


def bbs_env(session, **settings):
    """What the recipe gives the door: its line, its log and a seat
    directory of the BBS's own."""
    env = {"PATH": os.environ["PATH"], "LANG": "C.UTF-8",
           "MORVAN_LOG": session.path("calls.log"), "MORVAN_SEAT_DIR": session.path("seats")}
    env.update(settings)
    return env


def synchronet_stdio_env(session):
    """Synchronet's own variables for a standard-I/O door, TERM=pc3 among them."""
    env = bbs_env(session, MORVAN_LINE="fd:0")
    listed = os.path.join(REAL, "synchronet", "stdio-door-environment.txt")
    if os.path.isfile(listed):
        with open(listed) as f:
            env.update(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    env["LANG"] = "C.UTF-8"
    check(env.get("TERM") == "pc3", "Synchronet's door environment was not found")
    return env


def enigma_wrapper(session, graphics=""):
    """The README's wrapper: ENiGMA½'s env: replaces the environment, so
    it sets what the door needs itself."""
    lines = ["#!/bin/sh", "export PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8",
             "export MORVAN_LINE=fd:0 MORVAN_LOG='%s' MORVAN_SEAT_DIR='%s'%s"
             % (session.path("calls.log"), session.path("seats"), graphics),
             "exec '%s' \"$@\"" % e2e.MORVAN]
    session.write("doors/morvan/morvan.sh", "\n".join(lines) + "\n")
    os.chmod(session.path("doors/morvan/morvan.sh"), 0o755)
    return session.path("doors/morvan/morvan.sh")


def take_terminal():
    # Run in the door's new session: its standard input becomes its
    # controlling terminal, as a BBS's pty is.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def on_pty(session, command, env, stderr_on_pty):
    """The door on a pty as standard I/O and controlling terminal; the
    caller holds the master. ENiGMA½ and WWIV give it standard error too."""
    master, slave = os.openpty()
    log = open(session.path("stderr.txt"), "w")
    door = started(subprocess.Popen(command, cwd=door_dir(session), env=env, stdin=slave,
                                    stdout=slave, stderr=slave if stderr_on_pty else log,
                                    start_new_session=True, preexec_fn=take_terminal))
    os.close(slave)
    log.close()
    return door, e2e.Caller(master)


def on_pass_through(session, command, env, _):
    """Synchronet's socket door: no terminal, a loopback socket carrying
    what the BBS has already decoded, on the descriptor the drop file names."""
    bbs_end, door_end = socket.socketpair()
    os.dup2(door_end.fileno(), PASS_THROUGH_FD)
    door_end.close()
    log = open(session.path("stderr.txt"), "w")
    door = started(subprocess.Popen(command, cwd=door_dir(session), env=env,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True, pass_fds=(PASS_THROUGH_FD,)))
    os.close(PASS_THROUGH_FD)
    log.close()
    return door, e2e.Caller(bbs_end.fileno(), bbs_end)


def seats(session):
    path = session.path("seats")
    return os.listdir(path) if os.path.isdir(path) else []


def caller_sees_the_door(session, caller):
    try:
        wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
        # Headless, the prompt is answered empty and the caller is asked for Enter.
        wait_for(lambda: caller.saw("Press [Enter] to quit this Program."),
                 "the final Enter wait on the caller's side")
    except e2e.Failure as failure:
        raise e2e.Failure("%s; the caller saw %r" % (failure, caller.text()[-400:]))
    shown = [text for text in SYSOP_ONLY if text in caller.text()]
    check(not shown, "the caller saw the sysop's %r:\n%r" % (shown, caller.text()[-600:]))


def run_as_bbs(session, start, command, env, stderr_on_pty=False, enter=b"\r", ansi=True):
    """Two calls: one ended by Enter at the final prompt, one by a hang-up."""
    door, caller = start(session, command, env, stderr_on_pty)
    caller_sees_the_door(session, caller)
    if ansi:
        check("\x1b[" in caller.text() and "\x16" not in caller.text(),
              "an ANSI caller got no ANSI or got AVATAR codes")
    caller.send(enter)
    try:
        status = door.wait(timeout=e2e.WAIT)
    except subprocess.TimeoutExpired:
        door.kill()
        raise e2e.Failure("Enter at the final prompt did not end the door")
    check(status == 0, "the BBS got status %d, not 0" % status)
    caller.hang_up()
    check(not seats(session), "the seat outlived the door")

    door, caller = start(session, command, env, stderr_on_pty)
    caller_sees_the_door(session, caller)
    wait_for(lambda: seats(session), "the node's seat")
    caller.hang_up()
    try:
        door.wait(timeout=e2e.WAIT)
    except subprocess.TimeoutExpired:
        door.kill()
        raise e2e.Failure("the door outlived the caller's hang-up")
    check(not seats(session), "the hang-up left the node's seat behind")


def synchronet_stdio(session):
    """Synchronet, I/O method standard, with its DOOR.SYS and MORVAN_LINE=fd:0."""
    drop = real_file(session, "synchronet", "DOOR.SYS")
    run_as_bbs(session, on_pty, [e2e.MORVAN, drop], synchronet_stdio_env(session))


def synchronet_stdio_door32(session):
    """Synchronet's standard-I/O DOOR32.SYS says local (comm type 0, handle
    -1) though a caller is on the pty: MORVAN_LINE=fd:0 still makes it a
    call. Before, the caller got the sysop's console, or with TERM=pc3 an
    unknown-terminal error."""
    drop = real_file(session, "synchronet", "door32.sys.stdio")
    run_as_bbs(session, on_pty, [e2e.MORVAN, drop], synchronet_stdio_env(session))


def synchronet_socket(session):
    """Synchronet, I/O method socket: MORVAN_TELNET=0 on its pass-through.
    FFh typed, then Enter: decoded as telnet a second time, the FFh would
    swallow the Enter."""
    drop = real_file(session, "synchronet", "door32.sys.socket")
    run_as_bbs(session, on_pass_through, [e2e.MORVAN, drop],
               bbs_env(session, MORVAN_TELNET="0"), enter=b"\xff\r")


def enigma_door32(session):
    """ENiGMA½'s DOOR32.SYS (comm type 2, handle -1) through the wrapper,
    in an environment that holds nothing of ours."""
    drop = real_file(session, "enigma", "door32.sys")
    run_as_bbs(session, on_pty, [enigma_wrapper(session), drop], {}, stderr_on_pty=True)


def enigma_dorinfo(session):
    """ENiGMA½'s DORINFO1.DEF says graphics 2 for ANSI: MORVAN_GRAPHICS=ansi
    in the wrapper gives its caller ANSI, not AVATAR."""
    drop = real_file(session, "enigma", "DORINFO1.DEF")
    run_as_bbs(session, on_pty, [enigma_wrapper(session, " MORVAN_GRAPHICS=ansi"), drop], {},
               stderr_on_pty=True)


def wwiv_door32(session):
    """WWIV's DOOR32.SYS always says local on Linux; with MORVAN_LINE=fd:0
    its pty caller gets the door, not the sysop's status rows and prompt."""
    drop = real_file(session, "wwiv", "door32.sys")
    run_as_bbs(session, on_pty, [e2e.MORVAN, drop], bbs_env(session, MORVAN_LINE="fd:0"),
               stderr_on_pty=True)


def wwiv_chain(session):
    """WWIV's chain.txt (LF line ends, one CR LF among them) on its pty."""
    drop = real_file(session, "wwiv", "chain.txt")
    run_as_bbs(session, on_pty, [e2e.MORVAN, drop], bbs_env(session, MORVAN_LINE="fd:0"),
               stderr_on_pty=True)


if __name__ == "__main__":
    e2e.main(globals())
