#!/usr/bin/env python3
"""Telnet callers: the README's listener with Debian's telnet client as the
caller, the listener's flags (its help, the caller limit, node numbering),
a DOOR32.SYS start on a socket that is not standard input, FFh both ways,
a caller whose terminal takes UTF-8, and the client's rows kept as the
sysop's after its own lines."""
# ctest: telnet_listener telnet_echo listener_usage listener_limit listener_nodes listener_call door32_socket ff_byte utf8_caller telnet_screen_rows listener_name_in_cp437
import atexit
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402

# What a telnet negotiation byte would look like on a CP437 screen: IAC,
# WILL, WONT, DO, DONT as their glyphs.
NEGOTIATION_GLYPHS = ("\u00a0", "\u221a", "\u207f", "\u00b2", "\u25a0")


def caller_pane(session):
    return session.tmux("capture-pane", "-p", "-t", "caller")


def no_negotiation(session):
    for screen, text in (("local", session.pane()), ("caller's", caller_pane(session))):
        check(not any(g in text for g in NEGOTIATION_GLYPHS),
              "telnet negotiation shows on the %s screen:\n%s" % (screen, text))


def call_through_listener(session, env=None, flags=""):
    """The listener in the door's pane, its doors on that pane's terminal
    (--console), Debian's telnet in the caller's. The
    port's leading "-" makes the client negotiate as it does on port 23:
    the door must take all of it out of what it reads."""
    exports = "".join(" %s='%s'" % item for item in (env or {}).items())
    session.write("listen.sh", "#!/bin/sh\ncd '%s'\nexport LANG=C.UTF-8 MORVAN_DRIVE_C='%s'%s\n"
                  "exec '%s' --console --port 0 %s '%s' 2> stderr.txt\n"
                  % (session.dir, session.path("drive_c"), exports, e2e.LISTENER, flags, e2e.MORVAN))
    os.chmod(session.path("listen.sh"), 0o755)
    session.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25",
                 session.path("listen.sh"))
    port = wait_for(lambda: e2e.listening_port(session.pane()), "the listener's port")
    session.tmux("new-session", "-d", "-s", "caller", "-x", "80", "-y", "25",
                 "telnet -- 127.0.0.1 -%d; sleep 600" % port)


def installed(session):
    """The listener as cmake --install lays it out: morvan-telnet beside the
    morvan it runs when given no door."""
    bindir = session.path("bin")
    os.makedirs(bindir)
    shutil.copy(e2e.LISTENER, os.path.join(bindir, "morvan-telnet"))
    os.symlink(e2e.MORVAN, os.path.join(bindir, "morvan"))
    return [os.path.join(bindir, "morvan-telnet")]


def headless_listener(session, *flags, program=None):
    """The listener with its doors headless, as a sysop runs it for callers;
    gone when the scenario ends. Its port and the seat directory."""
    seats = e2e.seats(session)
    env = e2e.env_for(session)
    del env["MORVAN_TELNET"]  # the listener's doors speak telnet, as installed
    command = program or [e2e.LISTENER, e2e.MORVAN]
    with open(session.path("stderr.txt"), "w") as stderr:
        listener = subprocess.Popen(command[:1] + ["--port", "0", *flags] + command[1:],
                                    cwd=session.dir, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=stderr, text=True, start_new_session=True)
    atexit.register(lambda: listener.poll() is None and os.killpg(listener.pid, signal.SIGTERM))
    port = e2e.listening_port(listener.stdout.readline())
    check(port is not None, "the listener did not say its port")
    return port, seats


def dial(port):
    caller = socket.create_connection(("127.0.0.1", port), timeout=e2e.WAIT)
    return e2e.Caller(caller.fileno(), caller)


def closed_by_door(caller):
    """True once the far end has closed the connection."""
    return not caller.thread.is_alive()


