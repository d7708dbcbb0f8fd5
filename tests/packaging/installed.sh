#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# The programs as installed, seen the way a desktop, a software centre and a
# terminal see them. ROOT holds two installs of one build:
#   ROOT/plain   under a prefix of its own, a plain folder
#   ROOT/staged  under /usr/local, laid down through DESTDIR: the README's
#                install, whose bin/ comes first on the usual search path
# Both put the programs in lib/velmora/ and only launchers in bin/.
#
#   installed.sh install BUILD ROOT   makes both installs
#   installed.sh layout ROOT          exactly the expected files; each entry's program and icon are there
#   installed.sh validate ROOT        desktop-file-validate and appstreamcli on what was installed
#   installed.sh search-path ROOT     with an install's bin/ first on the path, `top` is still procps's
#   installed.sh start ROOT           each entry's command runs offscreen until ended
#   installed.sh launchers ROOT       velmora-top and velmora-pagetimer start ours, under its own name
set -euo pipefail
source "$(dirname "$0")/layout.sh"

# Each install: its prefix and the DESTDIR in front of it (- for none).
installs() {
  echo "$1/plain -"
  echo "/usr/local $1/staged"
}

exec_of() { sed -n 's/^Exec=//p' "$1"; }

case "$1" in
install)
  build=$2 root=$3
  rm -rf "$root"
  cmake --install "$build" --prefix "$root/plain" >/dev/null
  DESTDIR="$root/staged" cmake --install "$build" --prefix /usr/local >/dev/null
  ;;

layout)
  root=$2
  while read -r prefix destdir; do
    [ "$destdir" = - ] && destdir=
    here=$destdir$prefix
    check_layout "under $prefix" "$here" "$(find "${destdir:-$prefix}" -not -type d)"
    for p in "${programs[@]}"; do
      entry=$here/share/applications/org.velmora.$p.desktop
      [ -f "$entry" ] || continue
      command=$(exec_of "$entry")
      [ "$command" = "$prefix/lib/velmora/$p" ] ||
        fail "under $prefix, $p's entry runs '$command', not $prefix/lib/velmora/$p"
      [ -x "$destdir$command" ] || fail "under $prefix, $p's entry runs nothing installed"
      icon=$(sed -n 's/^Icon=//p' "$entry")
      [ -f "$here/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "under $prefix, $p's entry shows icon '$icon', which is not installed"
      # Only system libraries are linked: a search path would point into
      # the build or at whatever lies beside the program.
      if readelf -d "$here/lib/velmora/$p" | grep -qE 'R(UN)?PATH'; then
        fail "under $prefix, $p carries a library search path"
      fi
    done
  done < <(installs "$root")
  ;;

validate)
  root=$2
  while read -r prefix destdir; do
    [ "$destdir" = - ] && destdir=
    share=$destdir$prefix
    for p in "${programs[@]}"; do
      entry=$share/share/applications/org.velmora.$p.desktop
      # Hints and warnings too: the validator's exit status counts only errors.
      report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] ||
        fail "desktop-file-validate $entry: ${report:-failed}"
      report=$(appstreamcli validate --no-net --pedantic "$share/share/metainfo/org.velmora.$p.metainfo.xml" 2>&1) ||
        fail "appstreamcli validate: $report"
    done
    # Across the files: the entry each description launches is there.
    report=$(appstreamcli validate-tree --no-net --pedantic "$share" 2>&1) ||
      fail "appstreamcli validate-tree $share: $report"
  done < <(installs "$root")
  ;;

search-path)
  root=$2
  # The terminal monitor every user of the machine types `top` for.
  system_top=$(command -v top) || { fail "no top on the search path: is procps installed?"; exit 1; }
  owner=$(dpkg -S "$(readlink -f "$system_top")" 2>/dev/null) || owner=
  [ "${owner%%:*}" = procps ] || fail "top on the search path is $system_top, not procps's"
  while read -r prefix destdir; do
    [ "$destdir" = - ] && destdir=
    bin=$destdir$prefix/bin
    found=$(env PATH="$bin:$PATH" sh -c 'command -v top') || found=
    [ "$found" = "$system_top" ] || fail "with $prefix/bin first on the path, top is '$found'"
    for p in "${programs[@]}"; do
      found=$(env PATH="$bin:$PATH" sh -c "command -v velmora-$p") || found=
      [ "$found" = "$bin/velmora-$p" ] || fail "with $prefix/bin first on the path, velmora-$p is '$found'"
    done
  done < <(installs "$root")
  ;;

start)
  root=$2
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  for p in "${programs[@]}"; do
    command=$(exec_of "$root/plain/share/applications/org.velmora.$p.desktop")
    # The programs take no arguments and run until closed: alive after three
    # seconds, then ended by the signal, is a good start. The plugin loader's
    # log shows which Qt plugins were found; any other line on stderr is a
    # warning or an error and fails the start.
    status=0
    log=$(XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen \
      QT_LOGGING_RULES='qt.core.library.debug=true' \
      timeout -s TERM 3 $command 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 124 ] || fail "$p ended by itself with status $status: $log"
    others=$(grep -v '^qt\.core\.library: .* loaded library$' <<<"$log" || true)
    [ -z "$others" ] || fail "$p wrote to stderr: $others"
    # The window icons are SVG: without the icon engine they are blank.
    grep -q 'iconengines/libqsvgicon\.so" loaded library' <<<"$log" ||
      fail "$p did not load Qt's SVG icon engine: $log"
  done
  ;;

launchers)
  root=$2
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  # The staged install: its launchers run away from the prefix they were
  # installed for, so they must find the programs relative to themselves.
  here=$root/staged/usr/local
  for p in "${programs[@]}"; do
    program=$(readlink -f "$here/lib/velmora/$p")
    # Started by name from the search path, as a terminal user would; the
    # launcher hands its process over to the program, so $! is the program.
    env PATH="$here/bin:$PATH" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
      "velmora-$p" >/dev/null 2>"$runtime/$p.log" &
    pid=$!
    sleep 2
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      fail "velmora-$p ended by itself with status $status: $(cat "$runtime/$p.log")"
      continue
    fi
    exe=$(readlink "/proc/$pid/exe")
    argv0=$(tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1)
    kill -TERM "$pid"
    wait "$pid" || true
    [ "$exe" = "$program" ] || fail "velmora-$p runs '$exe', not $program"
    # Qt names the window's class (what the task bar groups it by) after the
    # file the program was started as.
    [ "${argv0##*/}" = "$p" ] || fail "velmora-$p starts the program as '$argv0', not as $p"
  done
  ;;

*)
  echo "usage: $0 install BUILD ROOT | layout|validate|search-path|start|launchers ROOT" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ]
