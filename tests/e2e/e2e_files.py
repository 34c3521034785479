#!/usr/bin/env python3
"""Drop files on the host: the file the BBS named, a command tail from a
CR LF script, DOOR32.SYS."""
# ctest: stale_upper tail_cr door32_serial door32_truncated
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check  # noqa: E402


def door32_sys(comm="1", handle="0", real_name="Jane Roe", alias="jroe", emulation="1"):
    lines = [comm, handle, "38400", "Synchronet 3.19b", "7", real_name, alias, "50", "60",
             emulation, "1"]
    return "\r\n".join(lines) + "\r\n"


def _runs_for(session, caller, name):
    e2e.at_menu(session)
    e2e.wait_for(lambda: caller.saw("MV-System Command Menu"), "the menu on the caller's side")
    e2e.wait_for(lambda: session.shows(name), "the caller's name %r on the status line" % name)
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)


def stale_upper(session):
    """node1/door.sys is read, not another caller's node1/DOOR.SYS beside it."""
    session.write("node1/DOOR.SYS", e2e.door_sys().replace("JOHN DOE", "STALE CALLER"))
    caller = e2e.door_on_pty(session, args=("node1/door.sys",))
    e2e.at_menu(session)
    check(not session.shows("Stale Caller"), "the stale upper-case file was read")
    _runs_for(session, caller, "John Doe")


def tail_cr(session):
    """A door script saved with CR LF passes the name with a CR after it."""
    caller = e2e.door_on_pty(session, args=("\"$(printf 'NODE1/DOOR.SYS\\r')\"",))
    _runs_for(session, caller, "John Doe")


def door32_serial(session):
    """A lower-case door32.sys with comm type 1: port 1 through its setting."""
    session.write("node1/door32.sys", door32_sys())
    caller = e2e.door_on_pty(session, args=("NODE1/DOOR32.SYS",))
    e2e.at_menu(session)
    check(session.shows("38400 Baud"), "the status line does not show the line")
    _runs_for(session, caller, "Jane Roe")


def door32_truncated(session):
    """A DOOR32.SYS cut short: status 1 and the reason on stderr."""
    session.write("node1/door32.sys", "\r\n".join(door32_sys().split("\r\n")[:10]))
    run = subprocess.run([e2e.MORVAN, "node1/door32.sys"], capture_output=True, text=True,
                         cwd=session.dir, start_new_session=True, stdin=subprocess.DEVNULL,
                         timeout=e2e.WAIT)
    check(run.returncode == 1, "the exit status is %d, not 1" % run.returncode)
    check("NODE1/DOOR32.SYS is incomplete: line 11 of 11" in run.stderr,
          "stderr does not tell: %r" % run.stderr)


if __name__ == "__main__":
    e2e.main(globals())
