#!/bin/sh
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# A fresh Wine prefix with a virtual X display of its own, for the tests that
# open windows under Wine:
#
#   winedisplay.sh setup STATE          starts Xvfb, makes the prefix
#   winedisplay.sh run STATE CMD...     runs CMD there: a Windows program
#                                       through wine, or a shell command
#   winedisplay.sh cleanup STATE        ends Wine's server and the display,
#                                       removes both
#
# STATE is a folder of the run's own; nothing of the user's display or Wine
# prefix is touched, nor the desktop's menus (Wine's menu builder is off).
# The Mono and Gecko installers are skipped: nothing here needs them.
#
# The programs find Qt's DLLs and plugins beside themselves, as installed.
# Wine hands no QT_ variable of the caller's to Windows programs (a Linux
# Qt's settings would mislead them): what they need is set in the prefix.
set -eu
action=$1
state=$2
shift 2

wine_settings() {
  export WINEPREFIX="$state/prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  DISPLAY=$(cat "$state/display")
  export DISPLAY
  unset WAYLAND_DISPLAY
}

case $action in
setup)
  rm -rf "$state"
  mkdir -p "$state/prefix"
  # Xvfb writes the display it took to descriptor 3 once it is ready; it is
  # started in a session of its own, away from ctest's output pipes.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$state/display.fd" </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  tries=0
  until [ -s "$state/display.fd" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$state/xvfb.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo ":$(tr -d '\n' <"$state/display.fd")" >"$state/display"
  wine_settings
  wine wineboot --init
  # Qt's messages and Qt Test's report to the output ctest reads, not to the
  # debugger, where they go from a program without a console
  wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null
  # the prefix is complete once the server has written its registry and ended
  wineserver --wait
  ;;
run)
  wine_settings
  case $1 in
  *.exe) exec wine "$@" ;;
  *) exec "$@" ;;
  esac
  ;;
cleanup)
  if [ -f "$state/display" ]; then
    wine_settings
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
  fi
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
  fi
  rm -rf "$state"
  ;;
*)
  echo "usage: $0 setup|run|cleanup STATE ..." >&2
  exit 2
  ;;
esac
