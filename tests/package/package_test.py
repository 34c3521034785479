#!/usr/bin/env python3
"""The Debian packages that tools/package builds, unpacked with dpkg-deb
into a root of their own and run from there as a sysop and a door's
developer would: the programs, a local door, a door built on
libmorvan-dev, the socket unit's listener under systemd-socket-activate
with Debian's telnet as the caller, and logrotate on the call log.

    package_test.py SCENARIO WORK_DIR VERSION

"build" makes the packages and the root; the other scenarios use them.
"""
import glob
import gzip
import os
import pty
import re
import select
import shlex
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

SOURCE = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
REVISION = "1"
WAIT = 30
# One call's line in the log, whole: nothing before the time, nothing after the status.
LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} pid=(\d+) .* ended=enter .*"
                      r"status=0$")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(argv, **options):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=options.pop("timeout", 600),
                          **options)
    check(done.returncode == 0, "%s failed (%d):\n%s%s"
          % (" ".join(argv), done.returncode, done.stdout[-4000:], done.stderr[-4000:]))
    return done.stdout


def wait_for(predicate, what, timeout=WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class Work:
    def __init__(self, top, version):
        self.top = top
        self.version = version
        self.build = os.path.join(top, "build")
        self.root = os.path.join(top, "root")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def debs(self):
        arch = run(["dpkg", "--print-architecture"]).strip()
        return {name: os.path.join(self.build, "%s_%s-%s_%s.deb" % (name, self.version, REVISION, arch))
                for name in ("morvan", "libmorvan-dev")}

    def unit_file(self, name):
        found = glob.glob(self.path("lib", "systemd", "system", name)) + \
            glob.glob(self.path("usr", "lib", "systemd", "system", name))
        check(len(found) == 1, "the package holds %s once: %s" % (name, found))
        return found[0]

    def unit(self, name):
        """The unit file's settings, each key with its values in order."""
        settings = {}
        with open(self.unit_file(name)) as unit:
            for line in unit:
                line = line.strip()
                if line and not line.startswith(("#", "[")):
                    key, _, value = line.partition("=")
                    settings.setdefault(key, []).append(value)
        return settings


def scratch(work):
    """A directory of the scenario's own, removed afterwards by the caller."""
    os.makedirs(work.top, exist_ok=True)
    return tempfile.mkdtemp(prefix="scenario.", dir=work.top)


def door32(directory, name="Ada Lovelace"):
    """A DOOR32.SYS for a telnet caller on the door's standard input and
    output (handle 0)."""
    path = os.path.join(directory, "door32.sys")
    with open(path, "w") as f:
        f.write("\r\n".join(["2", "0", "38400", "Package test", "1", name, "ada", "10", "60",
                             "1", "1"]) + "\r\n")
    return path


def door_environment(directory):
    seats = os.path.join(directory, "seats")
    os.makedirs(seats, mode=0o700, exist_ok=True)
    return dict(os.environ, MORVAN_SEAT_DIR=seats, MORVAN_LOG=os.path.join(directory, "calls.log"))


def on_terminal(argv, env=None, cwd=None):
    """The program on a pseudo-terminal of 80x25: its pid and the terminal."""
    pid, terminal = pty.fork()
    if pid == 0:
        if cwd:
            os.chdir(cwd)
        os.execvpe(argv[0], argv, env or os.environ)
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, terminal


def read_terminal(terminal):
    """What the terminal shows within half a second: b"" if nothing, None at its end."""
    ready, _, _ = select.select([terminal], [], [], 0.5)
    if not ready:
        return b""
    try:
        return os.read(terminal, 65536) or None
    except OSError:
        return None


def build(work):
    """tools/package makes both packages with no lintian error; each holds
    its own files, depends on what its programs link and run, and the
    systemd units parse without a complaint."""
    listed = run([os.path.join(SOURCE, "tools", "package"), work.build]).split()
    debs = work.debs()
    check(sorted(listed) == sorted(debs.values()), "tools/package made %s" % listed)
    shutil.rmtree(work.root, ignore_errors=True)
    for deb in debs.values():
        run(["dpkg-deb", "-x", deb, work.root])

    holds = {
        "morvan": ["./usr/bin/morvan", "./usr/bin/morvan-watch", "./usr/bin/morvan-telnet",
                   "./usr/share/man/man1/morvan.1.gz", "./usr/share/man/man1/morvan-watch.1.gz",
                   "morvan-telnet.socket", "morvan-telnet@.service", "./etc/logrotate.d/morvan",
                   "./usr/share/doc/morvan/copyright", "./usr/share/doc/morvan/changelog.Debian.gz",
                   "./usr/share/doc/morvan/examples/hello_door.cpp",
                   "./usr/share/doc/morvan/examples/dropfiles/"],
        "libmorvan-dev": ["./usr/include/morvan/door/door.h", "libmorvan_door.a",
                          "morvanConfig.cmake", "./usr/share/doc/libmorvan-dev/copyright",
                          "./usr/share/doc/libmorvan-dev/changelog.Debian.gz"],
    }
    # What would be in the wrong package: a door's developer's files in the
    # sysop's, or the other way round.
    strays = {"morvan": re.compile(r"^\./usr/include/|\.a$|/cmake/|/doc/libmorvan-dev/"),
              "libmorvan-dev": re.compile(r"^\./(usr/bin|etc|lib/systemd|usr/lib/systemd)/"
                                          r"|/share/man/|/doc/morvan/")}
    # The listener's interpreter among them: shlibdeps does not see it.
    needs = {"morvan": ["libncursesw6", "libc6", "python3"], "libmorvan-dev": ["libncurses-dev"]}
    for name, deb in debs.items():
        files = [line.split()[-1] for line in run(["dpkg-deb", "-c", deb]).splitlines()]
        for wanted in holds[name]:
            check(any(f == wanted or f.endswith("/" + wanted) for f in files),
                  "%s holds no %s" % (name, wanted))
        stray = [f for f in files if strays[name].search(f)]
        check(not stray, "%s holds what belongs to the other package: %s" % (name, stray))
        depends = [d.split()[0] for d in run(["dpkg-deb", "-f", deb, "Depends"]).split(",")]
        for need in needs[name]:
            check(need in depends, "%s does not depend on %s: %s" % (name, need, depends))

    # systemd's own check, on copies whose programs are the root's.
    units = os.path.join(work.top, "units")
    shutil.rmtree(units, ignore_errors=True)
    os.makedirs(units)
    for name in ("morvan-telnet.socket", "morvan-telnet@.service"):
        with open(work.unit_file(name)) as f:
            text = f.read().replace("/usr/bin/", work.path("usr", "bin") + "/")
        with open(os.path.join(units, name), "w") as f:
            f.write(text)
    said = subprocess.run(["systemd-analyze", "verify", "--man=no"]
                          + sorted(glob.glob(os.path.join(units, "*"))),
                          capture_output=True, text=True, timeout=60)
    check(said.returncode == 0 and not said.stdout + said.stderr,
          "systemd-analyze verify on the units:\n" + said.stdout + said.stderr)


def version(work):
    """Each installed program names itself and the project's version."""
    for program in ("morvan", "morvan-watch", "morvan-telnet"):
        done = subprocess.run([work.path("usr", "bin", program), "--version"], capture_output=True,
                              text=True, timeout=WAIT, stdin=subprocess.DEVNULL,
                              start_new_session=True)
        check(done.returncode == 0 and done.stdout == "%s %s\n" % (program, work.version),
              "%s --version ended %d with %r" % (program, done.returncode,
                                                  done.stdout + done.stderr))


def door(work):
    """The packaged door in local mode on a terminal of its own (a pty, the
    test pressing Enter) shows the menu and ends with status 0, and its call
    log gets the call's line."""
    directory = scratch(work)
    env = door_environment(directory)
    env.update(LANG="C.UTF-8", TERM="xterm")
    pid, terminal = on_terminal([work.path("usr", "bin", "morvan")], env, directory)
    shown = b""
    status = None
    end = time.monotonic() + WAIT
    while status is None and time.monotonic() < end:
        piece = read_terminal(terminal)
        shown += piece or b""
        if piece == b"" and b"MV-System Command Menu" in shown:
            os.write(terminal, b"\r")  # the prompt, then "Press [Enter]"
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = code
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    check(status == 0, "the local door did not end with status 0 (%r); it showed:\n%r"
          % (status, shown[-2000:]))
    with open(env["MORVAN_LOG"]) as log:
        lines = log.read().splitlines()
    check(len(lines) == 1 and "kind=local" in lines[0] and LOG_LINE.match(lines[0]),
          "the call log of a local call: %r" % lines)
    shutil.rmtree(directory)


def hello_door(work):
    """The README's hello door, from the sources the package ships, builds
    against libmorvan-dev in the root alone and runs as a door: it greets
    the caller by the drop file's name and ends on a key with status 0."""
    directory = scratch(work)
    project = os.path.join(directory, "hello")
    usr = work.path("usr")
    run(["cmake", "-S", work.path("usr", "share", "doc", "morvan", "examples"), "-B", project,
         "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_PREFIX_PATH=" + usr])
    with open(os.path.join(project, "CMakeCache.txt")) as cache:
        found = [line for line in cache if line.startswith("morvan_DIR:")]
    check(found and found[0].split("=", 1)[1].strip().startswith(usr + "/"),
          "the hello door found another package: %s" % found)
    run(["cmake", "--build", project, "--target", "hello_door"])

    door_end, caller = socket.socketpair()
    process = subprocess.Popen([os.path.join(project, "hello_door"), door32(directory)],
                               stdin=door_end, stdout=door_end, stderr=subprocess.PIPE,
                               env=door_environment(directory), cwd=directory,
                               start_new_session=True)
    door_end.close()
    said = read_until(caller, b"Press any key.")
    check(b"Hello, Ada Lovelace!" in said, "the hello door said %r" % said)
    caller.sendall(b"x")
    check(process.wait(timeout=WAIT) == 0, "the hello door ended with %d: %s"
          % (process.returncode, process.stderr.read()))
    caller.close()
    shutil.rmtree(directory)


def read_until(connection, wanted, timeout=WAIT):
    """What the connection brings until `wanted`, or its end."""
    got = b""
    end = time.monotonic() + timeout
    connection.settimeout(0.5)
    while wanted not in got:
        check(time.monotonic() < end, "timed out waiting for %r; got %r" % (wanted, got[-2000:]))
        try:
            piece = connection.recv(65536)
        except socket.timeout:
            continue
        if not piece:
            break
        got += piece
    return got


# Whom the doors run as when the test is root: an unprivileged user of
# their own, as the service's DynamicUser= gives them, watched by root.
DOOR_USER = 65534


class Listener:
    """The socket unit's listener as systemd would run it, one door per
    connection on its standard input and output, with the service's own
    command and environment; the unit's directories are the scenario's,
    owned by the doors' user."""

    def __init__(self, work, directory):
        service = work.unit("morvan-telnet@.service")
        sock = work.unit("morvan-telnet.socket")
        check(sock["Accept"] == ["yes"], "the socket unit starts a door per connection")
        check(all(l.startswith(("127.0.0.1:", "[::1]:")) for l in sock["ListenStream"]),
              "the socket unit listens on loopback until the sysop chooses: %s"
              % sock["ListenStream"])
        check(service["StandardInput"] == ["socket"], "the call is the door's standard input")

        places = {"/run/" + service["RuntimeDirectory"][0]: os.path.join(directory, "run"),
                  "/var/log/" + service["LogsDirectory"][0]: os.path.join(directory, "log")}
        env = {}
        for line in service["Environment"]:
            env.update(item.split("=", 1) for item in shlex.split(line))
        check(env.get("MORVAN_SEAT_DIR") in places,
              "the seats are in the service's runtime directory: %s" % env)
        check(os.path.dirname(env.get("MORVAN_LOG", "")) in places,
              "the call log is in the service's logs directory: %s" % env)
        self.log_path = env["MORVAN_LOG"]
        user = []
        if os.geteuid() == 0:
            os.chmod(directory, 0o755)
            user = ["setpriv", "--reuid=%d" % DOOR_USER, "--regid=%d" % DOOR_USER,
                    "--clear-groups"]
        for real, here in places.items():
            os.makedirs(here, mode=0o700, exist_ok=True)
            if user:
                os.chown(here, DOOR_USER, DOOR_USER)
            for key, value in env.items():
                if value == real or value.startswith(real + "/"):
                    env[key] = here + value[len(real):]
        self.env = env

        command = [work.path(arg.lstrip("/")) if arg.startswith("/usr/") else arg
                   for arg in shlex.split(service["ExecStart"][0])]
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.said = os.path.join(directory, "listener.txt")
        argv = user + ["systemd-socket-activate", "--accept", "--inetd", "-l", "127.0.0.1:%d" % self.port]
        for item in env.items():
            argv += ["-E", "%s=%s" % item]
        with open(self.said, "w") as said:
            self.process = subprocess.Popen(argv + command, stdin=subprocess.DEVNULL, stdout=said,
                                            stderr=said, cwd=directory, start_new_session=True)
        wait_for(lambda: "Listening on" in open(self.said).read(), "systemd-socket-activate")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=WAIT)

    def call(self):
        """A caller who waits for the final prompt, presses Enter (CR NUL,
        as a telnet client sends it) and is hung up on."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=WAIT) as connection:
            read_until(connection, b"Press [Enter] to quit this Program.")
            connection.sendall(b"\r\0")
            read_until(connection, b"\0never\0")  # to the hang-up

    def log(self):
        try:
            with open(self.env["MORVAN_LOG"]) as f:
                return f.read()
        except FileNotFoundError:
            return ""


def listener(work):
    """Debian's telnet calls the socket unit's listener: the caller gets the
    menu and the final prompt, the door offers its seat in the unit's seat
    directory meanwhile, where morvan-watch (root, when the test is) lists
    it; Enter ends the call and closes the connection, and the call log in
    the unit's logs directory gets the call."""
    directory = scratch(work)
    listening = Listener(work, directory)
    pid, terminal = on_terminal(["telnet", "127.0.0.1", str(listening.port)])
    shown = b""
    seats = watching = None
    try:
        end = time.monotonic() + WAIT
        while b"Connection closed by foreign host" not in shown:
            check(time.monotonic() < end, "the telnet call showed:\n%r" % shown[-2000:])
            piece = read_terminal(terminal)
            if piece is None:
                break
            shown += piece
            if b"Press [Enter] to quit this Program." in shown and seats is None:
                seats = os.listdir(listening.env["MORVAN_SEAT_DIR"])
                watching = subprocess.run([work.path("usr", "bin", "morvan-watch")],
                                          capture_output=True, text=True, timeout=WAIT,
                                          env=dict(os.environ,
                                                   MORVAN_SEAT_DIR=listening.env["MORVAN_SEAT_DIR"]))
                os.write(terminal, b"\r")
        check(b"MV-System Command Menu" in shown, "telnet showed no menu:\n%r" % shown[-2000:])
        check(seats and len(seats) == 1, "the door's seat in the unit's directory: %s" % seats)
        check("Telnet Guest" in watching.stdout, "morvan-watch in the unit's seat directory "
              "lists: %r" % (watching.stdout + watching.stderr))
        wait_for(lambda: "ended=enter" in listening.log(), "the call's line in the log")
        check("kind=DOOR32.SYS" in listening.log(), "the call log: %r" % listening.log())
    finally:
        listening.close()
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(terminal)
    shutil.rmtree(directory)