def telnet_listener(session):
    """The menu reaches a real telnet client intact with the caller's name
    and minutes the listener was given, the client's negotiation shows on
    neither screen, and Enter at the final prompt ends the call and closes
    the connection."""
    call_through_listener(session, flags="--name 'Ann Caller' --minutes 25")
    wait_for(lambda: "MV-System Command Menu" in caller_pane(session),
             "the menu on the telnet client")
    e2e.at_menu(session)
    wait_for(lambda: session.shows("Ann Caller"), "the caller's name on the status line")
    check(e2e.minutes_left(session) in ("25", "24"),
          "the status line shows %r minutes, not 25" % e2e.minutes_left(session))
    no_negotiation(session)
    session.keys("Enter")
    wait_for(lambda: "Press [Enter] to quit this Program." in caller_pane(session),
             "the final Enter wait on the telnet client")
    session.tmux("send-keys", "-t", "caller", "Enter")
    wait_for(lambda: "Connection closed by foreign host" in caller_pane(session),
             "the door to end the call and close the connection")


def telnet_echo(session):
    """The echo door through the listener: what the client types comes back
    on both screens as typed, with nothing of its negotiation among it."""
    e2e.use_example()
    call_through_listener(session)
    wait_for(lambda: "Press Q to leave" in caller_pane(session), "the greeting on the client")
    session.tmux("send-keys", "-t", "caller", "-l", "hello")
    session.tmux("send-keys", "-t", "caller", "Enter")
    wait_for(lambda: "hello" in [r.rstrip() for r in session.pane().split("\n")],
             "the typed line alone on its row of the local screen")
    wait_for(lambda: "hello" in caller_pane(session), "the echo on the client")
    # The listener asks the client to leave echoing to the door.
    check(caller_pane(session).count("hello") == 1, "the client echoed the line itself too")
    no_negotiation(session)
    session.tmux("send-keys", "-t", "caller", "q", "Enter")
    wait_for(lambda: "Connection closed by foreign host" in caller_pane(session),
             "the door to end the call and close the connection")
    check("Goodbye, Telnet Guest." in caller_pane(session), "no goodbye on the client")


def project_version():
    with open(os.path.join(e2e.REPO, "CMakeLists.txt")) as f:
        return re.search(r"project\(morvan VERSION ([0-9.]+)", f.read()).group(1)


def listener_usage(session):
    """--help and --version answer and end; a flag's missing value or a bad
    one is an error, never a port or a door named "--help"."""
    def run(*args):
        return subprocess.run([e2e.LISTENER, *args, e2e.MORVAN], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=e2e.WAIT)
    shown = run("--help")
    check(shown.returncode == 0 and "--limit" in shown.stdout and "--node" in shown.stdout,
          "--help: %r" % shown)
    check("listens" not in shown.stdout, "--help started listening")
    version = run("--version")
    check(version.returncode == 0 and version.stdout.strip() == "morvan-telnet "
          + project_version(), "--version: %r" % version.stdout)
    for bad in (("--port", "--help"), ("--port", "70000"), ("--node", "5-2"),
                ("--minutes", "0"), ("--name", "a\r\nb"), ("--limit", "x")):
        refused = run(*bad)
        check(refused.returncode == 2 and "listens" not in refused.stdout,
              "%s was taken: %r" % (" ".join(bad), refused))
    check(run("--call", "--node", "1-4").returncode != 0, "--call took a range of nodes")


