#!/usr/bin/env python3
"""The wall example door on the real binary: the caller's screen size asked
of the terminal on the line, with a key typed before the answer kept; the
door's name on the status line; a line written to the door's data file in
UTF-8 and read back in code page 437."""
# ctest: screen_size wall_line
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402

QUERY = b"\x1b[s\x1b[999;999H\x1b[6n\x1b[u"


def wall(session):
    e2e.MORVAN = os.path.join(os.path.dirname(e2e.MORVAN), "examples", "wall_door")
    check(os.access(e2e.MORVAN, os.X_OK), "no wall door at " + e2e.MORVAN)
    caller = e2e.door_on_pty(session, env={"MORVAN_DATA_DIR": session.path("data")})
    wait_for(lambda: QUERY.decode() in caller.text(), "the size question")
    return caller


def screen_size(session):
    """The caller's Q comes before the terminal's answer: the answer gives
    the size shown, and the Q still picks Quit in the menu after it."""
    caller = wall(session)
    check(not caller.saw("Your screen"), "the frame was drawn before the answer")
    caller.send(b"Q")
    caller.send(b"\x1b[50;132R")
    wait_for(lambda: caller.saw("Your screen: 132 x 50"), "the reported size")
    wait_for(lambda: caller.saw("Goodbye, John Doe."), "the Q typed meanwhile")
    e2e.ended_cleanly(session)


def wall_line(session):
    """No answer: the guess after a bounded wait. The door's name stands on
    the status line with the terminal's label; the caller's code page 437
    line is kept in UTF-8 and shown back in code page 437."""
    caller = wall(session)
    wait_for(lambda: caller.saw("Your screen: 80 x 24 (a guess)"), "the guessed size")
    pane = session.pane()
    check(" WALL v1.0" in pane and "(ANSI)" in pane, "the title row is not the door's:\n" + pane)
    check("MORVAN v1.00" not in pane, "the program's name is still on the title row")
    caller.send(b"W")
    wait_for(lambda: caller.saw("Your line: "), "the line field")
    caller.send(b"caf\x82 \xc9\xcd\xbb\r")
    wait_for(lambda: caller.saw("On the wall."), "the line written")
    check(session.read("data/WALL.DAT") == "John Doe\tcafé ╔═╗\n",
          "the data file holds %r" % session.read("data/WALL.DAT"))
    check(sorted(os.listdir(session.path("data"))) == ["WALL.DAT"], "something left aside")
    caller.send(b" ")
    caller.send(b"R")
    wait_for(lambda: caller.saw("John Doe: caf\x82 \xc9\xcd\xbb"),
             "the line read back in code page 437")
    caller.send(b" ")
    caller.send(b"Q")
    wait_for(lambda: caller.saw("Goodbye, John Doe."), "the goodbye")
    e2e.ended_cleanly(session)


if __name__ == "__main__":
    e2e.main(globals())
