#!/usr/bin/env python3
"""The machine under the door: what the door started does not outlive it,
every signal that ends it gives the terminal back, a sysop's terminal
that goes away leaves the call to end as it would have, and the sysop's
shell runs on the door's screen (through tests/posix/shell_probe, as the
menu cannot reach it); a terminal of a type the machine does not know."""
# ctest: batch_orphan fatal_signals early_signal console_gone shell shell_endings batch_no_tty console_stalled console_stalled_time_limit unknown_terminal_type unknown_terminal_said_once
import fcntl
import os
import pty
import signal
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402


def end_terminal(pid):
    """Kills the sysop's terminal a scenario started, if still there, and reaps it."""
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
    os.waitpid(pid, 0)


def fresh_session(n):
    """One more door run in a scenario that makes several: a tmux server of
    its own, so that none meets the previous one going down."""
    session = e2e.Session()
    session.socket += "-%d" % n
    return session


def batch_orphan(_session):
    """A batch file's child that ignores SIGHUP and SIGTERM is killed at the
    end of the grace period, though the batch's own shell is gone by then:
    when SIGHUP ends the call, and when a fatal signal ends the door."""
    for n, name in enumerate(("SIGHUP", "SIGUSR1")):
        sig = getattr(signal, name)
        session = fresh_session(n)
        try:
            session.write("drive_c/morvn/menu.bat",
                          "sh -c 'trap \"\" HUP TERM INT; echo $$ > stubborn.pid; "
                          "exec sleep 60' &\nwait\n")
            e2e.door_on_pty(session)
            e2e.at_menu(session)
            session.keys("2", "Enter")
            wait_for(lambda: session.read("stubborn.pid"), "the batch file's child to start")
            stubborn = int(session.read("stubborn.pid"))
            os.kill(wait_for(session.door_pid, "the door's process"), sig)
            expected = 0 if sig == signal.SIGHUP else 128 + sig
            check(session.status() == expected, "%s: the status is %d, not %d"
                  % (name, session.status(), expected))
            session.check_restored()
            wait_for(lambda: e2e.process_gone(stubborn),
                     "%s: the stubborn child %d to be killed" % (name, stubborn), timeout=5)
        finally:
            session.close()


FATAL = ["SIGUSR1", "SIGUSR2", "SIGALRM", "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF"]


def fatal_signals(_session):
    """Each signal whose default ends the process gives the sysop's
    terminal and the line back, then the door dies of it as before."""
    for n, name in enumerate(FATAL):
        sig = getattr(signal, name)
        session = fresh_session(n)
        try:
            caller = e2e.door_on_pty(session)
            e2e.at_menu(session)
            os.kill(wait_for(session.door_pid, "the door's process"), sig)
            check(session.status() == 128 + sig, "%s: the status is %d, not death by it"
                  % (name, session.status()))
            session.check_restored()
            check(termios.tcgetattr(session.slave)[3] & termios.ICANON,
                  "%s left the line raw" % name)
            caller.hang_up()
        finally:
            session.close()


LAUNCH_PENDING = ("import os, signal, sys\n"
                  "sig = getattr(signal, sys.argv[1])\n"
                  "signal.pthread_sigmask(signal.SIG_BLOCK, [sig])\n"
                  "os.kill(os.getpid(), sig)\n"
                  "os.execv(sys.argv[2], sys.argv[2:])\n")


def early_signal(_session):
    """A SIGHUP or SIGTERM that is there before the door's first step (here
    pending, blocked by the BBS across exec) is the door's ordinary ending:
    status 0, the terminal and the line back, no menu shown."""
    for n, name in enumerate(("SIGTERM", "SIGHUP")):
        session = fresh_session(n)
        try:
            session.write("pending.py", LAUNCH_PENDING)
            master, slave = os.openpty()
            session.slave = slave
            session.start({"MORVAN_COM1": os.ttyname(slave)},
                          launcher="python3 pending.py %s " % name)
            caller = e2e.Caller(master)
            check(session.status() == 0, "%s: the exit status is %d, not 0"
                  % (name, session.status()))
            session.check_restored()
            check(termios.tcgetattr(slave)[3] & termios.ICANON, "%s left the line raw" % name)
            check(not caller.saw("MV-System Command Menu"), "%s: the menu was shown" % name)
            caller.hang_up()
        finally:
            session.close()


