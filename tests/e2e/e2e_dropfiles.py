#!/usr/bin/env python3
"""Drop files as real BBSes write them, and the sysop's MORVAN_GRAPHICS
over the mode they give."""
# ctest: graphics_setting graphics_refused
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check  # noqa: E402

REAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup", "real")


def copy_real(session, source, relative):
    with open(os.path.join(REAL, source), "rb") as f:
        data = f.read()
    path = session.path(relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def graphics_setting(session):
    """ENiGMA's DORINFO1.DEF says 2 (AVATAR) for an ANSI caller: with
    MORVAN_GRAPHICS=ansi the caller gets ANSI colour, no AVATAR command,
    and the status line says ANSI."""
    copy_real(session, "enigma/DORINFO1.DEF", "node1/DORINFO1.DEF")
    caller = e2e.door_on_pty(session, env={"MORVAN_GRAPHICS": "ansi"},
                             args=("node1/DORINFO1.DEF",))
    e2e.at_menu(session)
    e2e.wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    check(session.shows("(ANSI)"), "the status line does not say ANSI")
    check("\x16" not in caller.text(), "the caller got AVATAR commands")
    check("\x1b[" in caller.text(), "the caller got no ANSI sequence")
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)


def graphics_refused(session):
    """A MORVAN_GRAPHICS the door does not know is a failed start that says why."""
    env = dict(os.environ, MORVAN_GRAPHICS="rip")
    run = subprocess.run([e2e.MORVAN, "node1/door.sys"], capture_output=True, text=True,
                         cwd=session.dir, env=env, start_new_session=True,
                         stdin=subprocess.DEVNULL, timeout=e2e.WAIT)
    check(run.returncode == 1, "the exit status is %d, not 1" % run.returncode)
    check("MORVAN_GRAPHICS" in run.stderr and "rip" in run.stderr,
          "stderr does not tell: %r" % run.stderr)


if __name__ == "__main__":
    e2e.main(globals())
