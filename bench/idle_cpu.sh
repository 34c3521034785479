#!/usr/bin/env bash
# Measures the real door while it waits for a person: at the menu prompt
# and at the final Enter wait with the sysop's screen in tmux, at the final
# Enter wait headless (no terminal: nothing there but the machine's key poll
# keeps it from spinning), a chat-like loop of the machine's non-waiting
# polls (bench/chat_poll, when it was built beside the door), and the
# example echo door's key wait headless, alone and with morvan-watch
# sitting at it (when both were built beside the door). For each: CPU as a
# percentage of one core, then the system calls a second (strace -c -f, in
# a second span of its own, since tracing costs CPU itself); every wait
# should stay under 1 % and under 40 calls a second. Each span lasts the
# given seconds.
#   bench/idle_cpu.sh [path/to/morvan] [seconds]
set -euo pipefail
MORVAN=$(realpath "${1:-build/release/morvan}")
CHAT=$(dirname "$MORVAN")/bench/chat_poll
ECHO=$(dirname "$MORVAN")/examples/echo_door
WATCH=$(dirname "$MORVAN")/morvan-watch
SECONDS_EACH=${2:-10}
WORK=$(mktemp -d /tmp/morvan_idle_XXXXXX)
SOCK=morvan-idle-$$
HELPERS=()
RUNNING=()
# Every step may fail (the door already gone): the cleanup always goes on.
cleanup() {
    tmux -L $SOCK kill-server 2>/dev/null || true
    for pid in ${RUNNING[@]+"${RUNNING[@]}"} ${HELPERS[@]+"${HELPERS[@]}"}; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/node1"
printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "JOHN DOE" SOMEWHERE 1 1 X 1 5 01/01/99 3600 120 GR \
    > "$WORK/node1/door.sys"

# The caller: a pseudo-terminal pair whose far side reads everything; its
# slave's path is left in the file $1.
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

syscalls_per_second() {  # pid
    if ! command -v strace >/dev/null; then echo "-"; return; fi
    timeout -s INT "$SECONDS_EACH" strace -c -f -p "$1" -o "$WORK/strace.txt" 2>/dev/null || true
    # The errors column is empty when no call failed.
    awk -v s="$SECONDS_EACH" '$NF == "total" { calls = (NF == 6 ? $4 : $(NF - 1)) } END { printf "%.1f", calls / s }' \
        "$WORK/strace.txt"
}

measure() {  # pid label
    local before after calls
    before=$(cpu_ns "$1")
    sleep "$SECONDS_EACH"
    after=$(cpu_ns "$1")
    calls=$(syscalls_per_second "$1")
    awk -v b="$before" -v a="$after" -v s="$SECONDS_EACH" -v l="$2" -v c="$calls" \
        'BEGIN { printf "%-34s %6.3f %% of a core  %7s system calls/s\n", l, (a - b) / (s * 1e7), c }'
}

wait_pane() {
    for _ in $(seq 200); do
        tmux -L $SOCK capture-pane -p -t idle | grep -q "$1" && return 0
        sleep 0.05
    done
    echo "the door never showed: $1" >&2
    exit 1
}

pane_child() {
    local shell
    shell=$(tmux -L $SOCK display-message -p -t idle '#{pane_pid}')
    awk '{print $1}' "/proc/$shell/task/$shell/children"
}

# With the sysop's screen.
line "$WORK/line1"
LINE=$(cat "$WORK/line1")
tmux -L $SOCK -f /dev/null new-session -d -s idle -x 80 -y 25 \
    "cd '$WORK' && LANG=C.UTF-8 MORVAN_COM1='$LINE' '$MORVAN' NODE1/DOOR.SYS; sleep 600"
wait_pane "Choose 2, 3, 4"
DOOR=$(pane_child)
RUNNING+=("$DOOR")
measure "$DOOR" "menu prompt (console line input)"
tmux -L $SOCK send-keys -t idle Enter
wait_pane "Press \[Enter\] to quit"
measure "$DOOR" "final Enter wait (DoorInkey loop)"
kill -TERM "$DOOR" 2>/dev/null || true
tmux -L $SOCK kill-server 2>/dev/null || true

# A chat loop's polls, and the door's key wait's, with the sysop's screen.
poll_loop() {  # argument title label
    line "$WORK/line-$1"
    tmux -L $SOCK -f /dev/null new-session -d -s idle -x 80 -y 25 \
        "cd '$WORK' && LANG=C.UTF-8 MORVAN_COM1='$(cat "$WORK/line-$1")' '$CHAT' $1; sleep 600"
    wait_pane "$2"
    local pid
    pid=$(pane_child)
    RUNNING+=("$pid")
    measure "$pid" "$3"
    # The key still comes through at once (tmux's own round trip included).
    local start
    start=$(date +%s%N)
    tmux -L $SOCK send-keys -t idle x
    for _ in $(seq 2000); do
        tmux -L $SOCK capture-pane -p -t idle | grep -q "^x" && break
        sleep 0.002
    done
    wait_pane "^x"
    awk -v b="$start" -v a="$(date +%s%N)" -v l="  a typed key echoed after" \
        'BEGIN { printf "%-34s %6.1f ms\n", l, (a - b) / 1e6 }'
    tmux -L $SOCK send-keys -t idle Escape
    tmux -L $SOCK kill-server 2>/dev/null || true
}
if [ -x "$CHAT" ]; then
    poll_loop chat "chat: ESC ends" "chat-like poll loop, nobody typing"
    poll_loop keywait "key wait: ESC ends" "key-wait-like poll loop"
fi

# Headless: no terminal at all.
line "$WORK/line2"
cd "$WORK"
MORVAN_COM1=$(cat "$WORK/line2") setsid "$MORVAN" NODE1/DOOR.SYS </dev/null >/dev/null 2>&1 &
HEADLESS=$!
RUNNING+=("$HEADLESS")
sleep 1
measure "$HEADLESS" "final Enter wait, headless"
kill -TERM "$HEADLESS" 2>/dev/null || true

# The echo door's key wait, headless: alone, then with a watcher at its seat.
if [ -x "$ECHO" ] && [ -x "$WATCH" ]; then
    line "$WORK/line3"
    mkdir -m 700 "$WORK/seats"
    MORVAN_SEAT_DIR="$WORK/seats" MORVAN_COM1=$(cat "$WORK/line3") setsid "$ECHO" NODE1/DOOR.SYS \
        </dev/null >/dev/null 2>&1 &
    KEYWAIT=$!
    RUNNING+=("$KEYWAIT")
    until [ -S "$WORK/seats/1" ]; do sleep 0.05; done
    sleep 1
    measure "$KEYWAIT" "echo door key wait, headless"
    tmux -L $SOCK -f /dev/null new-session -d -s idle -x 80 -y 25 \
        "LANG=C.UTF-8 MORVAN_SEAT_DIR='$WORK/seats' '$WATCH' 1; sleep 600"
    wait_pane "echo door"
    measure "$KEYWAIT" "echo door key wait, watched"
    kill -TERM "$KEYWAIT" 2>/dev/null || true
fi
