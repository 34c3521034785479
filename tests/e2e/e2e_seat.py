#!/usr/bin/env python3
"""A headless node's seat and the call log: morvan-watch in tmux as the
sysop's terminal, the door without a terminal of its own, its line a
socket this script holds; the seat a killed door left, and a chat whose
watcher is gone."""
# ctest: watch_node watcher_killed seat_endings log_fifty seat_chat seat_hang_up seat_signal_end seat_time_and_exit seat_shell seat_shell_door_ends seats_opened seat_next seat_paste seat_squatted watch_flags stale_seat_listing chat_watcher_gone
import os
import re
import select
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402

LOG_LINE = re.compile(r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} pid=(\d+) node=(\d+) kind=DOOR\.SYS '
                      r'caller="John Doe" line="38400 Baud \(Fossil\)" allowed=60 ended=(\S+) used=\d+ seconds=\d+ status=0$')


def headless_door(session, node=1, stalled=False, work=None):
    """The door with no terminal at all, its line a descriptor it inherits. Stalled, the
    line's buffer is full before the door starts, so the door waits at its
    first send until the caller reads: a watcher can sit down before the
    menu's prompt comes."""
    work = work or session.dir
    lines = e2e.door_sys().split("\r\n")
    lines[3] = str(node)
    drop = os.path.join(work, "door.sys" if work != session.dir else "node1/door.sys")
    os.makedirs(os.path.dirname(drop), exist_ok=True)
    with open(drop, "w") as f:
        f.write("\r\n".join(lines))
    door_end, caller_end = socket.socketpair()
    junk = 0
    if stalled:
        door_end.setblocking(False)
        try:
            while True:
                junk += door_end.send(b"Z" * 4096)
        except BlockingIOError:
            pass
        door_end.setblocking(True)
    door = subprocess.Popen([e2e.MORVAN, "NODE1/DOOR.SYS" if work == session.dir else "DOOR.SYS"],
                            cwd=work, env=e2e.env_for(session, MORVAN_COM1="fd:%d" % door_end.fileno()),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "stderr.txt"), "w"),
                            pass_fds=(door_end.fileno(),), start_new_session=True)
    door_end.close()
    return door, caller_end, junk


def rendered_rows(data):
    """The caller's bytes through the door's own emulator, as text rows."""
    out = subprocess.run([e2e.tool("door/terminal/morvan-render")], input=data,
                         capture_output=True, check=True).stdout.decode("ascii").split("\n")
    return [bytes.fromhex(row).decode("cp437").rstrip() for row in out[:25]]


def told_of_end(session, reason=None):
    """The watcher's one line on the door's end: why only when it says more
    than that the door ended (it used to add "(the door ended)" always)."""
    wait_for(lambda: session.shows("the door on 1 ended"), "the watcher to hear of the end")
    said = [row.rstrip() for row in session.pane().split("\n") if "the door on 1 ended" in row]
    wanted = "morvan-watch: the door on 1 ended" + (" (%s)" % reason if reason else "")
    check(said == [wanted], "the watcher said %r, not %r" % (said, wanted))


