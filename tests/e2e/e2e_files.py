#!/usr/bin/env python3
"""Drop files on the host: the file the BBS named, a command tail from a
CR LF script, DOOR32.SYS, a relative path from the node's directory
through tools/run, and a drive the machine has no directory for."""
# ctest: stale_upper tail_cr door32_serial door32_truncated door32_handle_not_handed options run_from_bbs_directory drive_without_directory
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402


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


def door32_handle_not_handed(session):
    """A DOOR32.SYS socket handle the BBS did not hand over: 3 and 4 with
    nothing inherited there (once the door's own wake pipe, a call with
    nobody until the time limit, at 4 at full CPU), and ENiGMA's -1. Each
    is a failed start at once, and -1 names the setting such a BBS needs."""
    for handle, says in [("3", "handle 3 is not a descriptor the BBS handed over"),
                         ("4", "handle 4 is not a descriptor the BBS handed over"),
                         ("-1", "needs MORVAN_LINE=fd:0")]:
        session.write("node1/door32.sys", door32_sys(comm="2", handle=handle))
        env = {k: v for k, v in os.environ.items() if not k.startswith("MORVAN_")}
        started = time.monotonic()
        run = subprocess.run([e2e.MORVAN, "node1/door32.sys"], capture_output=True, text=True,
                             cwd=session.dir, env=env, start_new_session=True,
                             stdin=subprocess.DEVNULL, close_fds=True, timeout=e2e.WAIT)
        check(run.returncode == 1, "handle %s: the exit status is %d, not 1" % (handle, run.returncode))
        check(says in run.stderr, "handle %s: stderr does not tell: %r" % (handle, run.stderr))
        check("COM1" not in run.stderr, "handle %s: the message speaks of COM1: %r" % (handle, run.stderr))
        check(time.monotonic() - started < 5, "handle %s: the failed start took long" % handle)


def options(session):
    """--help and --version answer and exit 0; an unknown option is no drop
    file's name: usage on stderr and status 1."""
    def run(*args):
        return subprocess.run([e2e.MORVAN] + list(args), capture_output=True, text=True,
                              cwd=session.dir, stdin=subprocess.DEVNULL, timeout=e2e.WAIT)
    helped = run("--help")
    check(helped.returncode == 0 and helped.stdout.startswith("usage: morvan"),
          "--help: %d %r" % (helped.returncode, helped.stdout))
    version = run("--version")
    check(version.returncode == 0 and re.fullmatch(r"morvan \d+\.\d+\.\d+\n", version.stdout),
          "--version: %d %r" % (version.returncode, version.stdout))
    unknown = run("--door.sys")
    check(unknown.returncode == 1 and "unknown option --door.sys" in unknown.stderr
          and "usage: morvan" in unknown.stderr, "--door.sys: %d %r" % (unknown.returncode, unknown.stderr))
    check(unknown.stdout == "", "an unknown option wrote to standard output")


def stand_in_repository(session):
    """A copy of tools/run in a repository of its own whose build is the
    door under test: its set-up and cmake do nothing, so only the script's
    own handling of directories is tried."""
    root = session.path("repo")
    os.makedirs(os.path.join(root, "tools"))
    os.makedirs(os.path.join(root, "build", "release"))
    os.makedirs(os.path.join(root, "bin"))
    shutil.copy(os.path.join(e2e.REPO, "tools", "run"), os.path.join(root, "tools", "run"))
    for stub in ("tools/setup", "bin/cmake"):
        session.write(os.path.join("repo", stub), "#!/bin/sh\nexit 0\n")
        os.chmod(session.path(os.path.join("repo", stub)), 0o755)
    os.symlink(e2e.MORVAN, os.path.join(root, "build", "release", "morvan"))
    return root


def run_from_bbs_directory(session):
    """tools/run with a relative drop-file path, started in the node's
    directory: the door reads that file, and drive C: is that directory."""
    root = stand_in_repository(session)
    session.write("morvn/menu.bat", "echo menu > batch.out\n")
    door, e2e.MORVAN = e2e.MORVAN, os.path.join(root, "tools", "run")
    try:
        caller = e2e.door_on_pty(session, {"PATH": root + "/bin:" + os.environ["PATH"]},
                                 args=("node1/DOOR.SYS",), before="unset MORVAN_DRIVE_C\n")
    finally:
        e2e.MORVAN = door
    e2e.at_menu(session)
    check("John Doe" in session.pane(), "the drop file in the start directory was not read")
    session.keys("2", "Enter")
    wait_for(lambda: session.read("batch.out") == "menu\n",
             "the batch file on the default drive C: (the start directory)")
    e2e.at_menu(session)
    e2e.to_final_wait(session, caller)
    e2e.caller_ends(session, caller)


def drive_without_directory(session):
    """A drop file named on a drive the machine has no directory for (a
    DOS path kept from the old set-up): the error says which setting is
    missing, once, besides the error itself."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("MORVAN_DRIVE_")}
    run = subprocess.run([e2e.MORVAN, "D:\\BBS\\NODE1\\DOOR.SYS"], cwd=session.dir, env=env,
                         capture_output=True, text=True, stdin=subprocess.DEVNULL,
                         start_new_session=True, timeout=e2e.WAIT)
    check(run.returncode == 1, "the exit status is %d, not 1" % run.returncode)
    check("D:\\BBS\\NODE1\\DOOR.SYS not found" in run.stderr, "no error: %r" % run.stderr)
    check(run.stderr.count("MORVAN_DRIVE_D") == 1, "the missing setting is not named once: %r"
          % run.stderr)


if __name__ == "__main__":
    e2e.main(globals())
