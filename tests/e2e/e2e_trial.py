#!/usr/bin/env python3
"""The door as a sysop first meets it: the README's own commands, run as
written from a BBS's directory."""
# ctest: run_from_bbs_directory unknown_terminal_type drive_without_directory
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def stand_in_repository(session):
    """A copy of tools/run in a repository of its own whose build is the
    door under test: its set-up and cmake do nothing, so only the script's
    own handling of directories is tried."""
    root = session.path("repo")
    os.makedirs(os.path.join(root, "tools"))
    os.makedirs(os.path.join(root, "build", "release"))
    os.makedirs(os.path.join(root, "bin"))
    shutil.copy(os.path.join(REPO, "tools", "run"), os.path.join(root, "tools", "run"))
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