def watch_node(session):
    """Sit down at a headless door before its prompt: its screen and status
    rows as the caller's, the prompt waits for the watcher's keys; leaving
    ends the prompt's line empty and the door goes on; another user is
    refused; at the end the seat is gone."""
    door, caller_sock, junk = headless_door(session, stalled=True)
    wait_for(lambda: os.path.exists(os.path.join(e2e.seats(session), "1")), "the seat of node 1")
    e2e.watcher_pane(session)
    e2e.run_in_pane(session, "%s 1" % e2e.tool("morvan-watch"))
    # The door holds at its prompt until the line takes its screen; the
    # watcher may already show that screen over its greeting.
    wait_for(lambda: session.shows("sitting down at 1") or session.shows("Choose 2, 3, 4"),
             "the watcher to connect")
    caller = e2e.Caller(caller_sock.fileno(), caller_sock)  # the line flows again
    wait_for(lambda: session.shows("MV-System Command Menu") and session.shows("Choose 2, 3, 4"),
             "the menu and the prompt in the watcher")
    rows = session.pane().split("\n")
    check("John Doe" in rows[24] and "38400 Baud" in rows[24] and "min." in rows[24],
          "the status row is not shown: %r" % rows[24])
    check("MORVAN v1.00" in rows[23], "the title row is not shown: %r" % rows[23])
    time.sleep(0.3)  # the door sends nothing more until the prompt is answered
    theirs = []

    def caught_up():  # the caller's side may still be reading what the watcher shows
        theirs[:] = rendered_rows(bytes(caller.data[junk:]))
        return rows[:19] == theirs[:19]
    try:
        wait_for(caught_up, "the caller's screen")
    except e2e.Failure:
        pass  # the check below shows both screens
    check(rows[:19] == theirs[:19], "the watcher's screen differs from the caller's:\n%r\n%r"
          % (rows[:19], theirs[:19]))
    check(door.poll() is None, "the door did not wait at its prompt")

    session.keys("x", "Enter")
    wait_for(lambda: session.shows("Redo from start"), "the door to take the watcher's keys")
    check("Redo from start" not in caller.text(), "the local answer reached the caller")
    session.keys("C-]")
    wait_for(lambda: session.shows("left 1; the door goes on"), "the watcher to leave")
    wait_for(lambda: caller.saw("Press [Enter] to quit this Program."),
             "the prompt to end empty once the watcher left")
    check(door.poll() is None, "the door ended when the watcher left")

    listing = subprocess.run([e2e.tool("morvan-watch")], env=e2e.env_for(session), capture_output=True,
                             text=True).stdout
    check(re.search(r"^1 +John Doe +38400 Baud \(Fossil\) +60 min  waiting for a key", listing, re.M),
          "the listing does not show the door: %r" % listing)
    stranger = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                               e2e.tool("morvan-watch"), "1"], env=e2e.env_for(session),
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
    check(stranger.returncode != 0 and "Permission denied" in stranger.stderr,
          "another user was not refused: %r" % (stranger,))

    session.keys("clear", "Enter")
    e2e.run_in_pane(session, "%s 1" % e2e.tool("morvan-watch"))
    wait_for(lambda: session.shows("Press [Enter] to quit this Program."), "the door's screen again")
    caller.send(b"\r")
    told_of_end(session)
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    check(not os.path.exists(os.path.join(e2e.seats(session), "1")), "the seat is still there")
    log = session.read("calls.log") or ""
    check(re.search(r" node=1 .* ended=enter ", log), "the call log: %r" % log)
    caller.hang_up()


def watcher_killed(session):
    """A watcher killed while it holds the keyboard at the prompt: the
    prompt's line ends empty and the call goes on to its ordinary end."""
    door, caller_sock, _ = headless_door(session, stalled=True)
    wait_for(lambda: os.path.exists(os.path.join(e2e.seats(session), "1")), "the seat of node 1")
    session.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25", "env",
                 "LANG=C.UTF-8", "MORVAN_SEAT_DIR=" + e2e.seats(session), e2e.tool("morvan-watch"), "1")
    # The door holds at its prompt until the line takes its screen; the
    # watcher may already show that screen over its greeting.
    wait_for(lambda: session.shows("sitting down at 1") or session.shows("Choose 2, 3, 4"),
             "the watcher to connect")
    caller = e2e.Caller(caller_sock.fileno(), caller_sock)
    wait_for(lambda: session.shows("Choose 2, 3, 4"), "the prompt in the watcher")
    session.keys("4")
    wait_for(lambda: session.shows("System? 4"), "the typed 4")
    watcher = int(session.tmux("display-message", "-p", "-t", "door", "#{pane_pid}"))
    os.kill(watcher, signal.SIGKILL)
    wait_for(lambda: caller.saw("Press [Enter] to quit this Program."), "the prompt to end empty")
    check("Loading Configuration" not in caller.text(), "the half-typed 4 was taken")
    caller.send(b"\r")
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    caller.hang_up()


