#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# reproducible.sh SOURCE BUILD OUT GENERATOR:GLOB...: the packages CPack's
# GENERATORs make of BUILD, against those of a second build of the same
# source made now in OUT: a copy of the checkout in a folder of another
# name, built in another folder, under another umask, with BUILD's compiler,
# flags and toolchain. Each pair must be the same bytes, as anyone who
# rebuilds a release to check it gets them.
#   Linux:    DEB:*.deb RPM:velmora-*.rpm
#   Windows:  ZIP:velmora-*-win64.zip NSIS:velmora-*-setup.exe
# BUILD's packages take the release's time from the commit themselves; the
# second build, a copy outside git, is handed it as SOURCE_DATE_EPOCH.
set -euo pipefail
source "$(dirname "$0")/layout.sh"
source_dir=$1 build=$2 out=$3
shift 3
rm -rf "$out"
mkdir -p "$out"

epoch=$(cmake -P "$source_dir/cmake/sourcedate.cmake")
unset SOURCE_DATE_EPOCH
for kind in "$@"; do
  make_package "${kind%%:*}" "$build" "$out/first-${kind%%:*}" "${kind#*:}" >/dev/null
done

# The copy holds what the checkout holds now, committed or not: what BUILD
# was built from.
checkout_files() {
  if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh
  else # a source release: all of it but its builds
    (cd "$source_dir" && find . -path ./build -prune -o -type f -print0)
  fi
}
copy=$out/elsewhere-source
mkdir -p "$copy"
(cd "$source_dir" && tar --null -T <(checkout_files) -cf -) | (umask 002 && tar -xf - -C "$copy")

# BUILD's settings that make its programs what they are; a path into the
# checkout points into the copy instead.
settings=()
for name in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_FLAGS CMAKE_TOOLCHAIN_FILE \
  QT_CHAINLOAD_TOOLCHAIN_FILE VELMORA_MINGW_SHARED_RUNTIME; do
  if grep -q "^$name:" "$build/CMakeCache.txt"; then
    value=$(sed -n "s/^$name:[A-Z]*=//p" "$build/CMakeCache.txt")
    settings+=("-D$name=${value/#$source_dir\//$copy/}")
  fi
done
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
second=$out/second-build
(
  umask 002
  export SOURCE_DATE_EPOCH=$epoch
  cmake -S "$copy" -B "$second" -G "$generator" "${settings[@]}" \
    -DVELMORA_WITH_TESTS=OFF -DVELMORA_WITH_BENCH=OFF -DVELMORA_WITH_TOOLS=OFF >"$out/second-configure.log"
  cmake --build "$second" -j 2 >"$out/second-build.log"
  for kind in "$@"; do
    make_package "${kind%%:*}" "$second" "$out/second-${kind%%:*}" "${kind#*:}" >/dev/null
  done
) || { tail -n 30 "$out"/second-*.log >&2; exit 1; }

# what a package holds, for a failure's message
contents() {
  case $1 in
  *.deb) dpkg-deb -c "$1" ;;
  *.rpm) rpm -qp --dump "$1" ;;
  *) 7z l -slt "$1" | sed -n '/^----------/,$p' | grep -E '^(Path|Size|Modified) = ' ;;
  esac
}
for kind in "$@"; do
  one=$(ls "$out/first-${kind%%:*}"/${kind#*:}) other=$(ls "$out/second-${kind%%:*}"/${kind#*:})
  cmp "$one" "$other" >/dev/null ||
    fail "$(basename "$one") differs between the two builds; in what it holds:
$(diff <(contents "$one") <(contents "$other") | head -n 20)"
done

# Neither records when or where it was made: the commit's time, no host.
stamped=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
for kind in "$@"; do
  package=$(ls "$out/first-${kind%%:*}"/${kind#*:})
  case ${kind%%:*} in
  RPM)
    [ "$(rpm -qp --qf '%{BUILDTIME}' "$package")" = "$epoch" ] ||
      fail "the RPM's build time is $(rpm -qp --qf '%{BUILDTIME}' "$package"), not the commit's $epoch"
    [ "$(rpm -qp --qf '%{BUILDHOST}' "$package")" != "$(uname -n)" ] ||
      fail "the RPM names this machine, $(uname -n)"
    ;;
  DEB)
    others=$(dpkg-deb -c "$package" | awk -v t="$stamped" '$4 " " $5 != t' || true)
    [ -z "$others" ] || fail "files of the .deb not stamped with the commit's time ($stamped): $others"
    ;;
  ZIP)
    # 7z shows the entries' times as they are stored, in UTC
    others=$(TZ=UTC 7z l -slt "$package" | awk -v t="$stamped" \
      '/^Path = / { path = $3 } /^Modified = / && substr($3 " " $4, 1, 16) != t { print path }' || true)
    [ -z "$others" ] || fail "files of the .zip not stamped with the commit's time ($stamped): $others"
    ;;
  esac
done

[ "$failures" -eq 0 ]
