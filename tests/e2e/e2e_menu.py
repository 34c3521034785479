#!/usr/bin/env python3
"""The menu program on the real binary: the menu on both screens and the
batch files it runs, the endings (the caller's Enter, a hang-up, signals,
a crash, a failed start), a line on standard I/O or the very terminal, and
terminals larger or smaller than the screen."""
# ctest: menu carrier sighup_prompt sigterm_prompt sighup_batch missing_batch fd_line headless_fd headless_path sizes crash startup_error
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402

def menu(session):
    """The menu on both screens in its colours, a batch file run from the
    mapped drive, the Enter wait, the end with status 0."""
    caller = e2e.door_on_pty(session)
    e2e.at_menu(session)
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
    e2e.at_menu(session)
    e2e.to_final_wait(session, caller)
    caller.send(b"x\n")
    time.sleep(0.3)
    check(session.read("status") is None, "a key other than CR ended the door")
    e2e.caller_ends(session, caller)


def carrier(session):
    """The caller hanging up at the final Enter wait ends the door cleanly."""
    caller = e2e.door_on_pty(session)
    e2e.at_menu(session)
    e2e.to_final_wait(session, caller)
    os.close(session.slave)  # only the door holds the line now
    session.slave = None
    caller.hang_up()
    e2e.ended_cleanly(session)
    check("cannot be set" not in (session.read("stderr.txt") or ""),
          "an ordinary hang-up was logged as a fault: %r" % session.read("stderr.txt"))


def _signal_at_prompt(session, sig):
    caller = e2e.door_on_pty(session)
    e2e.at_menu(session)
    os.kill(wait_for(session.door_pid, "the door's process"), sig)
    e2e.ended_cleanly(session)


def sighup_prompt(session):
    """SIGHUP while the sysop's line input waits is a lost carrier."""
    _signal_at_prompt(session, signal.SIGHUP)


def sigterm_prompt(session):
    """SIGTERM ends the door the ordinary way."""
    _signal_at_prompt(session, signal.SIGTERM)


def sighup_batch(session):
    """SIGHUP while a batch file runs ends the batch's processes and the door."""
    session.write("drive_c/morvn/menu.bat", "echo $$ > batch.pid\nsleep 60 &\necho $! > sleep.pid\nwait\n")
    caller = e2e.door_on_pty(session)
    e2e.at_menu(session)
    session.keys("2", "Enter")
    wait_for(lambda: session.read("sleep.pid"), "the batch file to start its work")
    os.kill(wait_for(session.door_pid, "the door's process"), signal.SIGHUP)
    e2e.ended_cleanly(session)
    for name in ("batch.pid", "sleep.pid"):
        pid = int(session.read(name))
        wait_for(lambda: e2e.process_gone(pid), "the batch's process %d to end" % pid, timeout=5)


def missing_batch(session):
    """A batch file that is not there is told on the local screen and in the log."""
    caller = e2e.door_on_pty(session)
    e2e.at_menu(session)
    session.keys("3", "Enter")
    wait_for(lambda: session.shows("Bad command or file name"), "the missing batch file notice")
    e2e.at_menu(session)
    e2e.to_final_wait(session)
    e2e.caller_ends(session, caller)
    check("FILE.BAT" in (session.read("stderr.txt") or ""), "the log does not name FILE.BAT")


def fd_line(session):
    """The connection handed over on standard input and output (fd:0), the
    console on the terminal."""
    caller = e2e.door_on_socket(session)
    e2e.at_menu(session)
    wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    check(session.shows("38400 Baud (Fossil)"), "the line does not run as the FOSSIL driver")
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)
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
    e2e.ended_cleanly(session)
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
    caller = e2e.door_on_pty(session)
    session.tmux("resize-window", "-t", "door", "-x", "100", "-y", "30")
    e2e.at_menu(session)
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
    e2e.to_final_wait(session)
    e2e.caller_ends(session, caller)


def crash(session):
    """A crash still gives the sysop the terminal back."""
    caller = e2e.door_on_pty(session)
    e2e.at_menu(session)
    os.kill(wait_for(session.door_pid, "the door's process"), signal.SIGSEGV)
    check(session.status() != 0, "a crash ended with status 0")
    session.check_restored()


def startup_error(session):
    """A drop file that is not there: status 1 and the reason on stderr."""
    run = subprocess.run([e2e.MORVAN, "/NONEXISTENT/DOOR.SYS"], capture_output=True, text=True,
                         start_new_session=True, stdin=subprocess.DEVNULL, timeout=e2e.WAIT)
    check(run.returncode == 1, "the exit status is %d, not 1" % run.returncode)
    check("not found" in run.stderr, "stderr does not tell: %r" % run.stderr)


if __name__ == "__main__":
    e2e.main(globals())