def console_gone(session):
    """The sysop's terminal goes away and no SIGHUP reaches the door (the
    session leader ignores it): the menu's prompt gives an empty line, the
    door goes on to its final Enter wait, and the caller ends the call."""
    master, slave = os.openpty()
    session.slave = slave
    terminal_pid, terminal = pty.fork()
    if terminal_pid == 0:
        os.chdir(session.dir)
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", MORVAN_COM1=os.ttyname(slave),
                   MORVAN_DRIVE_C=session.path("drive_c"))
        os.execve("/bin/sh", ["sh", "-c", "trap '' HUP; '%s' NODE1/DOOR.SYS 2> stderr.txt; "
                              "echo $? > status" % e2e.MORVAN], env)
    screen = e2e.Caller(terminal)
    caller = e2e.Caller(master)
    try:
        wait_for(lambda: screen.saw("Choose 2, 3, 4"), "the menu's prompt on the terminal")
        time.sleep(0.3)
        screen.hang_up()  # the sysop's terminal is gone
        wait_for(lambda: caller.saw("Press [Enter] to quit this Program."),
                 "the final Enter wait on the caller's side")
        caller.send(b"\r")
        check(session.status() == 0, "the exit status is %d, not 0" % session.status())
        check("terminal went away" in (session.read("stderr.txt") or ""),
              "the log does not tell that the terminal went away")
    finally:
        end_terminal(terminal_pid)


LETTERS = b"abcdefghijklmnoprstuvwxyz0123456789"  # no Q: that leaves the echo door


def echo_with_stalled_console(session):
    """The echo door with the sysop's screen on a pseudo-terminal, its line
    another; the caller types until the terminal, which nobody reads any
    more, is full. Returns the caller, the terminal's master and the
    terminal's process (sh running the door)."""
    echo_door = os.path.join(os.path.dirname(e2e.MORVAN), "examples", "echo_door")
    master, slave = os.openpty()
    session.slave = slave
    terminal_pid, terminal = pty.fork()
    if terminal_pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(session.dir)
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", MORVAN_COM1=os.ttyname(slave))
        os.execve("/bin/sh", ["sh", "-c", "'%s' NODE1/DOOR.SYS 2> stderr.txt; echo $? > status"
                              % echo_door], env)
    screen = e2e.Caller(terminal)
    caller = e2e.Caller(master)
    wait_for(lambda: screen.saw("this is the echo door"), "the greeting on the terminal")
    screen.closed = True
    screen.thread.join()  # from now on nobody reads the terminal

    # Each burst (echoed, so on the local screen too) rewrites the screen
    # with other letters: far more than a terminal holds.
    os.set_blocking(master, False)  # a door that stops reading must not hold the test
    for n in range(100):
        page = bytes(LETTERS[(i * 7 + n) % len(LETTERS)] for i in range(1600))
        send(caller, b"\x1b[H" + page)
        time.sleep(0.04)
    return caller, terminal, terminal_pid


def send(caller, data):
    try:
        caller.send(data)
    except BlockingIOError:
        raise e2e.Failure("the door stopped reading the caller's line")


def echoed_meanwhile(caller, marker):
    send(caller, marker)
    wait_for(lambda: caller.saw(marker.decode()), "the caller's echo while the terminal is full",
             timeout=5)


