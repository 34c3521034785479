#!/usr/bin/env python3
"""The sysop's hot-keys on the real binary: the example door waits in
KeyWait, the sysop presses Alt keys in tmux, the caller is on a pty."""
# ctest: chat chat_caller_escapes chat_carrier shell hang_up hang_up_socket exit_key more_time caller_escapes menu_final_wait shell_job_reaped shell_jobs_end
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_for  # noqa: E402


def echoed(session, caller, text):
    """The caller types text and sees it come back, as does the sysop."""
    caller.send(text.encode())
    wait_for(lambda: caller.text().count(text) >= 1 and session.shows(text),
             "%r echoed on both screens" % text)


def chat(session):
    """Alt-C: what each side types reaches both screens; ESC ends it."""
    caller = e2e.example_on_pty(session)
    session.keys("M-c")
    wait_for(lambda: caller.saw("Sysop Chat Mode Entered"), "the chat notice to the caller")
    wait_for(lambda: session.shows("ESC to End Chat Mode"), "the chat hint on the local screen")
    check("ESC to End Chat Mode" not in caller.text(), "the sysop's hint reached the caller")
    session.keys("-l", "hello from the sysop")
    wait_for(lambda: caller.saw("hello from the sysop"), "the sysop's text at the caller")
    wait_for(lambda: session.shows("hello from the sysop"), "the sysop's text on the local screen")
    caller.send(b"hi from the caller")
    wait_for(lambda: session.shows("hi from the caller"), "the caller's text on the local screen")
    wait_for(lambda: caller.saw("hi from the caller"), "the caller's own text echoed back")
    caller.send(b"\x1b")  # the caller's ESC does not end the chat
    time.sleep(0.3)
    check(not caller.saw("Sysop Chat Mode Ended"), "the caller's ESC ended the chat")
    session.keys("Escape")
    wait_for(lambda: caller.saw("Sysop Chat Mode Ended"), "the chat's end at the caller")
    echoed(session, caller, "after")
    e2e.leave(session, caller)


def past_chat_flush(caller):
    """Chat discards what came before its flush: a dot echoed back shows
    that the chat now takes the caller's bytes."""
    deadline = time.monotonic() + e2e.WAIT
    while time.monotonic() < deadline:
        caller.send(b".")
        try:
            wait_for(lambda: "." in caller.text().split("this is the Sysop.")[-1],
                     "a dot echoed in chat", timeout=0.2)
            return
        except e2e.Failure:
            pass
    raise e2e.Failure("the chat never echoed the caller")


def chat_caller_escapes(session):
    """In chat the caller's ESC and a letter are text: no hot-key, no end."""
    caller = e2e.example_on_pty(session, {"COMSPEC": "/bin/sh"})
    session.keys("M-c")
    wait_for(lambda: caller.saw("this is the Sysop."), "the chat's greeting to the caller")
    past_chat_flush(caller)
    for letter in b"jhxc":
        caller.send(bytes([27, letter]))
        time.sleep(0.2)
    wait_for(lambda: caller.saw("jhxc") and session.shows("jhxc"), "the letters echoed as text")
    check("\x1b" not in caller.text().split("jhxc")[0].split("Sysop.")[-1],
          "the caller's ESC was echoed")
    check(not caller.saw("shelled to DOS") and not session.shows("Hanging Up"),
          "the caller's ESC and a letter acted as a hot-key")
    check(not caller.saw("Sysop Chat Mode Ended"), "the caller's ESC ended the chat")
    session.keys("Escape")
    wait_for(lambda: caller.saw("Sysop Chat Mode Ended"), "the chat's end at the caller")
    e2e.leave(session, caller)


def chat_carrier(session):
    """A caller who hangs up during chat ends the door cleanly."""
    caller = e2e.example_on_pty(session)
    session.keys("M-c")
    wait_for(lambda: caller.saw("Sysop Chat Mode Entered"), "the chat notice to the caller")
    os.close(session.slave)  # only the door holds the line now
    session.slave = None
    caller.hang_up()
    wait_for(lambda: session.shows("No Carrier, Communication Lost."), "the carrier-loss notice")
    e2e.ended_cleanly(session)


def shell(session):
    """Alt-J: the shell on the sysop's terminal; the caller's bytes typed
    meanwhile wait for the door and are echoed once it is back."""
    caller = e2e.example_on_pty(session, {"COMSPEC": "/bin/sh", "PS1": "shell$ "})
    session.keys("M-j")
    wait_for(lambda: caller.saw("The Sysop has shelled to DOS"), "the shell notice to the caller")
    wait_for(lambda: session.shows("shell$"), "the shell's prompt on the sysop's terminal")
    caller.send(b"typed-meanwhile")
    time.sleep(0.3)
    check("typed-meanwhile" not in caller.text(), "the door echoed while the shell ran")
    session.keys("-l", "echo in-the-shell")
    session.keys("Enter")
    wait_for(lambda: session.shows("in-the-shell"), "the shell's output")
    session.keys("-l", "exit")
    session.keys("Enter")
    wait_for(lambda: caller.saw("The Sysop has Returned from DOS"), "the return notice to the caller")
    wait_for(lambda: session.shows("The Sysop has Returned from DOS"), "the door's screen again")
    wait_for(lambda: caller.saw("typed-meanwhile"), "the bytes typed meanwhile, echoed")
    wait_for(lambda: session.shows("typed-meanwhile"), "the bytes typed meanwhile, locally")
    e2e.leave(session, caller)