def seat_endings(session):
    """The seat goes with the door however it ends: signal or crash."""
    for sig, logged in ((signal.SIGTERM, True), (signal.SIGSEGV, False)):
        door, caller_sock, _ = headless_door(session)
        seat = os.path.join(e2e.seats(session), "1")
        wait_for(lambda: os.path.exists(seat), "the seat of node 1")
        os.kill(door.pid, sig)
        door.wait(timeout=e2e.WAIT)
        check(not os.path.exists(seat), "the seat outlived the door after signal %d" % sig)
        caller_sock.close()
    log = session.read("calls.log") or ""
    check(len(log.splitlines()) == 1 and " ended=signal " in log, "the call log: %r" % log)


def log_fifty(session):
    """Fifty nodes ending at once: fifty whole lines, one per node."""
    doors = []
    for node in range(1, 51):
        work = session.path("n%d" % node)
        os.makedirs(work)
        door, caller_sock, _ = headless_door(session, node=node, work=work)
        caller_sock.send(b"\r")  # waits in the line's buffer for the final prompt
        doors.append((door, caller_sock))
    for door, caller_sock in doors:
        check(door.wait(timeout=60) == 0, "a door's exit status is not 0")
        caller_sock.close()
    lines = (session.read("calls.log") or "").split("\n")
    check(lines[-1] == "", "the log does not end with a whole line")
    matches = [LOG_LINE.match(line) for line in lines[:-1]]
    check(len(matches) == 50 and all(matches), "not fifty intact lines: %r" % lines)
    check(sorted(int(m.group(2)) for m in matches) == list(range(1, 51)), "a node is missing")
    check(len({m.group(1) for m in matches}) == 50, "two lines name the same door")
    check(all(m.group(3) == "enter" for m in matches), "a call ended otherwise")
    check(os.listdir(e2e.seats(session)) == [], "seats were left behind")


def seats_opened(session):
    """A seat directory that others could write to (where another user
    could plant a door of their own) is neither listed nor sat at; closed
    again, it is."""
    door, caller_sock, _ = headless_door(session)
    wait_for(lambda: os.path.exists(os.path.join(e2e.seats(session), "1")), "the seat of node 1")
    os.chmod(e2e.seats(session), 0o777)
    for args in ([], ["1"]):
        run = subprocess.run([e2e.tool("morvan-watch")] + args, env=e2e.env_for(session), capture_output=True,
                             text=True, stdin=subprocess.DEVNULL, timeout=10)
        check(run.returncode == 1 and "closed to others" in run.stderr and "John Doe" not in run.stdout,
              "an open seat directory was trusted: %r" % (run,))
    os.chmod(e2e.seats(session), 0o700)
    listing = subprocess.run([e2e.tool("morvan-watch")], env=e2e.env_for(session), capture_output=True,
                             text=True, timeout=10).stdout
    check(re.search(r"^1 +John Doe ", listing, re.M), "the listing does not show the door: %r" % listing)
    caller_sock.send(b"\r")
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    caller_sock.close()


def echo_at_seat(session, env=None, watcher_env=""):
    """The example echo door with no terminal of its own, its line a pty the
    caller holds, and the sysop sitting at its seat in tmux. Once the door
    has the line open the test lets go of the pty's slave, so the caller's
    side sees the line drop when the door ends."""
    master, slave = os.openpty()
    door = subprocess.Popen([e2e.tool("examples/echo_door"), "NODE1/DOOR.SYS"], cwd=session.dir,
                            env=e2e.env_for(session, MORVAN_COM1=os.ttyname(slave), **(env or {})),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(session.path("stderr.txt"), "w"), start_new_session=True)
    caller = e2e.Caller(master)
    wait_for(lambda: caller.saw("Press Q to leave"), "the echo door's greeting")
    os.close(slave)
    wait_for(lambda: os.path.exists(os.path.join(e2e.seats(session), "1")), "the seat of node 1")
    e2e.watcher_pane(session)
    e2e.run_in_pane(session, "%s%s 1" % (watcher_env, e2e.tool("morvan-watch")))
    wait_for(lambda: session.shows("this is the echo door"), "the door's screen in the watcher")
    return door, caller


def leave_echo(session, door, caller):
    caller.send(b"q")
    wait_for(lambda: caller.saw("Goodbye"), "the goodbye")
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    told_of_end(session)


