#!/bin/sh
# installer_test.sh SETUP_EXE
# Run by winedisplay.sh in a fresh Wine prefix on a virtual display. Installs
# silently into a folder, starts the installed monitor (its window comes up
# and it stays up; Esc ends it), uninstalls silently, and finds nothing left:
# no folder, no Start-menu entries, no uninstall record.
set -eu
setup=$1
folder='C:\Velmora-1'
unix_folder="$WINEPREFIX/drive_c/Velmora-1"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
start_menu_entries() {
  find "$WINEPREFIX/drive_c" -path '*Start Menu*' \( -name 'Kestrin.lnk' -o -name 'Tempiro.lnk' \
    -o -name 'Uninstall.lnk' \) 2>/dev/null
}
wait_until() { # SECONDS COMMAND...
  limit=$1
  shift
  while ! "$@"; do
    limit=$((limit - 1))
    [ $limit -ge 0 ] || return 1
    sleep 1
  done
}

# /D comes last and whole: NSIS takes no quotes there, and Wine would quote
# a folder with spaces
wine "$setup" /S "/D=$folder"
for file in top.exe pagetimer.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
  platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll \
  translations/qtbase_pl.qm Uninstall.exe; do
  [ -f "$unix_folder/$file" ] || fail "not installed: $file"
done
[ "$(start_menu_entries | grep -c -e Kestrin.lnk -e Tempiro.lnk)" -eq 2 ] ||
  fail "Start-menu entries missing: $(start_menu_entries)"
wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "no uninstall record"

# The installed program, with nothing of the build's on its search paths.
wine "$folder\\top.exe" &
program=$!
window=$(timeout 60 xdotool search --sync --name '^Velmora \(c\) ' | head -n 1) ||
  fail "no window of the installed top.exe"
sleep 2
kill -0 $program 2>/dev/null || fail "the installed top.exe ended by itself"
# Without a window manager a window takes keys only after a click in it; the
# click lands on the tab bar, the key on the process list's page.
xdotool mousemove --window "$window" 40 12 click 1
sleep 0.5
xdotool key --window "$window" Escape
wait_until 20 sh -c "! kill -0 $program 2>/dev/null" || {
  kill $program 2>/dev/null
  fail "Esc did not end the installed top.exe"
}

wine "$folder\\Uninstall.exe" /S
# the uninstaller runs on from a copy of itself and removes the folder last
wait_until 60 sh -c "[ ! -e '$unix_folder' ]" || fail "left behind: $(find "$unix_folder")"
[ -z "$(start_menu_entries)" ] || fail "Start-menu entries left: $(start_menu_entries)"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "uninstall record left"
echo "installed, started, ended with Esc and uninstalled: nothing left"
