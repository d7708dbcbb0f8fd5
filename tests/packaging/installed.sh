#!/usr/bin/env bash
# The programs as installed, seen the way a desktop and a software centre see
# them. ROOT holds two installs of one build:
#   ROOT/local   under a prefix of their own: programs in bin/
#   ROOT/system  under /usr, laid down through DESTDIR as a package would be:
#                programs in lib/velmora/, leaving procps's /usr/bin/top alone
#
#   installed.sh install BUILD ROOT   makes both installs
#   installed.sh layout ROOT          exactly the expected files; each entry's program and icon are there
#   installed.sh validate ROOT        desktop-file-validate and appstreamcli on what was installed
#   installed.sh start ROOT           each entry's command runs offscreen until ended
set -euo pipefail

programs=(top pagetimer)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Each install: its prefix, the DESTDIR in front of it (- for none) and the
# folder the programs go to.
installs() {
  echo "$1/local - bin"
  echo "/usr $1/system lib/velmora"
}

exec_of() { sed -n 's/^Exec=//p' "$1"; }

case "$1" in
install)
  build=$2 root=$3
  rm -rf "$root"
  cmake --install "$build" --prefix "$root/local" >/dev/null
  DESTDIR="$root/system" cmake --install "$build" --prefix /usr >/dev/null
  ;;

layout)
  root=$2
  while read -r prefix destdir programdir; do
    [ "$destdir" = - ] && destdir=
    here=$destdir$prefix
    expected=$(
      for p in "${programs[@]}"; do
        echo "$here/$programdir/$p"
        echo "$here/share/applications/org.velmora.$p.desktop"
        echo "$here/share/icons/hicolor/scalable/apps/org.velmora.$p.svg"
        echo "$here/share/metainfo/org.velmora.$p.metainfo.xml"
      done | sort
    )
    actual=$(find "${destdir:-$prefix}" -not -type d | sort)
    [ "$actual" = "$expected" ] ||
      fail "under $prefix, installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$actual") || true)"
    for p in "${programs[@]}"; do
      entry=$here/share/applications/org.velmora.$p.desktop
      [ -f "$entry" ] || continue
      command=$(exec_of "$entry")
      [ "$command" = "$prefix/$programdir/$p" ] ||
        fail "under $prefix, $p's entry runs '$command', not $prefix/$programdir/$p"
      [ -x "$destdir$command" ] || fail "under $prefix, $p's entry runs nothing installed"
      icon=$(sed -n 's/^Icon=//p' "$entry")
      [ -f "$here/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "under $prefix, $p's entry shows icon '$icon', which is not installed"
      # Only system libraries are linked: a search path would point into
      # the build or at whatever lies beside the program.
      if readelf -d "$here/$programdir/$p" | grep -qE 'R(UN)?PATH'; then
        fail "under $prefix, $p carries a library search path"
      fi
    done
  done < <(installs "$root")
  ;;

validate)
  root=$2
  for share in "$root/local" "$root/system/usr"; do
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
  done
  ;;

start)
  root=$2
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  for p in "${programs[@]}"; do
    command=$(exec_of "$root/local/share/applications/org.velmora.$p.desktop")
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

*)
  echo "usage: $0 install BUILD ROOT | layout ROOT | validate ROOT | start ROOT" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ]