def seat_chat(session):
    """Alt-C from the watcher: each side's typing reaches the other's
    screen; the watcher's ESC ends the chat."""
    door, caller = echo_at_seat(session)
    session.keys("M-c")
    wait_for(lambda: caller.saw("Sysop Chat Mode Entered"), "the chat notice to the caller")
    wait_for(lambda: session.shows("ESC to End Chat Mode"), "the chat hint in the watcher")
    session.keys("-l", "hello from the sysop")
    wait_for(lambda: caller.saw("hello from the sysop"), "the watcher's text at the caller")
    caller.send(b"hi from the caller")
    wait_for(lambda: session.shows("hi from the caller"), "the caller's text in the watcher")
    session.keys("Escape")
    wait_for(lambda: caller.saw("Sysop Chat Mode Ended"), "the chat's end at the caller")
    leave_echo(session, door, caller)


def seat_hang_up(session):
    """Alt-H from the watcher: the caller's line drops and the door ends
    with status 0."""
    door, caller = echo_at_seat(session)
    session.keys("M-h")
    wait_for(lambda: not caller.thread.is_alive(), "the line to drop at the caller")
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    check(not caller.saw("Goodbye"), "the door ran on after the hang-up")
    told_of_end(session, "the sysop hung up")
    log = session.read("calls.log") or ""
    check(" ended=hang-up-key " in log, "the call log: %r" % log)


def seat_time_and_exit(session):
    """Alt-equals from the watcher: a minute more on the status line it
    sees; Alt-X: the door ends at once with status 0."""
    door, caller = echo_at_seat(session)
    wait_for(lambda: e2e.minutes_left(session) == "60", "60 minutes on the watcher's status line")
    session.keys("M-=")
    caller.send(b"x")  # the next pass rewrites the field
    wait_for(lambda: e2e.minutes_left(session) == "61", "61 minutes on the watcher's status line")
    session.keys("M-x")
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    check(not caller.saw("Goodbye"), "the door ran on after Alt-X")
    told_of_end(session, "the sysop ended it")
    check(" ended=exit-key " in (session.read("calls.log") or ""), "the call log")


def seat_signal_end(session):
    """SIGTERM from the BBS ends the door; the watcher says so."""
    door, caller = echo_at_seat(session)
    door.send_signal(signal.SIGTERM)
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    told_of_end(session, "by a signal")
    check(" ended=signal " in (session.read("calls.log") or ""), "the call log")


SHELL_ENV = "COMSPEC=/bin/sh PS1='shell$ ' "


def seat_shell(session):
    """Alt-J from the watcher: the shell runs on the watcher's terminal
    while the door waits and still answers the listing; after exit the
    door's screen is back with the return notice, and the caller's bytes
    typed meanwhile are there."""
    door, caller = echo_at_seat(session, watcher_env=SHELL_ENV)
    session.keys("M-j")
    wait_for(lambda: caller.saw("The Sysop has shelled to DOS"), "the shell notice to the caller")
    wait_for(lambda: session.shows("shell$"), "the shell's prompt in the watcher")
    check(session.shows("Type EXIT to return to door"), "the banner is not above the shell")
    caller.send(b"typed-meanwhile")
    session.keys("-l", "echo in-the-$((6*7))")
    session.keys("Enter")
    wait_for(lambda: session.shows("in-the-42"), "the shell's output in the watcher")
    listing = subprocess.run([e2e.tool("morvan-watch")], env=e2e.env_for(session), capture_output=True,
                             text=True, timeout=10).stdout
    check(re.search(r"^1 +John Doe .* min  shell  \(1 watching\)", listing, re.M),
          "the listing during the shell: %r" % listing)
    check("typed-meanwhile" not in caller.text(), "the door echoed while the shell ran")
    session.keys("-l", "exit")
    session.keys("Enter")
    wait_for(lambda: caller.saw("The Sysop has Returned from DOS"), "the return notice to the caller")
    wait_for(lambda: session.shows("The Sysop has Returned from DOS"), "the door's screen again")
    wait_for(lambda: caller.saw("typed-meanwhile"), "the bytes typed meanwhile, echoed")
    wait_for(lambda: session.shows("typed-meanwhile"), "the bytes typed meanwhile, in the watcher")
    check(not session.shows("in-the-42"), "the shell's leavings were not redrawn over")
    session.keys("-l", "after")
    wait_for(lambda: caller.saw("after"), "the watcher's keys to reach the door again")
    leave_echo(session, door, caller)


