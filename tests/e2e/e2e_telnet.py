#!/usr/bin/env python3
"""Telnet callers: the README's listener with Debian's telnet client as the
caller, a DOOR32.SYS start on a socket that is not standard input, FFh
both ways, and a caller whose terminal takes UTF-8."""
# ctest: telnet_listener telnet_echo door32_socket ff_byte utf8_caller
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import e2e_sysop  # noqa: E402
from e2e import check, wait_for  # noqa: E402

LISTENER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                        "telnet-listener")
# What a telnet negotiation byte would look like on a CP437 screen: IAC,
# WILL, WONT, DO, DONT as their glyphs.
NEGOTIATION_GLYPHS = ("\u00a0", "\u221a", "\u207f", "\u00b2", "\u25a0")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def caller_pane(session):
    return session.tmux("capture-pane", "-p", "-t", "caller")


def no_negotiation(session):
    for screen, text in (("local", session.pane()), ("caller's", caller_pane(session))):
        check(not any(g in text for g in NEGOTIATION_GLYPHS),
              "telnet negotiation shows on the %s screen:\n%s" % (screen, text))


def call_through_listener(session, env=None):
    """The listener in the door's pane, its doors on that pane's terminal
    (--console), Debian's telnet in the caller's. The
    port's leading "-" makes the client negotiate as it does on port 23:
    the door must take all of it out of what it reads."""
    port = free_port()
    exports = "".join(" %s='%s'" % item for item in (env or {}).items())
    session.write("listen.sh", "#!/bin/sh\ncd '%s'\nexport LANG=C.UTF-8 MORVAN_DRIVE_C='%s'%s\n"
                  "exec '%s' --console %d '%s' 2> stderr.txt\n"
                  % (session.dir, session.path("drive_c"), exports, LISTENER, port, e2e.MORVAN))
    os.chmod(session.path("listen.sh"), 0o755)
    session.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25",
                 session.path("listen.sh"))
    wait_for(lambda: session.shows("listens for telnet callers"), "the listener")
    session.tmux("new-session", "-d", "-s", "caller", "-x", "80", "-y", "25",
                 "telnet -- 127.0.0.1 -%d; sleep 600" % port)


def telnet_listener(session):
    """The menu reaches a real telnet client intact, the client's
    negotiation shows on neither screen, and Enter at the final prompt ends
    the call and closes the connection."""
    call_through_listener(session)
    wait_for(lambda: "MV-System Command Menu" in caller_pane(session),
             "the menu on the telnet client")
    e2e.at_menu(session)
    wait_for(lambda: session.shows("Telnet Guest"), "the caller's name on the status line")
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
    e2e_sysop.use_example()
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


def send_apart(caller, *pieces):
    """Each piece its own read at the door."""
    for piece in pieces:
        caller.send(piece)
        time.sleep(0.1)


def ff_byte(session):
    """FFh typed as IAC IAC comes to the door as one byte, and the door's
    echo of it goes back as IAC IAC: the client gets its FFh intact."""
    caller = e2e_sysop.example_on_socket(session)
    send_apart(caller, b"<\xff", b"\xff\xff\xfb", b"\x18>")
    wait_for(lambda: caller.saw("<\xff\xff>"), "the FFh echoed as IAC IAC")
    wait_for(lambda: "<\u00a0>" in [r.rstrip() for r in session.pane().split("\n")],
             "the FFh alone between its brackets on the local screen")
    e2e_sysop.leave(session, caller)
    caller.hang_up()


def utf8_caller(session):
    """MORVAN_CHARSET=utf-8: the caller's UTF-8 comes to the door as code
    page 437 (a negotiation inside a character is taken out first), and the
    door's code page 437 goes back as UTF-8; the sysop sees the glyphs."""
    caller = e2e_sysop.example_on_socket(session, {"MORVAN_CHARSET": "utf-8"})
    send_apart(caller, b"[\xc3", b"\xff\xfb\x18", b"\xa9\xe2\x96", b"\x91]")
    wait_for(lambda: session.shows("[\u00e9\u2591]"), "the typed characters on the local screen")
    wait_for(lambda: "[\u00e9\u2591]".encode() in caller.data, "the echo in UTF-8")
    check(b"\x82" not in caller.data and b"\xb0" not in caller.data,
          "code page 437 bytes reached a UTF-8 caller")
    e2e_sysop.leave(session, caller)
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


if __name__ == "__main__":
    e2e.main(globals())
