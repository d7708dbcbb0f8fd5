#!/bin/sh
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# placement.sh TEST_EXE CASE...
# Run by winedisplay.sh in its Wine prefix. Runs a window's placement test
# once for each CASE, "SCREEN|DPI|QT_SCALE" (e.g. "1280x800|144|1"): on a
# Wine virtual desktop of SCREEN pixels, where Wine draws the windows' frames
# as Windows does, at DPI dots per inch (LogPixels: 96 is 100 %, 120 125 %,
# 144 150 %, 192 200 %), with Qt's own scale factor QT_SCALE. Windows reads a
# desktop's size and scale as its session starts: Wine's server is ended
# before each case, and once more after the last, with the prefix's settings
# as they were.
set -eu
test_exe=$1
shift
explorer='HKCU\Software\Wine\Explorer'
desktop='HKCU\Control Panel\Desktop'
restore() {
  wine reg delete "$explorer" /v Desktop /f >/dev/null 2>&1 || true
  wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1 || true
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
trap restore EXIT
failed=
for case in "$@"; do
  IFS='|' read -r screen dpi qt_scale <<EOF_CASE
$case
EOF_CASE
  wine reg add "$explorer" /v Desktop /d Velmora /f >/dev/null
  wine reg add "$explorer\\Desktops" /v Velmora /d "$screen" /f >/dev/null
  wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  echo "--- $screen at $((dpi * 100 / 96)) %, Qt's scale $qt_scale"
  if ! VELMORA_TEST_SCALE=$qt_scale wine "$test_exe"; then
    failed="$failed $case"
  fi
done
if [ -n "$failed" ]; then
  echo "FAIL:$failed" >&2
  exit 1
fi
