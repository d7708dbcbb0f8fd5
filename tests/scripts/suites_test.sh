#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# suites_test.sh SCRIPTS: scripts/test in a tree of its own, where set-up and
# the Windows build do nothing and cmake and ctest are stand-ins that build
# and pass or fail as each case says. Every suite gets its line in the
# summary, any failure fails the run, and ctest's summary of the main suite
# stays the last lines.
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$scripts/test" "$scripts/duration.sh" "$work/tree/scripts/"
printf '#!/bin/sh\n' >"$work/tree/scripts/setup"
printf '#!/bin/sh\n' >"$work/tree/scripts/windows"
# the static analysis fails when "static" is in BROKEN
printf '#!/bin/sh\ncase " $BROKEN " in *" static "*) exit 1 ;; esac\n' >"$work/tree/scripts/static-analysis"
# `cmake --build --preset P` fails for the presets in BROKEN.
cat >"$work/bin/cmake" <<'CMAKE'
#!/bin/sh
[ "$1" = --build ] && case " $BROKEN " in *" $3 "*) exit 1 ;; esac
exit 0
CMAKE
# `ctest --preset P` fails for the presets in FAILING; its summary names P.
cat >"$work/bin/ctest" <<'CTEST'
#!/bin/sh
echo "1/1 Test #1: one ....   Passed 0.01 sec"
echo
case " $FAILING " in
*" $2 "*) echo "0% tests passed, 1 tests failed out of 1 ($2)"; status=8 ;;
*) echo "100% tests passed, 0 tests failed out of 1 ($2)"; status=0 ;;
esac
echo
echo "Total Test time (real) =   0.01 sec"
exit $status
CTEST
chmod +x "$work"/tree/scripts/* "$work"/bin/*

# case: FAILING | BROKEN | exit status | summary rows "name result" | the
# pattern of the last line
total='Total Test time \(real\) = +0\.01 sec'
cases=(
  "|||0|mingw passed,windows passed,static passed,sanitizers passed,tsan passed,fuzzing passed,soak passed,main passed|$total"
  "|asan|soak|1|sanitizers failed,soak failed to build,fuzzing passed,main passed|$total"
  "|ci tsan|mingw static|1|mingw failed to build,static failed,tsan failed,main failed|$total"
  "||ci|1|main failed to build|^  main +failed to build +[0-9]+ s$"
)
for case in "${cases[@]}"; do
  IFS='|' read -r _ failing broken status rows last <<<"$case"
  about="failing '$failing', broken '$broken'"
  got=0
  FAILING=$failing BROKEN=$broken PATH="$work/bin:$PATH" "$work/tree/scripts/test" >"$work/out" 2>&1 || got=$?
  [ "$got" -eq "$status" ] || fail "$about: exit status $got, not $status"
  summary=$(sed -n '/^test: every suite/,/^$/p' "$work/out")
  [ "$(grep -c '^  ' <<<"$summary")" -eq 8 ] || fail "$about: not eight suites in the summary: $summary"
  IFS=',' read -ra expected <<<"$rows"
  for row in "${expected[@]}"; do
    grep -qE "^  ${row%% *} +${row#* } +[0-9]+ s$" <<<"$summary" || fail "$about: no row '$row' in: $summary"
  done
  grep -qE "$last" <(tail -n 1 "$work/out") || fail "$about: the last line is '$(tail -n 1 "$work/out")'"
  # the main suite's summary, not another suite's, closes the run
  if [ "$broken" != ci ]; then
    tail -n 3 "$work/out" | grep -q '% tests passed.*(ci)$' ||
      fail "$about: the run does not end with the main suite's summary: $(tail -n 3 "$work/out")"
  fi
done

[ "$failures" -eq 0 ]
