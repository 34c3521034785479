#!/usr/bin/env python3
"""The door tried as a sysop meets it after a release build: what it says
on the sysop's side about the terminals it took, and the caller's name
the listener hands it."""
# ctest: console_and_line_named unknown_terminal_said_once listener_name_in_cp437
import os
import signal
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import e2e_seat  # noqa: E402
import e2e_telnet  # noqa: E402
from e2e import check, wait_for  # noqa: E402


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


def unknown_terminal_said_once(session):
    """A terminal type with no terminfo entry: the door says so on that
    terminal at once and runs without its screen. With its standard error
    on the same terminal (`morvan` typed at a prompt), the message came a
    second time at the end."""
    session.start({"TERM": "morvan-no-such-terminal"}, args=(),
                  launcher="sh -c 'exec \"$0\" 2>&1' ")
    said = 'terminal type "morvan-no-such-terminal" unknown'
    wait_for(lambda: session.shows(said), "the unknown terminal said on it")
    pid = wait_for(session.door_pid, "the door's process")
    os.kill(pid, signal.SIGTERM)
    wait_for(lambda: session.read("status"), "the door to end")
    wait_for(lambda: session.shows("ended=signal"), "the call's line on the terminal")
    check(session.pane().count(said) == 1, "said %d times" % session.pane().count(said))


def listener_name_in_cp437(session):
    """The listener's --name is the sysop's UTF-8 and goes into a drop file,
    which the door reads as code page 437: "Jörg" was written in UTF-8 and
    greeted the caller as "J├╢rg" (`morvan-telnet --name Jörg`). A letter
    code page 437 lacks becomes "?"."""
    env = e2e_seat.env_for(session)
    del env["MORVAN_TELNET"]
    ours, theirs = socket.socketpair()
    call = subprocess.Popen([e2e_telnet.LISTENER, "--call", "--node", "3", "--name", "Jörg ☃",
                             e2e.MORVAN], cwd=session.dir, env=env, stdin=theirs, stdout=theirs,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    theirs.close()
    caller = e2e.Caller(ours.fileno(), ours)
    wait_for(lambda: caller.saw("Press [Enter] to quit this Program."), "the door on the call")
    caller.send(b"\r")
    check(call.wait(timeout=e2e.WAIT) == 0, "the call did not end with status 0")
    caller.hang_up()
    logged = session.read("calls.log") or ""
    check('caller="J\\x94rg ?"' in logged, "the call log has %r" % logged)


if __name__ == "__main__":
    e2e.main(globals())