def hang_up(session):
    """Alt-H: the hang-up notice, then the door ends with status 0."""
    caller = e2e.example_on_pty(session)
    session.keys("M-h")
    wait_for(lambda: session.shows("Hanging Up..."), "the hang-up notice")
    e2e.ended_cleanly(session)
    check(not caller.saw("Goodbye"), "the door ran on after the hang-up")


def hang_up_socket(session):
    """Alt-H on a socket line: the caller's side sees the connection close
    while the door still holds the line down, then the door ends."""
    caller = e2e.example_on_socket(session)
    session.keys("M-h")
    wait_for(lambda: not caller.thread.is_alive(), "the connection to close at the caller")
    check(session.read("status") is None, "the door ended before it hung up")
    e2e.ended_cleanly(session)
    caller.hang_up()


def exit_key(session):
    """Alt-X: the door ends at once, status 0, without its own goodbye."""
    caller = e2e.example_on_pty(session)
    session.keys("M-x")
    e2e.ended_cleanly(session)
    check(not caller.saw("Goodbye"), "the door ran on after Alt-X")


def more_time(session):
    """Alt-equals gives a minute and Alt-minus takes it, on the status line."""
    caller = e2e.example_on_pty(session)
    wait_for(lambda: e2e.minutes_left(session) == "60", "60 minutes on the status line")
    session.keys("M-=")
    echoed(session, caller, "x")  # the next pass rewrites the field
    wait_for(lambda: e2e.minutes_left(session) == "61", "61 minutes on the status line")
    session.keys("M--")
    echoed(session, caller, "y")
    wait_for(lambda: e2e.minutes_left(session) == "60", "60 minutes again")
    e2e.leave(session, caller)


def caller_escapes(session):
    """ESC c, ESC j, ESC h from the caller are bytes, not the sysop's keys."""
    caller = e2e.example_on_pty(session, {"COMSPEC": "/bin/sh"})
    for letter in b"cjhx":
        caller.send(bytes([27, letter]))
        time.sleep(0.2)
    wait_for(lambda: caller.saw("cjhx"), "the letters echoed as text")
    check(not caller.saw("Sysop Chat Mode"), "the caller started a chat")
    check(not caller.saw("shelled to DOS"), "the caller started the shell")
    check(not session.shows("Hanging Up"), "the caller hung up through the door")
    check(session.read("status") is None, "the door ended")
    e2e.leave(session, caller)


def menu_final_wait(session):
    """The menu's final Enter wait polls the keys alone: no hot-key acts."""
    caller = e2e.door_on_pty(session, {"COMSPEC": "/bin/sh"})
    e2e.at_menu(session)
    e2e.to_final_wait(session, caller)
    for key in ("M-c", "M-j", "M-x", "M-h"):
        session.keys(key)
        time.sleep(0.2)
    check(session.read("status") is None, "a hot-key ended the door at the final wait")
    check(not caller.saw("Sysop Chat Mode") and not caller.saw("shelled to DOS"),
          "a hot-key acted at the final wait")
    e2e.caller_ends(session, caller)


def shell_job_reaped(session):
    """A job the Alt-J shell left running (sleep 2 &, then exit) is the
    door's; when it ends mid-call the door reaps it at once. It used to
    stay a zombie until the next command or the door's end."""
    caller = e2e.example_on_pty(session, {"COMSPEC": "/bin/sh", "PS1": "shell$ "})
    session.keys("M-j")
    wait_for(lambda: session.shows("shell$"), "the shell's prompt")
    session.keys("-l", "sleep 2 & echo $! > job.pid; exit")
    session.keys("Enter")
    job = int(wait_for(lambda: (session.read("job.pid") or "").strip(), "the job's pid"))
    wait_for(lambda: caller.saw("The Sysop has Returned from DOS"), "the door back from the shell")
    door = wait_for(session.door_pid, "the door's process")
    check(parent_of(job) in (door, None), "the job is not the door's: its parent is %r" % parent_of(job))
    wait_for(lambda: not os.path.exists("/proc/%d" % job), "the ended job to be reaped", timeout=10)
    e2e.leave(session, caller)


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().split(")")[-1].split()[1])
    except OSError:
        return None


def shell_jobs_end(_session):
    """Jobs started in the Alt-J shell (sleep 1234 & sleep 1235 &: each in
    a process group of its own) end with the door, whether SIGTERM, SIGHUP
    or SIGUSR1 ends it; they used to run on, left to init."""
    e2e.use_example()
    for n, name in enumerate(("SIGTERM", "SIGHUP", "SIGUSR1")):
        session = e2e.Session()
        session.socket += "-%d" % n
        try:
            e2e.greeted(session, e2e.door_on_pty(session, {"COMSPEC": "/bin/sh", "PS1": "shell$ "}))
            session.keys("M-j")
            wait_for(lambda: session.shows("shell$"), "the shell's prompt")
            session.keys("-l", "sleep 1234 & echo $! > a.pid; sleep 1235 & echo $! > b.pid")
            session.keys("Enter")
            jobs = [int(wait_for(lambda f=f: (session.read(f) or "").strip(), f))
                    for f in ("a.pid", "b.pid")]
            check(len({os.getpgid(job) for job in jobs}) == 2,
                  "the jobs share a process group: the test shows nothing")
            door = wait_for(session.door_pid, "the door's process")
            os.kill(door, getattr(signal, name))
            session.status()
            for job in jobs:
                wait_for(lambda job=job: e2e.process_gone(job),
                         "%s: job %d to end with the door" % (name, job), timeout=5)
        finally:
            session.close()


if __name__ == "__main__":
    e2e.main(globals())
