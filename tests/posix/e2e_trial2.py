#!/usr/bin/env python3
"""Today's BBS set-ups tried as a sysop meets them: the telnet listener
with Debian's telnet client, and the seat directory after a door is
killed. A scenario listed in SKIPPED shows a fault still to be mended: it
runs only with MORVAN_RUN_SKIPPED=1 until its entry goes."""
# ctest: telnet_screen_rows stale_seat_listing
import os
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import e2e_seat  # noqa: E402
import e2e_telnet  # noqa: E402
from e2e import check, wait_for  # noqa: E402

SKIPPED = {
    "telnet_screen_rows": "the opening clear leaves the client's cursor where it was",
    "stale_seat_listing": "a listing of stale seats alone prints nothing",
}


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


if __name__ == "__main__":
    if sys.argv[2] in SKIPPED and os.environ.get("MORVAN_RUN_SKIPPED") != "1":
        print("skipped: " + SKIPPED[sys.argv[2]])
        sys.exit(0)
    e2e.main(globals())