def logrotate(work):
    """The package's rotation, forced twice between three calls: each call's
    line lands in the file that is current when it ends, whole, and the
    older weeks are kept (the newest old one plain, the one before gzip'd);
    the new file is mode 0640."""
    directory = scratch(work)
    listening = Listener(work, directory)
    log = listening.env["MORVAN_LOG"]
    with open(work.path("etc", "logrotate.d", "morvan")) as f:
        rules = f.read()
    check(listening.log_path in rules, "logrotate rotates the log the service names:\n" + rules)
    config = os.path.join(directory, "logrotate.conf")
    with open(config, "w") as f:
        f.write(rules.replace(listening.log_path, log))
    logrotate_program = shutil.which("logrotate") or "/usr/sbin/logrotate"
    rotate = [logrotate_program, "-f", "-s", os.path.join(directory, "logrotate.state"), config]
    try:
        for rotation in range(3):
            if rotation:
                run(rotate)
                check(stat.S_IMODE(os.stat(log).st_mode) == 0o640,
                      "the new log's mode is %o" % os.stat(log).st_mode)
            listening.call()
            wait_for(lambda: listening.log(), "call %d's line" % (rotation + 1))
    finally:
        listening.close()
    with gzip.open(log + ".2.gz", "rt") as oldest, open(log + ".1") as older, open(log) as newest:
        weeks = [oldest.read(), older.read(), newest.read()]
    pids = []
    for week, text in enumerate(weeks):
        lines = text.split("\n")
        check(len(lines) == 2 and lines[1] == "" and LOG_LINE.match(lines[0]),
              "rotation %d holds one whole call: %r" % (week, text))
        pids.append(LOG_LINE.match(lines[0]).group(1))
    check(len(set(pids)) == 3, "three calls, one in each file: %s" % pids)
    shutil.rmtree(directory)


SCENARIOS = {f.__name__: f for f in (build, version, door, hello_door, listener, logrotate)}

if __name__ == "__main__":
    scenario, top, project_version = sys.argv[1:4]
    try:
        SCENARIOS[scenario](Work(os.path.realpath(top), project_version))
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
    print("passed: package.%s" % scenario)