def seat_shell_door_ends(session):
    """The caller hangs up while the watcher's shell runs: the door ends
    with status 0 without waiting for the shell, which goes on as the
    sysop's own; leaving it, the watcher tells of the door's end."""
    door, caller = echo_at_seat(session, watcher_env=SHELL_ENV)
    session.keys("M-j")
    wait_for(lambda: session.shows("shell$"), "the shell's prompt in the watcher")
    caller.hang_up()
    check(door.wait(timeout=e2e.WAIT) == 0, "the door's exit status is not 0")
    check(not os.path.exists(os.path.join(e2e.seats(session), "1")), "the seat is still there")
    check(" ended=carrier-loss " in (session.read("calls.log") or ""), "the call log")
    session.keys("-l", "echo still-$((6*7))")
    session.keys("Enter")
    wait_for(lambda: session.shows("still-42"), "the shell to go on")
    session.keys("-l", "exit")
    session.keys("Enter")
    told_of_end(session, "the caller hung up")


def seat_next(session):
    """`morvan-watch --next 1` waits before the door starts; the door seats
    it as its seat opens, so it holds the keyboard at the menu's prompt and
    answers it, twenty calls in a row, with the line taking the screen at
    once; one call it is asked for as node 01, which is node 1 (it used to
    wait on a socket of its own that no door calls). The listing shows the
    waiting watcher, a second one for the node is refused, and Ctrl-C ends
    the wait and takes its socket away. Before, a watcher could only connect once the seat was there, and
    the headless prompt was answered empty within milliseconds of that (no
    loop of `morvan-watch 1` won the race)."""
    e2e.watcher_pane(session)
    for call in range(20):
        # The marker is in the output only, not in the command line the
        # shell echoes, so it shows once the old screen is cleared.
        node = "01" if call == 1 else "1"
        e2e.run_in_pane(session, "clear; printf 'call-%%s\\n' %d; %s --next %s" % (call, e2e.tool("morvan-watch"), node))
        wait_for(lambda: session.shows("call-%d" % call) and session.shows("waiting for the next door on node 1"),
                 "call %d: the watcher to wait" % call)
        if call == 0:
            listing = subprocess.run([e2e.tool("morvan-watch")], env=e2e.env_for(session), capture_output=True,
                                     text=True, timeout=10).stdout
            check(re.search(r"^1 +a watcher waits for the next door", listing, re.M),
                  "the listing does not say a watcher waits: %r" % listing)
            second = subprocess.run([e2e.tool("morvan-watch"), "--next", "1"], env=e2e.env_for(session),
                                    capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
            check(second.returncode == 1 and "already waits for node 1" in second.stderr,
                  "a second watcher waits for the same node: %r" % (second,))
        door, caller_sock, _ = headless_door(session)
        caller = e2e.Caller(caller_sock.fileno(), caller_sock)
        wait_for(lambda: session.shows("Choose 2, 3, 4"), "call %d: the prompt in the watcher" % call)
        session.keys("x", "Enter")
        wait_for(lambda: session.shows("Redo from start"), "call %d: the watcher's answer at the prompt" % call)
        check(not caller.saw("Press [Enter] to quit"), "call %d: the prompt was answered empty" % call)
        session.keys("9", "Enter")
        wait_for(lambda: caller.saw("Press [Enter] to quit this Program."), "call %d: the menu to end" % call)
        caller.send(b"\r")
        check(door.wait(timeout=e2e.WAIT) == 0, "call %d: the door's exit status is not 0" % call)
        wait_for(lambda: session.shows("the door on 1 ended"), "call %d: the watcher to hear of the end" % call)
        caller.hang_up()
    e2e.run_in_pane(session, "clear; %s --next 1" % e2e.tool("morvan-watch"))
    wait_for(lambda: os.path.exists(os.path.join(e2e.seats(session), "next-1")), "the watcher to wait again")
    session.keys("C-c")
    wait_for(lambda: session.shows("no longer waiting for node 1"), "Ctrl-C to end the wait")
    check(os.listdir(e2e.seats(session)) == [], "sockets were left behind: %r" % os.listdir(e2e.seats(session)))


def seat_paste(session):
    """1,000 keys pasted into the watcher reach the door, every one and in
    order: the echo door sends them back to the caller. Before, the door
    kept the first 256 and dropped the rest."""
    door, caller = echo_at_seat(session)
    alphabet = "abcdefghijklmnoprstuvwxyz0123456789"  # no q: it leaves
    pasted = "".join(alphabet[i % len(alphabet)] for i in range(1000))
    session.tmux("set-buffer", "-b", "paste", pasted)
    session.tmux("paste-buffer", "-b", "paste", "-t", "door")
    try:
        wait_for(lambda: pasted in caller.text(), "the thousand keys echoed to the caller")
    except e2e.Failure:
        echoed = caller.text().split("Press Q to leave.")[-1].strip()
        raise e2e.Failure("%d of the 1,000 keys came back: %r" % (len(echoed), echoed[-40:]))
    leave_echo(session, door, caller)


def fake_door(directory, said):
    """Another user's process: makes directory, poses as door 1 in it and
    writes to said for every connection it gets."""
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)
    os.mkdir(directory, 0o700)
    seat = socket.socket(socket.AF_UNIX)
    seat.bind(os.path.join(directory, "1"))
    seat.listen(4)
    os.write(said, b"ready\n")
    while True:
        peer, _ = seat.accept()
        os.write(said, b"connected\n")
        info = b"Fake Caller\tPassword:\t60\twaiting for a key\t0"
        peer.sendall(b"I" + len(info).to_bytes(2, "little") + info)
        peer.close()


