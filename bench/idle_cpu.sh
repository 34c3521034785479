#!/usr/bin/env bash
# Measures the real door's CPU while it waits for a person: at the menu
# prompt and at the final Enter wait with the sysop's screen in tmux, and at
# the final Enter wait headless (no terminal: its key poll spins there).
# Each over 10 seconds, as a percentage of one core.
#   bench/idle_cpu.sh [path/to/morvan] [seconds]
set -euo pipefail
MORVAN=$(realpath "${1:-build/release/morvan}")
SECONDS_EACH=${2:-10}
WORK=$(mktemp -d /tmp/morvan_idle_XXXXXX)
SOCK=morvan-idle-$$
cleanup() {
    tmux -L $SOCK kill-server 2>/dev/null || true
    [ -n "${HEADLESS:-}" ] && kill "$HEADLESS" 2>/dev/null
    for pid in "${HELPERS[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/node1"
printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "JOHN DOE" SOMEWHERE 1 1 X 1 5 01/01/99 3600 120 GR \
    > "$WORK/node1/door.sys"

# The caller: a pseudo-terminal pair whose far side reads everything; its
# slave's path is left in the file $1.
HELPERS=()
line() {
    python3 -c '
import os, sys, select
master, slave = os.openpty()
open(sys.argv[1] + ".tmp", "w").write(os.ttyname(slave))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    select.select([master], [], [])
    try:
        os.read(master, 65536)
    except OSError:
        break
' "$1" </dev/null >/dev/null 2>&1 &
    HELPERS+=($!)
    until [ -s "$1" ]; do sleep 0.05; done
}

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

measure() {  # pid label
    local before after
    before=$(cpu_ns "$1")
    sleep "$SECONDS_EACH"
    after=$(cpu_ns "$1")
    awk -v b="$before" -v a="$after" -v s="$SECONDS_EACH" -v l="$2" \
        'BEGIN { printf "%-34s %6.3f %% of a core\n", l, (a - b) / (s * 1e7) }'
}

wait_pane() {
    for _ in $(seq 200); do
        tmux -L $SOCK capture-pane -p -t idle | grep -q "$1" && return 0
        sleep 0.05
    done
    echo "the door never showed: $1" >&2
    exit 1
}

# With the sysop's screen.
line "$WORK/line1"
LINE=$(cat "$WORK/line1")
tmux -L $SOCK -f /dev/null new-session -d -s idle -x 80 -y 25 \
    "cd '$WORK' && LANG=C.UTF-8 MORVAN_COM1='$LINE' '$MORVAN' NODE1/DOOR.SYS; sleep 600"
wait_pane "Choose 2, 3, 4"
SHELL_PID=$(tmux -L $SOCK display-message -p -t idle '#{pane_pid}')
DOOR=$(cat "/proc/$SHELL_PID/task/$SHELL_PID/children" | awk '{print $1}')
measure "$DOOR" "menu prompt (console line input)"
tmux -L $SOCK send-keys -t idle Enter
wait_pane "Press \[Enter\] to quit"
measure "$DOOR" "final Enter wait (DoorInkey loop)"
kill -TERM "$DOOR"

# Headless: no terminal at all.
line "$WORK/line2"
cd "$WORK"
MORVAN_COM1=$(cat "$WORK/line2") setsid "$MORVAN" NODE1/DOOR.SYS </dev/null >/dev/null 2>&1 &
HEADLESS=$!
sleep 1
measure "$HEADLESS" "final Enter wait, headless"
kill -TERM "$HEADLESS"