def listener_limit(session):
    """--limit 2: the third caller reads that the lines are busy and is
    closed, while the first two keep their doors to the end of their calls;
    once one has ended, the next caller gets a door again. Before the limit,
    200 idle connections gave 200 doors."""
    port, _ = headless_listener(session, "--limit", "2")
    first, second = dial(port), dial(port)
    for caller in (first, second):
        wait_for(lambda: caller.saw("Press [Enter] to quit this Program."), "a door for each")
    third = dial(port)
    wait_for(lambda: third.saw("busy"), "the busy notice to the third caller")
    wait_for(lambda: closed_by_door(third), "the third caller to be closed")
    check("MV-System" not in third.text(), "the third caller got a door")
    for caller in (first, second):
        check(not closed_by_door(caller), "a caller inside the limit lost the door")
    first.send(b"\r")
    wait_for(lambda: closed_by_door(first), "the first call to end")
    fourth = dial(port)
    wait_for(lambda: fourth.saw("Press [Enter] to quit this Program."),
             "a door for the caller after a line came free")
    for caller in (second, fourth):
        caller.send(b"\r")
        wait_for(lambda: closed_by_door(caller), "the call to end")


def listener_nodes(session):
    """Two callers at once get nodes 1 and 2 (their seats, and the caller
    named by --name on both); when node 1 ends, the next caller gets it
    again. Before, every call was node <pid>. The listener is laid out as
    installed and finds its door beside it."""
    port, seats = headless_listener(session, "--node", "1-3", "--name", "Ann Caller",
                                    program=installed(session))
    first, second = dial(port), dial(port)
    wait_for(lambda: sorted(os.listdir(seats)) == ["1", "2"] if os.path.isdir(seats) else None,
             "the seats of nodes 1 and 2")
    listing = subprocess.run([e2e.tool("morvan-watch")], env=e2e.env_for(session),
                             capture_output=True, text=True, timeout=e2e.WAIT,
                             stdin=subprocess.DEVNULL).stdout
    check(listing.count("Ann Caller") == 2, "the listing does not name the caller: %r" % listing)
    first.send(b"\r")
    wait_for(lambda: closed_by_door(first), "node 1's call to end")
    wait_for(lambda: os.listdir(seats) == ["2"], "node 1 to be free")
    third = dial(port)
    wait_for(lambda: sorted(os.listdir(seats)) == ["1", "2"], "node 1 for the next caller")
    for caller in (second, third):
        caller.send(b"\r")
        wait_for(lambda: closed_by_door(caller), "the call to end")


