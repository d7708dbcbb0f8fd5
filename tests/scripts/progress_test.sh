#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# progress_test.sh SCRIPTS: scripts/progress over a made-up build output, its
# stderr once a file and once a terminal (through script(1)). The log must
# keep the output as it came; the progress must count its steps.
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What ninja writes, with what a log must keep as it is: blanks and
# backslashes, an empty line, a line that a slow step cuts in two across the
# reader's one-second wake-up, and a last line without its newline.
cat >"$work/build" <<'BUILD'
#!/usr/bin/env bash
printf '[1/3] Building CXX object a.o\n'
printf '  warning: \\n stays \\\\ as it is\t\n\n'
printf '[2/3] Linking CXX exe'
sleep 1.5
printf 'cutable b\n'
printf '[3/3] Install the project'
BUILD
chmod +x "$work/build"
"$work/build" >"$work/expected"

# Not a terminal: a line a report (--every 0: at each line) and one at the end.
"$work/build" | "$scripts/progress" --log "$work/file.log" --every 0 Step >"$work/stdout" 2>"$work/stderr"
cmp -s "$work/expected" "$work/file.log" || fail "the log differs from the output: $(cat -A "$work/file.log")"
[ ! -s "$work/stdout" ] || fail "progress wrote to stdout: $(cat "$work/stdout")"
grep -qx 'Step: 2/3 (66%), [0-9]* s so far' "$work/stderr" || fail "no report of step 2 of 3: $(cat "$work/stderr")"
[ "$(tail -n 1 "$work/stderr")" = "Step: 3/3 steps in 1 s" ] ||
  [ "$(tail -n 1 "$work/stderr")" = "Step: 3/3 steps in 2 s" ] ||
  fail "the last line is not the steps done: $(tail -n 1 "$work/stderr")"

# A terminal: one line rewritten in place, cleared at the end.
script -qec "'$work/build' | '$scripts/progress' --log '$work/tty.log' Step" /dev/null >"$work/tty" </dev/null
cmp -s "$work/expected" "$work/tty.log" || fail "the log differs from the output on a terminal"
shown=$(cat -v "$work/tty")
grep -qF '^M^[[KStep: 2/3 (66%), ' <<<"$shown" || fail "no live line of step 2 of 3: $shown"
[ "$(tail -c 4 "$work/tty" | od -An -c | tr -s ' ')" = " \r 033 [ K" ] ||
  fail "the live line is not cleared at the end: $shown"
[ "$(tr -cd '\n' <"$work/tty" | wc -c)" -eq 0 ] || fail "the live line took new lines: $shown"

[ "$failures" -eq 0 ]