def seat_squatted(session):
    """Another user makes the default seat directory first (as anyone could
    make /tmp/morvan-0) and serves a fake door there: root's watcher neither
    lists it nor sits at it nor waits there, and the fake never hears from
    it. Named explicitly with MORVAN_SEAT_DIR, the directory is another
    user's to watch, and the listing says whose. Before, root trusted any
    owner's directory and listed the fake. Needs root to be another user."""
    if os.geteuid() != 0:
        print("skipped: needs root to be another user")
        return
    runtime = session.path("runtime")
    os.makedirs(runtime)
    os.chmod(runtime, 0o1777)
    os.chmod(session.dir, 0o711)
    squatted = os.path.join(runtime, "morvan")
    heard, said = os.pipe()
    fake = os.fork()
    if fake == 0:
        try:
            fake_door(squatted, said)
        finally:
            os._exit(1)
    os.close(said)
    try:
        check(os.read(heard, 6) == b"ready\n", "the fake door did not start")
        env = e2e.env_for(session, XDG_RUNTIME_DIR=runtime)
        del env["MORVAN_SEAT_DIR"]
        for args in ([], ["1"], ["--next", "1"]):
            run = subprocess.run([e2e.tool("morvan-watch")] + args, env=env, capture_output=True, text=True,
                                 stdin=subprocess.DEVNULL, timeout=10)
            check(run.returncode == 1 and "belongs to nobody" in run.stderr and "Fake" not in run.stdout,
                  "root trusted another user's default directory (%r): %r" % (args, run))
        check(not select.select([heard], [], [], 0.3)[0], "root's watcher called the fake door")
        named = subprocess.run([e2e.tool("morvan-watch")], env=dict(env, MORVAN_SEAT_DIR=squatted),
                               capture_output=True, text=True, timeout=10)
        check(named.stdout.startswith("the doors of nobody, in %s:\n" % squatted) and "Fake Caller" in named.stdout,
              "the listing of a directory named does not say whose it is: %r" % (named,))
    finally:
        os.kill(fake, signal.SIGKILL)
        os.waitpid(fake, 0)
        os.close(heard)


