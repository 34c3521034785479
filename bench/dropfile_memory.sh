#!/usr/bin/env bash
# Peak memory (maximum resident set) and time of the real door reading a
# small drop file and 100 MB ones. The line setting names no device, so
# each run ends (status 1) right after the drop file was read.
#   bench/dropfile_memory.sh [path/to/morvan] [megabytes]
set -euo pipefail
MORVAN=$(realpath "${1:-build/bench/morvan}")
MB=${2:-100}
WORK=$(mktemp -d /tmp/morvan_dropmem_XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

door_sys() {  # $1: the caller's name
    printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "$1" SOMEWHERE 1 1 X 1 5 01/01/99 3600 60 GR
}
filler() { head -c "$((MB * 1024 * 1024))" /dev/zero | tr '\0' "$1"; }

door_sys "JOHN DOE" > small.sys
{ door_sys "JOHN DOE"; filler x; } > lines_after.sys
{ door_sys "JOHN DOE"; filler '\n'; } > empty_lines.sys
{ printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y; filler N; printf '\r\n'
  printf '%s\r\n' SOMEWHERE 1 1 X 1 5 01/01/99 3600 60 GR; } > huge_name.sys
filler x > one_line.sys
{ printf '%125s1 ' ''; filler ' '; } > pcboard.sys  # on COM1

run() {  # $1: what, $2: the drop file under the name its kind needs
    local kind=$3
    mkdir -p "$1"
    ln -sf "$WORK/$2" "$1/$kind"
    local out
    out=$( { MORVAN_COM1=/nonexistent/line /usr/bin/time -f '%M %e' "$MORVAN" "$1/$kind" \
                 </dev/null >/dev/null 2>"$1/stderr"; } 2>&1 || true)
    out=$(tail -1 "$1/stderr")
    printf '%-44s %8s KB %6s s\n' "$4" ${out}
}

printf '%-44s %11s %8s\n' "drop file" "max RSS" "time"
run small small.sys DOOR.SYS "DOOR.SYS, 20 lines ($(stat -c %s small.sys) bytes)"
run after lines_after.sys DOOR.SYS "DOOR.SYS, 20 lines, then $MB MB"
run empty empty_lines.sys DOOR.SYS "DOOR.SYS, 20 lines, then $MB MB of line ends"
run name huge_name.sys DOOR.SYS "DOOR.SYS, a caller's name of $MB MB"
run one one_line.sys DOOR.SYS "DOOR.SYS, one line of $MB MB (incomplete)"
run pcb pcboard.sys PCBOARD.SYS "PCBOARD.SYS of $MB MB"