def console_stalled(_session):
    """A sysop's terminal that stops reading (a stopped tmux, a stalled ssh)
    used to freeze the call in the presenter's write: the caller's echo
    stopped, and SIGTERM or the caller's hang-up waited for the terminal.
    Now the call goes on, each ending ends at once, and after 10 s of the
    terminal taking nothing the door goes on without it."""
    for n, how in enumerate(("sigterm", "hang-up", "gone")):
        session = fresh_session(n)
        terminal_pid = None
        try:
            caller, terminal, terminal_pid = echo_with_stalled_console(session)
            echoed_meanwhile(caller, b"<still-echoing>")
            shell = terminal_pid
            if how == "sigterm":
                with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                    os.kill(int(f.read().split()[0]), signal.SIGTERM)
            elif how == "hang-up":
                caller.hang_up()
            else:
                time.sleep(11)
                echoed_meanwhile(caller, b"<after-ten-seconds>")
                caller.send(b"q")
                wait_for(lambda: caller.saw("Goodbye"), "the goodbye")
            text = wait_for(lambda: session.read("status"), "%s: the door to end" % how, timeout=5)
            check(int(text) == 0, "%s: the exit status is %s" % (how, text.strip()))
            if how == "gone":
                check("took no output for 10 seconds" in (session.read("stderr.txt") or ""),
                      "the log does not tell that the terminal was left: %r" % session.read("stderr.txt"))
        finally:
            if terminal_pid:
                end_terminal(terminal_pid)
            session.close()


def console_stalled_time_limit(session):
    """The caller's time runs out while the sysop's terminal takes nothing:
    the door ends at the limit as it would have."""
    session.write("node1/door.sys", e2e.door_sys(minutes="1"))
    caller, _terminal, terminal_pid = echo_with_stalled_console(session)
    try:
        text = wait_for(lambda: session.read("status"), "the door to end at the time limit",
                        timeout=75)
        check(int(text) == 0, "the exit status is %s" % text.strip())
        check(caller.thread.is_alive() or caller.saw("time"), "the caller heard nothing")
    finally:
        end_terminal(terminal_pid)


def start_probe(session):
    """The shell probe in the pane, its line on a pseudo-terminal."""
    e2e.MORVAN = os.environ["MORVAN_SHELL_PROBE"]
    return e2e.door_on_pty(session, env={"COMSPEC": "/bin/sh", "PS1": "shell> "}, args=())


def shell_prompt(session):
    wait_for(lambda: session.pane().split("\n")[10].startswith("shell>"),
             "the shell's prompt on row 11")


def shell(session):
    """The shell writes from row 11 over the door's screen in the terminal's
    normal mode; the caller's bytes typed meanwhile wait in the line's
    buffer; after exit the door's screen is back."""
    caller = start_probe(session)
    shell_prompt(session)
    rows = session.pane().split("\n")
    check(rows[1].startswith("The sysop has shelled out"), "the banner is gone: %r" % rows[1])
    check(rows[24].startswith("the status row"), "the screen was cleared: %r" % rows[24])
    caller.send(b"hi there")
    session.keys("echo $((6*7))", "Enter")
    wait_for(lambda: session.pane().split("\n")[11].strip() == "42",
             "the shell's answer on row 12, echoed in its normal mode")
    session.keys("exit", "Enter")
    wait_for(lambda: session.shows("back; received: hi there"), "the caller's bytes after the shell")
    check(session.shows("carrier here") and not session.shows("shell>"),
          "the door's screen is not back")
    session.keys("q")
    e2e.ended_cleanly(session)


def shell_endings(_session):
    """SIGHUP during the shell ends the shell, then the door through its
    handler; a line that drops ends the shell and the door sees the carrier
    gone; a fatal signal ends both and leaves the terminal as it was, its
    own screen back."""
    for n, how in enumerate(("sighup", "carrier", "sigusr1")):
        session = fresh_session(n)
        try:
            caller = start_probe(session)
            shell_prompt(session)
            if how == "sighup":
                os.kill(wait_for(session.door_pid, "the probe's process"), signal.SIGHUP)
                check(session.status() == 3, "SIGHUP: the end handler did not end it")
                check(session.read("ended.txt"), "SIGHUP: the end handler did not run")
            elif how == "sigusr1":
                os.kill(wait_for(session.door_pid, "the probe's process"), signal.SIGUSR1)
                check(session.status() == 128 + signal.SIGUSR1, "SIGUSR1: the status is %d"
                      % session.status())
                alternate = session.tmux("display-message", "-p", "-t", "door",
                                         "#{alternate_on}").strip()
                check(alternate == "0", "SIGUSR1 left the terminal on the door's screen")
            else:
                os.close(session.slave)
                session.slave = None
                caller.hang_up()
                wait_for(lambda: session.shows("carrier lost"), "the shell to end with the line")
                session.keys("q")
                check(session.status() == 0, "the probe did not end")
            session.check_restored()
        finally:
            session.close()


