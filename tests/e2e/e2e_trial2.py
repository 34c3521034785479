#!/usr/bin/env python3
"""Today's BBS set-ups tried as a sysop meets them: the telnet listener
with Debian's telnet client, and the seat directory after a door is
killed, a chat whose watcher left."""
# ctest: telnet_screen_rows stale_seat_listing chat_watcher_gone
import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import e2e_seat  # noqa: E402
import e2e_sysop  # noqa: E402
import e2e_telnet  # noqa: E402
from e2e import check, wait_for  # noqa: E402

def row_of(text, screen):
    rows = [i for i, row in enumerate(screen.split("\n")) if text in row]
    return rows[0] if rows else None


def telnet_screen_rows(session):
    """A telnet client in a Linux terminal has printed its own lines
    ("Trying ...", "Connected to ...") when the door clears the screen: the
    clear must leave the cursor at the top, as on the sysop's screen, or
    every row the caller sees is lower than the sysop's."""
    e2e_telnet.call_through_listener(session)
    title = "MV-System Command Menu"
    wait_for(lambda: title in e2e_telnet.caller_pane(session), "the menu on the telnet client")
    e2e.at_menu(session)
    local, caller = row_of(title, session.pane()), row_of(title, e2e_telnet.caller_pane(session))
    check(local == caller, "the menu's title is on row %s for the sysop, row %s for the caller"
          % (local, caller))


def stale_seat_listing(session):
    """Only SIGKILL leaves a seat behind. A listing that finds nothing but
    such a seat says no door is running, as it does for an empty directory,
    rather than printing nothing at all."""
    seats = e2e_seat.seats(session)
    os.makedirs(seats, mode=0o700)
    stale = socket.socket(socket.AF_UNIX)
    stale.bind(os.path.join(seats, "4"))
    stale.close()
    listing = subprocess.run([e2e_seat.tool("morvan-watch")], env=e2e_seat.env_for(session),
                             capture_output=True, text=True, timeout=e2e.WAIT,
                             stdin=subprocess.DEVNULL)
    said = listing.stdout + listing.stderr
    check("no door is running" in said, "the listing of a stale seat said %r" % said)


def headless_listener_call(session):
    """The listener as the README gives it, with the echo door: each call
    headless, in a session of its own; the caller a plain socket."""
    watcher = e2e_seat.tool("morvan-watch")
    e2e_sysop.use_example()
    session.write("listen.sh", "#!/bin/sh\ncd '%s'\nexport LANG=C.UTF-8 MORVAN_SEAT_DIR='%s'\n"
                  "exec '%s' --port 0 '%s' 2> stderr.txt\n"
                  % (session.dir, e2e_seat.seats(session), e2e_telnet.LISTENER, e2e.MORVAN))
    os.chmod(session.path("listen.sh"), 0o755)
    session.tmux("new-session", "-d", "-s", "listener", "-x", "80", "-y", "25",
                 session.path("listen.sh"))
    port = wait_for(lambda: e2e_telnet.listening_port(
        session.tmux("capture-pane", "-p", "-t", "listener")), "the listener's port")
    sock = socket.create_connection(("127.0.0.1", port))
    caller = e2e.Caller(sock.fileno(), sock)
    wait_for(lambda: caller.saw("Press Q to leave"), "the echo door's greeting")
    seats = wait_for(lambda: os.path.isdir(e2e_seat.seats(session))
                     and os.listdir(e2e_seat.seats(session)), "the call's seat")
    return caller, seats[0], watcher


def chat_watcher_gone(session):
    """The watcher who holds the keyboard starts chat, then is gone (killed,
    or its terminal closed). Nobody is left to press ESC: chat ends as if
    the sysop had, as a prompt's line ends empty when its watcher leaves,
    instead of keeping the caller in it until the time runs out."""
    caller, name, watch = headless_listener_call(session)
    session.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "26",
                 "env LANG=C.UTF-8 MORVAN_SEAT_DIR='%s' '%s' %s; sleep 600"
                 % (e2e_seat.seats(session), watch, name))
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
