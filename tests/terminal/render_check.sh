#!/usr/bin/env bash
# Runs morvan-render on known inputs and compares its output.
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

# Without AVATAR decoding Ctrl-V is its glyph, and so is its argument.
expected=$(
    printf '4116011E42'; repeat 20 75; echo
    for ((r = 1; r < 25; r++)); do repeat 20 80; echo; done
    for ((r = 0; r < 25; r++)); do repeat 07 80; echo; done
    echo "cursor 1 6 attr 07"
)
actual=$(printf 'A\026\001\036B' | "$render" --no-avatar)
diff <(echo "$expected") <(echo "$actual")

# With it, the same bytes colour the B.
actual=$(printf 'A\026\001\036B' | "$render" | sed -n '1p;26p;51p')
expected=$(printf '4142%s\n071E%s\ncursor 1 3 attr 1E\n' "$(repeat 20 78)" "$(repeat 07 78)")
diff <(echo "$expected") <(echo "$actual")

# A display file's bare LF is a line end; CR LF and LF CR stay as they are.
actual=$(printf 'A\nB\r\nC\n\rD' | "$render" | sed -n '1,5p;51p')
expected=$(for c in 41 42 43 44; do printf '%s%s\n' $c "$(repeat 20 79)"; done
           repeat 20 80; echo; echo "cursor 4 2 attr 07")
diff <(echo "$expected") <(echo "$actual")

# The file ends at its first Ctrl-Z: the SAUCE record after it, with a form
# feed in it here, is not shown.
actual=$(printf 'A\032\014SAUCE00' | "$render" | sed -n '1p;26p;51p')
expected=$(printf '41%s\n%s\ncursor 1 2 attr 07\n' "$(repeat 20 79)" "$(repeat 07 80)")
diff <(echo "$expected") <(echo "$actual")

# Where the AVATAR decoder takes them as arguments, 0Ah is a colour and a
# count, and 1Ah no end; without it that 0Ah is a line end again.
actual=$(printf 'A\026\001\012X\031Y\012\031\032\002Z\032Q' | "$render" | sed -n '1,2p;26p;51p')
expected=$(printf '4158%s1A1A5A%s\n%s\n07%s%s\ncursor 1 16 attr 0A\n' "$(repeat 59 10)" "$(repeat 20 65)" \
               "$(repeat 20 80)" "$(repeat 0A 14)" "$(repeat 07 65)")
diff <(echo "$expected") <(echo "$actual")
actual=$(printf 'A\026\001\012X' | "$render" --no-avatar | sed -n '1,2p;51p')
expected=$(printf '411601%s\n58%s\ncursor 2 2 attr 07\n' "$(repeat 20 77)" "$(repeat 20 79)")
diff <(echo "$expected") <(echo "$actual")

# A repeat count of 1Ah is a count to the AVATAR decoder; without it, it
# ends the file.
actual=$(printf 'A\031x\032B\032C' | "$render" | sed -n '1p;51p')
expected=$(printf '41%s42%s\ncursor 1 29 attr 07\n' "$(repeat 78 26)" "$(repeat 20 52)")
diff <(echo "$expected") <(echo "$actual")
actual=$(printf 'A\031x\032B' | "$render" --no-avatar | sed -n '1p;51p')
expected=$(printf '411978%s\ncursor 1 4 attr 07\n' "$(repeat 20 77)")
diff <(echo "$expected") <(echo "$actual")

# ANSI art with bare LFs and a SAUCE record: two red lines, nothing after.
actual=$(printf '\033[1;31mHi\nthere\032SAUCE00\014\033[2J' | "$render" --no-avatar | sed -n '1,3p;26,27p;51p')
expected=$(printf '4869%s\n7468657265%s\n%s\n0C0C%s\n0C0C0C0C0C%s\ncursor 2 6 attr 0C\n' \
               "$(repeat 20 78)" "$(repeat 20 75)" "$(repeat 20 80)" "$(repeat 07 78)" "$(repeat 07 75)")
diff <(echo "$expected") <(echo "$actual")

# A byte that is no command after Ctrl-V gets plain handling, so it is text:
# a Ctrl-Z there is the file's end.
actual=$(printf 'A\026Q\026\032SAUCE' | "$render" | sed -n '1,2p;51p')
expected=$(printf '4151%s\n%s\ncursor 1 3 attr 07\n' "$(repeat 20 78)" "$(repeat 20 80)")
diff <(echo "$expected") <(echo "$actual")

# A SAUCE record with no Ctrl-Z before it ends the file all the same.
actual=$( { printf 'AB'; printf 'SAUCE00%121s' ''; } | "$render" | sed -n '1p;51p')
expected=$(printf '4142%s\ncursor 1 3 attr 07\n' "$(repeat 20 78)")
diff <(echo "$expected") <(echo "$actual")