def batch_no_tty(session):
    """The door on a BBS's pseudo-terminal as its standard I/O and its
    controlling terminal (MORVAN_LINE=fd:0), headless; the sysop at
    morvan-watch picks 2. MENU.BAT writes to /dev/tty: that must fail, not
    reach the caller (it used to show on the caller's screen)."""
    session.write("drive_c/morvn/menu.bat",
                  "echo leaked-to-the-caller > /dev/tty\n"
                  "ps -o tty= -p $$ > batch.tty\necho done > batch.out\n")
    master, slave = os.openpty()
    termios.tcflow(slave, termios.TCOOFF)  # the door waits at its first send: time to sit down

    def own_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    door = subprocess.Popen([e2e.MORVAN, "NODE1/DOOR.SYS"], cwd=session.dir,
                            env=e2e.env_for(session, MORVAN_LINE="fd:0"),
                            stdin=slave, stdout=slave, stderr=open(session.path("stderr.txt"), "w"),
                            start_new_session=True, preexec_fn=own_terminal)
    try:
        wait_for(lambda: os.path.exists(os.path.join(e2e.seats(session), "1")),
                 "the seat of node 1")
        e2e.watcher_pane(session)
        e2e.run_in_pane(session, "%s 1" % e2e.tool("morvan-watch"))

        def watching():
            listing = subprocess.run([e2e.tool("morvan-watch")], capture_output=True,
                                     env=e2e.env_for(session), text=True).stdout
            return "(1 watching)" in listing
        wait_for(watching, "the watcher to hold the keyboard")
        termios.tcflow(slave, termios.TCOON)
        caller = e2e.Caller(master)
        wait_for(lambda: session.shows("Choose 2, 3, 4"), "the menu's prompt in the watcher")
        session.keys("2", "Enter")
        wait_for(lambda: session.read("drive_c/morvn/batch.out") or session.read("batch.out"),
                 "the batch file to run")
        wait_for(lambda: session.shows("Choose 2, 3, 4"), "the menu again")
        session.keys("Enter")
        wait_for(lambda: caller.saw("Press [Enter] to quit this Program."), "the final Enter wait")
        check("leaked-to-the-caller" not in caller.text(), "the batch file reached the caller's line")
        tty = (session.read("batch.tty") or session.read("drive_c/morvn/batch.tty") or "").strip()
        check(tty in ("?", ""), "the batch file has a controlling terminal: %r" % tty)
        caller.send(b"\r")
        check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    finally:
        os.close(slave)
        if door.poll() is None:
            door.kill()
            door.wait()


def unknown_terminal_type(session):
    """A terminal whose type this machine does not know: the door cannot
    draw there, and says so on it at once instead of leaving the sysop a
    blank screen."""
    # ncurses keeps the half-made screen of a type it cannot find; that is
    # its own, made once, and not what this tries.
    session.start({"TERM": "no-such-terminal", "ASAN_OPTIONS": "detect_leaks=0"}, args=())
    wait_for(lambda: session.shows('terminal type "no-such-terminal" unknown'),
             "the reason on the sysop's terminal")
    os.kill(wait_for(session.door_pid, "the door's process"), signal.SIGINT)
    e2e.ended_cleanly(session)
    check('terminal type "no-such-terminal" unknown' in session.read("stderr.txt"),
          "the reason is not on standard error for the log")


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


if __name__ == "__main__":
    e2e.main(globals())
