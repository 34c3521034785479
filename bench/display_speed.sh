#!/usr/bin/env bash
# Measures how long the real door takes to show a 1 MB ANSI display file
# with ShowFile to a caller on a pseudo-terminal that reads as fast as it
# can, beside the same file written to the same pseudo-terminal in one plain
# write loop. The door runs headless (no terminal) and with its local screen
# presented in tmux. A run's time is from the start of the display (or of
# the write loop) until the caller has read the file's last line; the
# three take turns run after run. Then the system calls of one headless
# display, counted by strace -c -f, less those of a door that shows a
# one-line file.
#   bench/display_speed.sh [build dir with display_bench] [runs] [KiB]
set -euo pipefail
BUILD=$(realpath "${1:-build/bench}")
RUNS=${2:-5}
KIB=${3:-1024}
BENCH=$BUILD/bench/display_bench
[ -x "$BENCH" ] || { echo "no $BENCH: build with -DMORVAN_BENCH=ON" >&2; exit 1; }
WORK=$(mktemp -d /tmp/morvan_display_XXXXXX)
SOCK=morvan-display-$$
CALLER=
cleanup() {
    tmux -L $SOCK kill-server 2>/dev/null || true
    [ -n "$CALLER" ] && kill "$CALLER" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# KiB of ANSI art (1 MiB unless told): colour changes, shade and block
# glyphs, 80 columns a line with CR LF, a SAUCE record after Ctrl-Z; the end
# mark is its last line.
python3 - "$WORK/art.ans" "$WORK/small.ans" "$KIB" <<'EOF'
import random, sys
rng = random.Random(1994)
glyphs = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xFE, 0x20])
out = bytearray()
end = b"\x1b[0mMORVAN-END-OF-ART\r\n"
sauce = b"\x1aSAUCE00" + b"Benchmark art".ljust(35) + bytes(86)
while len(out) < int(sys.argv[3]) * 1024 - len(end) - len(sauce) - 400:
    col = 0
    while col < 80:
        out += b"\x1b[%d;%dm" % (30 + rng.randrange(8), 40 + rng.randrange(8))
        run = min(rng.randrange(1, 12), 80 - col)
        out += bytes(rng.choice(glyphs) for _ in range(run))
        col += run
    out += b"\r\n"
open(sys.argv[1], "wb").write(out + end + sauce)
open(sys.argv[2], "wb").write(end)
EOF
SIZE=$(stat -c %s "$WORK/art.ans")

mkdir -p "$WORK/node1"
printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "JOHN DOE" SOMEWHERE 1 1 X 1 5 01/01/99 3600 120 GR \
    > "$WORK/node1/door.sys"

"$BENCH" caller "$WORK/slave" "$WORK/arrived" </dev/null >/dev/null 2>"$WORK/caller.err" &
CALLER=$!
for _ in $(seq 100); do [ -s "$WORK/slave" ] && break; sleep 0.05; done
SLAVE=$(cat "$WORK/slave")
touch "$WORK/arrived"

# Waits for the caller's next end mark; prints milliseconds from the start
# in the times file's last line to its arrival.
arrival_ms() {  # marks-before times-file
    for _ in $(seq 600); do
        [ "$(wc -l < "$WORK/arrived")" -gt "$1" ] && break
        sleep 0.05
    done
    local arrived start
    arrived=$(sed -n "$(( $1 + 1 ))p" "$WORK/arrived")
    [ -n "$arrived" ] || { echo "the caller never saw the end mark" >&2; exit 1; }
    start=$(tail -n 1 "$2" | awk '{print $1}')
    awk -v a="$arrived" -v s="$start" 'BEGIN { printf "%.1f\n", (a - s) / 1e6 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

door_env() {
    env MORVAN_COM1="$SLAVE" MORVAN_BENCH_FILE="$1" MORVAN_BENCH_TIMES="$2" "${@:3}"
}

plain_run() {
    local marks; marks=$(wc -l < "$WORK/arrived")
    "$BENCH" write "$SLAVE" "$WORK/art.ans" "$WORK/plain.times"
    arrival_ms "$marks" "$WORK/plain.times"
}

headless_run() {
    local marks; marks=$(wc -l < "$WORK/arrived")
    (cd "$WORK" && door_env art.ans "$WORK/headless.times" \
        setsid -w "$BENCH" door "$WORK/node1/door.sys" </dev/null >/dev/null 2>>"$WORK/door.err")
    arrival_ms "$marks" "$WORK/headless.times"
}

presented_run() {
    local marks; marks=$(wc -l < "$WORK/arrived")
    tmux -L $SOCK new-session -d -x 100 -y 30 -s show \
        "cd $WORK && MORVAN_COM1=$SLAVE MORVAN_BENCH_FILE=art.ans MORVAN_BENCH_TIMES=$WORK/presented.times \
         $BENCH door $WORK/node1/door.sys 2>>$WORK/door.err"
    while tmux -L $SOCK has-session -t show 2>/dev/null; do sleep 0.05; done
    arrival_ms "$marks" "$WORK/presented.times"
}

# The kinds take turns, run after run, so that a machine whose load drifts
# weighs on all of them alike.
declare -A MS
: > "$WORK/plain.ms"; : > "$WORK/headless.ms"; : > "$WORK/presented.ms"
for _ in $(seq "$RUNS"); do
    for kind in plain headless presented; do ${kind}_run >> "$WORK/$kind.ms"; done
done
for kind in plain headless presented; do MS[$kind]=$(median < "$WORK/$kind.ms"); done

printf 'display file: %d bytes, %s paired runs (plain, headless, presented, ...), median time to the caller\n' "$SIZE" "$RUNS"
printf '%-38s %9s ms\n' "plain write loop" "${MS[plain]}"
for kind in headless presented; do
    printf '%-38s %9s ms  %6.1f x the plain write\n' "ShowFile, local screen $kind" "${MS[$kind]}" \
        "$(awk -v a="${MS[$kind]}" -v b="${MS[plain]}" 'BEGIN { print a / b }')"
done

if command -v strace >/dev/null; then
    count_calls() {  # display file -> total system calls of one headless door
        (cd "$WORK" && door_env "$1" "$WORK/strace.times" \
            strace -c -f -o "$WORK/strace.$1.txt" setsid -w "$BENCH" door "$WORK/node1/door.sys" \
            </dev/null >/dev/null 2>>"$WORK/door.err")
        awk '$NF == "total" { print $4 + 0 }' "$WORK/strace.$1.txt"
    }
    full=$(count_calls art.ans)
    small=$(count_calls small.ans)
    printf 'system calls of one display: %d (door run %d, less %d for a one-line file)\n' \
        $(( full - small )) "$full" "$small"
    printf 'the most frequent, over the whole door run:\n'
    awk 'NR > 2 && $1 !~ /^-/ && $NF != "total" { print }' "$WORK/strace.art.ans.txt" \
        | sort -k4 -n -r | head -6
else
    echo "strace is not installed (apt-get install strace): no system-call count"
fi
