#!/bin/sh
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# installer_test.sh SETUP_EXE VERSION YEAR WINDOWTEXTS_EXE
# Run by winedisplay.sh in a fresh Wine prefix on a virtual display.
# - setup.exe opens a Polish window with the version in its title, shows the
#   programs' licence on its licence page with a word on where the others'
#   sources are, says Windows need not scale it (its pages stay sharp), and
#   carries Polish version information with the copyright, as do the
#   programs it installs;
# - installed through its pages, its last page offers to start the monitor,
#   and does; uninstalled again, silently;
# - installed silently into a folder whose name has a space (through cmd, as
#   docs/windows.md says), it leaves the programs, their licences and Start-menu
#   entries, and an uninstall record naming the version, the publisher, the
#   folder, its size and the icon, with NoModify and NoRepair as DWORDs;
# - the installed monitor's window comes up, stays up and ends on Esc;
# - uninstalled silently, nothing is left: no folder, no Start-menu entries,
#   no uninstall record, no key of ours.
set -eu
setup=$1 version=$2 year=$3 windowtexts=$4
folder='C:\Program Files\Velmora Test'
unix_folder="$WINEPREFIX/drive_c/Program Files/Velmora Test"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
copyright="Copyright © $year the Velmora authors"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
start_menu_entries() {
  find "$WINEPREFIX/drive_c" -path '*Start Menu*' \( -name 'Kestrin.lnk' -o -name 'Tempiro.lnk' \
    -o -name 'Odinstaluj.lnk' \) 2>/dev/null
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
# version_value FILE KEY: the value of KEY in FILE's version information. The
# resource's UTF-16 strings, one a line: a key's line may carry the bytes of
# the lengths before it, the value is the next line.
version_value() {
  wrestool -x --raw --type=16 "$1" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr '\0' '\n' |
    awk -v key="$2" 'found && $0 != "" { print; exit } $0 ~ key "$" { found = 1 }'
}
# check_version_information FILE: Polish version information (resource
# language 1045, a block for language 0415) with the version and the
# copyright.
check_version_information() {
  name=${1##*/}
  wrestool -l --type=16 "$1" | grep -q -- '--language=1045 ' ||
    fail "$name: no version information filed under Polish: $(wrestool -l --type=16 "$1")"
  wrestool -x --raw --type=16 "$1" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr '\0' '\n' |
    grep -qiE '0415[0-9a-f]{4}$' || fail "$name: no Polish (0415) block in its version information"
  [ "$(version_value "$1" ProductVersion)" = "$version" ] ||
    fail "$name: product version '$(version_value "$1" ProductVersion)', not $version"
  [ "$(version_value "$1" LegalCopyright)" = "$copyright" ] ||
    fail "$name: copyright '$(version_value "$1" LegalCopyright)', not '$copyright'"
}
# record_value NAME: a value of the uninstall record, as reg prints it
record_value() {
  wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# --- setup.exe as it is: Polish version information with the copyright, and
# a manifest that says it draws for the screen's scale itself
check_version_information "$setup"
wrestool -x --raw --type=24 "$setup" | tr -d '\r\n' | grep -qE '<dpiAware[^>]*>true</dpiAware>' ||
  fail "setup.exe's manifest does not say it is DPI-aware: $(wrestool -x --raw --type=24 "$setup")"

# --- its window: Polish, with the version in the title, and the programs'
# licence on the licence page
title="Instalator Velmora $version"
shows() { wine "$windowtexts" "$title" | tr -d '\r'; }
wine "$setup" &
installer=$!
# ended on every way out, or ctest would wait for it
trap 'kill $installer 2>/dev/null || true' EXIT
timeout 60 xdotool search --sync --name "^$title\$" >/dev/null ||
  fail "no window titled '$title': $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
sleep 1
welcome=$(shows)
printf '%s\n' "$welcome" | grep -qx 'Button: &Dalej >' && printf '%s\n' "$welcome" | grep -qx 'Button: Anuluj' ||
  fail "the welcome page is not Polish: $welcome"
wine "$windowtexts" "$title" '&Dalej >' || fail "no button to go on to the licence page"
sleep 1
licence=$(shows)
for text in "Copyright (c) $year the Velmora authors" 'Permission is hereby granted, free of charge' \
  'THIRD-PARTY-NOTICES.txt' "velmora-$version-win64-source.zip" 'zawiera plik' 'Button: &Zgadzam się'; do
  printf '%s\n' "$licence" | grep -qF -- "$text" || fail "the licence page lacks '$text': $licence"
done

# --- on through its pages into its own folder: the last one offers to start
# the monitor, and starts it
for button in '&Zgadzam się' '&Dalej >' '&Zainstaluj'; do
  wine "$windowtexts" "$title" "$button" || fail "no button '$button' after: $(shows)"
  sleep 1
done
finished() { shows | grep -qx 'Button: &Zakończ'; }
wait_until 60 finished || fail "no finish page: $(shows)"
shows | grep -qx 'Button: &Uruchom monitor procesów Kestrin' ||
  fail "the finish page offers no start of the monitor: $(shows)"
wine "$windowtexts" "$title" '&Zakończ' || fail "no button to finish"
wait $installer 2>/dev/null || true
trap - EXIT
started=$(timeout 60 xdotool search --sync --name '^Velmora \(c\) ' | head -n 1) ||
  fail "the finish page did not start the monitor"
xdotool mousemove --window "$started" 40 12 click 1
sleep 0.5
xdotool key --window "$started" Escape
monitor_gone() { ! xdotool search --name '^Velmora \(c\) ' >/dev/null 2>&1; }
wait_until 20 monitor_gone || fail "Esc did not end the monitor the finish page started"
default_folder="$WINEPREFIX/drive_c/Program Files/Velmora"
wine 'C:\Program Files\Velmora\Uninstall.exe' /S
wait_until 60 sh -c "[ ! -e '$default_folder' ]" || fail "left behind: $(find "$default_folder")"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall record stayed"

# --- silent install into a folder with a space: through cmd, as a folder
# handed to the installer by Wine itself would reach it quoted, and NSIS
# takes /D= only unquoted and last
wine cmd /c "$(winepath -w "$setup") /S /D=$folder"
for file in top.exe pagetimer.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
  platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll \
  translations/qtbase_pl.qm LICENSE.txt THIRD-PARTY-NOTICES.txt Uninstall.exe; do
  [ -f "$unix_folder/$file" ] || fail "not installed: $file"
done
grep -q 'Qt6Core.dll' "$unix_folder/THIRD-PARTY-NOTICES.txt" || fail "the notices do not name Qt's libraries"
for program in top.exe pagetimer.exe; do
  check_version_information "$unix_folder/$program"
done
[ "$(start_menu_entries | grep -c -e Kestrin.lnk -e Tempiro.lnk -e Odinstaluj.lnk)" -eq 3 ] ||
  fail "Start-menu entries missing: $(start_menu_entries)"

# The record the list of installed programs shows.
[ "$(record_value DisplayName)" = Velmora ] || fail "DisplayName is '$(record_value DisplayName)'"
[ "$(record_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(record_value DisplayVersion)'"
[ "$(record_value Publisher)" = Velmora ] || fail "Publisher is '$(record_value Publisher)'"
[ "$(record_value InstallLocation)" = "$folder" ] || fail "InstallLocation is '$(record_value InstallLocation)'"
[ "$(record_value DisplayIcon)" = "$folder\\top.exe" ] || fail "DisplayIcon is '$(record_value DisplayIcon)'"
# Windows reads these as numbers; a string "1" it takes for absent
for name in NoModify NoRepair; do
  wine reg query "$uninstall_key" /v $name 2>/dev/null | tr -d '\r' | grep -qE "^ *$name +REG_DWORD +0x1\$" ||
    fail "$name is not the DWORD 1: $(wine reg query "$uninstall_key" /v $name 2>&1)"
done
# EstimatedSize is in KiB: the folder's size, give or take the uninstaller
# written after it was counted
size=$(($(record_value EstimatedSize)))
actual=$(du -sk --apparent-size "$unix_folder" | cut -f1)
[ "$size" -gt $((actual * 9 / 10)) ] && [ "$size" -le "$actual" ] ||
  fail "EstimatedSize is $size KiB; the folder holds $actual KiB"

# --- the installed program, with nothing of the build's on its search paths
wine "$folder\\top.exe" &
program=$!
trap 'kill $program 2>/dev/null || true' EXIT
window=$(timeout 60 xdotool search --sync --name '^Velmora \(c\) ' | head -n 1) ||
  fail "no window of the installed top.exe"
sleep 2
kill -0 $program 2>/dev/null || fail "the installed top.exe ended by itself"
# Without a window manager a window takes keys only after a click in it; the
# click lands on the tab bar, the key on the process list's page.
xdotool mousemove --window "$window" 40 12 click 1
sleep 0.5
xdotool key --window "$window" Escape
wait_until 20 sh -c "! kill -0 $program 2>/dev/null" || fail "Esc did not end the installed top.exe"
trap - EXIT

# --- uninstalled: nothing of ours left
wine "$folder\\Uninstall.exe" /S
# the uninstaller runs on from a copy of itself and removes the folder last
wait_until 60 sh -c "[ ! -e '$unix_folder' ]" || fail "left behind: $(find "$unix_folder")"
[ -z "$(start_menu_entries)" ] || fail "Start-menu entries left: $(start_menu_entries)"
for key in "$uninstall_key" 'HKLM\Software\Velmora' 'HKCU\Software\Velmora'; do
  ! wine reg query "$key" >/dev/null 2>&1 || fail "left in the registry: $key"
done
echo "checked, installed, started, ended with Esc and uninstalled: nothing left"