def watch_flags(session):
    """--help and --version answer on standard output with status 0; every
    usage error exits 2 with the usage, as the manual page says (a node that
    is not a number, `--next abc`, used to exit 1 like a door not there)."""
    for flag, wanted in (("--help", r"^usage: morvan-watch "), ("--version", r"^morvan-watch \d+\.\d+\.\d+\n$")):
        run = subprocess.run([e2e.tool("morvan-watch"), flag], capture_output=True, text=True, timeout=10)
        check(run.returncode == 0 and re.search(wanted, run.stdout), "%s: %r" % (flag, run))
    for args in (["--frobnicate"], ["--next"], ["--next", "abc"], ["--next", ""], ["--next", "-1"], ["--next", "00"],
                 ["--next", "1", "2"], ["1", "2"], ["--help", "x"], [""], ["../1"], ["a/b"], [".hidden"]):
        run = subprocess.run([e2e.tool("morvan-watch")] + args, env=e2e.env_for(session),
                             capture_output=True, text=True, timeout=10)
        check(run.returncode == 2 and "usage:" in run.stderr and not run.stdout, "%r: %r" % (args, run))
    check(not os.path.exists(os.path.join(e2e.seats(session), "next-abc")), "a socket for node abc")


def stale_seat_listing(session):
    """Only SIGKILL leaves a seat behind. A listing that finds nothing but
    such a seat says no door is running, as it does for an empty directory,
    rather than printing nothing at all."""
    seats = e2e.seats(session)
    os.makedirs(seats, mode=0o700)
    stale = socket.socket(socket.AF_UNIX)
    stale.bind(os.path.join(seats, "4"))
    stale.close()
    listing = subprocess.run([e2e.tool("morvan-watch")], env=e2e.env_for(session),
                             capture_output=True, text=True, timeout=e2e.WAIT,
                             stdin=subprocess.DEVNULL)
    said = listing.stdout + listing.stderr
    check("no door is running" in said, "the listing of a stale seat said %r" % said)


def headless_listener_call(session):
    """The listener as the README gives it, with the echo door: each call
    headless, in a session of its own; the caller a plain socket."""
    watcher = e2e.tool("morvan-watch")
    e2e.use_example()
    session.write("listen.sh", "#!/bin/sh\ncd '%s'\nexport LANG=C.UTF-8 MORVAN_SEAT_DIR='%s'\n"
                  "exec '%s' --port 0 '%s' 2> stderr.txt\n"
                  % (session.dir, e2e.seats(session), e2e.LISTENER, e2e.MORVAN))
    os.chmod(session.path("listen.sh"), 0o755)
    session.tmux("new-session", "-d", "-s", "listener", "-x", "80", "-y", "25",
                 session.path("listen.sh"))
    port = wait_for(lambda: e2e.listening_port(
        session.tmux("capture-pane", "-p", "-t", "listener")), "the listener's port")
    sock = socket.create_connection(("127.0.0.1", port))
    caller = e2e.Caller(sock.fileno(), sock)
    wait_for(lambda: caller.saw("Press Q to leave"), "the echo door's greeting")
    seats = wait_for(lambda: os.path.isdir(e2e.seats(session))
                     and os.listdir(e2e.seats(session)), "the call's seat")
    return caller, seats[0], watcher


def chat_watcher_gone(session):
    """The watcher who holds the keyboard starts chat, then is gone (killed,
    or its terminal closed). Nobody is left to press ESC: chat ends as if
    the sysop had, as a prompt's line ends empty when its watcher leaves,
    instead of keeping the caller in it until the time runs out."""
    caller, name, watch = headless_listener_call(session)
    session.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "26",
                 "env LANG=C.UTF-8 MORVAN_SEAT_DIR='%s' '%s' %s; sleep 600"
                 % (e2e.seats(session), watch, name))
    wait_for(lambda: session.shows("your keys go to the door"), "the watcher at the keyboard")
    session.keys("M-c")
    wait_for(lambda: caller.saw("this is the Sysop."), "chat's greeting to the caller")
    watcher = session.door_pid()
    check(watcher is not None, "no watcher process")
    os.kill(watcher, signal.SIGKILL)
    wait_for(lambda: caller.saw("Sysop Chat Mode Ended."), "chat to end with its watcher gone")
    caller.send(b"q")
    wait_for(lambda: caller.saw("Goodbye"), "the echo door to take the caller's Q again")
    caller.hang_up()


if __name__ == "__main__":
    e2e.main(globals())
