#!/usr/bin/env bash
# Runs morvan-render on two known inputs and compares its whole output.
set -euo pipefail
render=$1

repeat() { local out=""; for ((i = 0; i < $2; i++)); do out+=$1; done; printf '%s' "$out"; }

# Bright white on blue, then erase display: the window blanks in 1F.
expected=$(
    for ((r = 0; r < 25; r++)); do repeat 20 80; echo; done
    for ((r = 0; r < 23; r++)); do repeat 1F 80; echo; done
    for ((r = 0; r < 2; r++)); do repeat 07 80; echo; done
    echo "cursor 1 1 attr 1F"
)
actual=$(printf 'old text\033[1;44m\033[2J' | "$render")
diff <(echo "$expected") <(echo "$actual")

# Without AVATAR decoding Ctrl-V is dropped and its argument shown.
expected=$(
    printf '41011E42'; repeat 20 76; echo
    for ((r = 1; r < 25; r++)); do repeat 20 80; echo; done
    for ((r = 0; r < 25; r++)); do repeat 07 80; echo; done
    echo "cursor 1 5 attr 07"
)
actual=$(printf 'A\026\001\036B' | "$render" --no-avatar)
diff <(echo "$expected") <(echo "$actual")

# With it, the same bytes colour the B.
actual=$(printf 'A\026\001\036B' | "$render" | sed -n '1p;26p;51p')
expected=$(printf '4142%s\n071E%s\ncursor 1 3 attr 1E\n' "$(repeat 20 78)" "$(repeat 07 78)")
diff <(echo "$expected") <(echo "$actual")