def listener_call(session):
    """--call, as xinetd or systemd's Accept=yes run it: the connection on
    standard input and output gets its door with the node, name and minutes
    given, and the program ends with the door's status."""
    env = e2e.env_for(session)
    del env["MORVAN_TELNET"]
    ours, theirs = socket.socketpair()
    call = subprocess.Popen([e2e.LISTENER, "--call", "--node", "7", "--name", "Ann Caller",
                             "--minutes", "9", e2e.MORVAN], cwd=session.dir, env=env,
                            stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    theirs.close()
    atexit.register(lambda: call.poll() is None and call.kill())
    caller = e2e.Caller(ours.fileno(), ours)
    wait_for(lambda: caller.saw("Press [Enter] to quit this Program."), "the door on the call")
    listing = subprocess.run([e2e.tool("morvan-watch")], env=e2e.env_for(session),
                             capture_output=True, text=True, timeout=e2e.WAIT,
                             stdin=subprocess.DEVNULL).stdout
    check(re.search(r"^7 +Ann Caller .* 9 min", listing, re.M),
          "node 7, its caller and minutes are not listed: %r" % listing)
    caller.send(b"\r")
    check(call.wait(timeout=e2e.WAIT) == 0, "--call did not end with the door's status 0")
    caller.hang_up()


def send_apart(caller, *pieces):
    """Each piece its own read at the door."""
    for piece in pieces:
        caller.send(piece)
        time.sleep(0.1)


def ff_byte(session):
    """FFh typed as IAC IAC comes to the door as one byte, and the door's
    echo of it goes back as IAC IAC: the client gets its FFh intact."""
    caller = e2e.example_on_socket(session)
    send_apart(caller, b"<\xff", b"\xff\xff\xfb", b"\x18>")
    wait_for(lambda: caller.saw("<\xff\xff>"), "the FFh echoed as IAC IAC")
    wait_for(lambda: "<\u00a0>" in [r.rstrip() for r in session.pane().split("\n")],
             "the FFh alone between its brackets on the local screen")
    e2e.leave(session, caller)
    caller.hang_up()


def utf8_caller(session):
    """MORVAN_CHARSET=utf-8: the caller's UTF-8 comes to the door as code
    page 437 (a negotiation inside a character is taken out first), and the
    door's code page 437 goes back as UTF-8; the sysop sees the glyphs."""
    caller = e2e.example_on_socket(session, {"MORVAN_CHARSET": "utf-8"})
    send_apart(caller, b"[\xc3", b"\xff\xfb\x18", b"\xa9\xe2\x96", b"\x91]")
    wait_for(lambda: session.shows("[\u00e9\u2591]"), "the typed characters on the local screen")
    wait_for(lambda: "[\u00e9\u2591]".encode() in caller.data, "the echo in UTF-8")
    check(b"\x82" not in caller.data and b"\xb0" not in caller.data,
          "code page 437 bytes reached a UTF-8 caller")
    e2e.leave(session, caller)
    caller.hang_up()


def door32_socket(session):
    """DOOR32.SYS comm type 2 names the caller's socket as descriptor 5:
    with no machine setting, the door speaks telnet on it."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    session.write("node1/door32.sys", "\r\n".join(
        ["2", "5", "38400", "Test BBS", "1", "Jane Roe", "jroe", "10", "60", "1", "1"]) + "\r\n")
    session.write("connect.py", "import os, socket, sys\n"
                  "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
                  "os.dup2(s.fileno(), 5)\ns.close()\n"
                  "os.execv(sys.argv[2], sys.argv[2:])\n")
    session.start({}, args=("node1/door32.sys",), launcher="python3 connect.py %d " % port)
    listener.settimeout(e2e.WAIT)
    conn, _ = listener.accept()
    caller = e2e.Caller(conn.fileno(), conn)
    # A client's opening negotiation, split across two writes.
    caller.send(b"\xff\xfd\x03\xff\xfb")
    time.sleep(0.1)
    caller.send(b"\x18\xff\xfa\x18\x00xterm\xff\xf0")
    e2e.at_menu(session)
    wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    check(session.shows("Jane Roe"), "the caller's name is not on the status line")
    check(not any(g in session.pane() for g in NEGOTIATION_GLYPHS),
          "telnet negotiation shows on the local screen:\n" + session.pane())
    e2e.to_final_wait(session, caller)
    caller.send(b"\r\x00")
    e2e.ended_cleanly(session)
    caller.hang_up()


def row_of(text, screen):
    rows = [i for i, row in enumerate(screen.split("\n")) if text in row]
    return rows[0] if rows else None


def telnet_screen_rows(session):
    """A telnet client in a Linux terminal has printed its own lines
    ("Trying ...", "Connected to ...") when the door clears the screen: the
    clear must leave the cursor at the top, as on the sysop's screen, or
    every row the caller sees is lower than the sysop's."""
    call_through_listener(session)
    title = "MV-System Command Menu"
    wait_for(lambda: title in caller_pane(session), "the menu on the telnet client")
    e2e.at_menu(session)
    local, caller = row_of(title, session.pane()), row_of(title, caller_pane(session))
    check(local == caller, "the menu's title is on row %s for the sysop, row %s for the caller"
          % (local, caller))


def listener_name_in_cp437(session):
    """The listener's --name is the sysop's UTF-8 and goes into a drop file,
    which the door reads as code page 437: "Jörg" was written in UTF-8 and
    greeted the caller as "J├╢rg" (`morvan-telnet --name Jörg`). A letter
    code page 437 lacks becomes "?"."""
    env = e2e.env_for(session)
    del env["MORVAN_TELNET"]
    ours, theirs = socket.socketpair()
    call = subprocess.Popen([e2e.LISTENER, "--call", "--node", "3", "--name", "Jörg ☃",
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
