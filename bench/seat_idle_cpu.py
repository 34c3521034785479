#!/usr/bin/env python3
"""CPU of a headless door and of morvan-watch sitting at it while nothing
changes: at the menu's prompt (the watcher holds the keyboard), at the
final Enter wait, and while the sysop's shell runs on the watcher's
terminal (the example echo door, Alt-J; the door waits for the shell).
Each over SECONDS, as a percentage of one core, door and watcher apart and
together.

    bench/seat_idle_cpu.py [path/to/morvan] [SECONDS]
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

MORVAN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/morvan")
WATCH = os.path.join(os.path.dirname(MORVAN), "morvan-watch")
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
TICKS = os.sysconf("SC_CLK_TCK")


def cpu(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_for(predicate, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    raise SystemExit("timed out")


def drain(sock):
    while True:
        try:
            if not sock.recv(65536):
                return
        except OSError:
            return


def measure(work, at_prompt, shell=False):
    seats = os.path.join(work, "seats")
    env = dict(os.environ, LANG="C.UTF-8", MORVAN_SEAT_DIR=seats, MORVAN_TELNET="0")
    door_end, caller = socket.socketpair()
    if at_prompt:  # a full line holds the door before its prompt until we read
        door_end.setblocking(False)
        try:
            while True:
                door_end.send(b"Z" * 4096)
        except BlockingIOError:
            pass
        door_end.setblocking(True)
    env["MORVAN_COM1"] = "fd:%d" % door_end.fileno()
    program = os.path.join(os.path.dirname(MORVAN), "examples", "echo_door") if shell else MORVAN
    door = subprocess.Popen([program, "DOOR.SYS"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            pass_fds=(door_end.fileno(),), start_new_session=True)
    door_end.close()
    wait_for(lambda: os.path.exists(os.path.join(seats, "1")))
    tmux = ["tmux", "-L", "morvan-seat-idle-%d" % os.getpid(), "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "env",
                           "LANG=C.UTF-8", "MORVAN_SEAT_DIR=" + seats, "COMSPEC=/bin/sh",
                           "PS1=shell$ ", WATCH, "1"], check=True)
    pane = lambda: subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout
    wait_for(lambda: any(text in pane() for text in ("sitting down", "Command Menu", "echo door")))
    threading.Thread(target=drain, args=(caller,), daemon=True).start()
    if shell:
        wait_for(lambda: "echo door" in pane())
        subprocess.run(tmux + ["send-keys", "M-j"], check=True)
        wait_for(lambda: "shell$" in pane())
    else:
        wait_for(lambda: ("Choose 2, 3, 4" if at_prompt else "Press [Enter]") in pane())
    watcher = int(subprocess.run(tmux + ["display-message", "-p", "#{pane_pid}"],
                                 capture_output=True, text=True).stdout)
    time.sleep(1.0)
    before = cpu(door.pid), cpu(watcher)
    time.sleep(SECONDS)
    after = cpu(door.pid), cpu(watcher)
    subprocess.run(tmux + ["kill-server"])
    caller.send(b"q" if shell else b"\r")  # the shell went with the watcher's terminal
    door.wait(timeout=15)
    caller.close()
    shares = [100.0 * (a - b) / TICKS / SECONDS for a, b in zip(after, before)]
    return shares


def main():
    work = tempfile.mkdtemp(prefix="morvan_seat_idle_")
    try:
        with open(os.path.join(work, "door.sys"), "w") as f:
            f.write("\r\n".join(["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y",
                                 "JOHN DOE", "SOMEWHERE", "1", "1", "X", "1", "5", "01/01/99",
                                 "3600", "120", "GR"]) + "\r\n")
        for name, at_prompt, shell in (("menu prompt, watcher at the keyboard", True, False),
                                       ("final Enter wait, watcher looking on", False, False),
                                       ("the sysop's shell on the watcher", False, True)):
            door, watcher = measure(work, at_prompt, shell)
            print("%-40s door %5.2f %%  watcher %5.2f %%  together %5.2f %% of a core"
                  % (name, door, watcher, door + watcher))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
