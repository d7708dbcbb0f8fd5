# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

# Sourced by the packaging tests: the one layout every install and both
# packages share, and the failure counter.

programs=(top pagetimer)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files (not folders) an install under PREFIX holds, sorted: the programs
# in a private folder, the launchers in bin/, the menu entries, icons,
# software centre descriptions and manual pages in English and Polish; and
# the documents only a package of KIND (deb, rpm) holds.
expected_files() {
  local prefix=${1%/} kind=${2:-}
  for p in "${programs[@]}"; do
    echo "$prefix/bin/velmora-$p"
    echo "$prefix/lib/velmora/$p"
    echo "$prefix/share/applications/org.velmora.$p.desktop"
    echo "$prefix/share/icons/hicolor/scalable/apps/org.velmora.$p.svg"
    echo "$prefix/share/metainfo/org.velmora.$p.metainfo.xml"
    echo "$prefix/share/man/man1/velmora-$p.1.gz"
    echo "$prefix/share/man/pl/man1/velmora-$p.1.gz"
  done
  case "$kind" in
  deb) printf '%s\n' "$prefix/share/doc/velmora/copyright" "$prefix/share/doc/velmora/changelog.gz" \
    "$prefix/share/doc/velmora/README.md" ;;
  rpm) printf '%s\n' "$prefix/share/licenses/velmora/LICENSE" "$prefix/share/doc/velmora/README.md" ;;
  esac
}

# check_layout WHAT PREFIX FILES [KIND]: FILES (one a line) are exactly the
# expected ones under PREFIX (for a package of KIND), and no program lands in
# a bin/ folder under its own name, where `top` would hide the system's
# terminal monitor.
check_layout() {
  local what=$1 prefix=$2 files=$3 kind=${4:-} expected
  expected=$(expected_files "$prefix" "$kind" | sort)
  [ "$(sort <<<"$files")" = "$expected" ] ||
    fail "$what: the files differ from the expected ones:
$(diff <(echo "$expected") <(sort <<<"$files") || true)"
  local p
  for p in "${programs[@]}"; do
    if grep -qE "/s?bin/$p\$" <<<"$files"; then
      fail "$what: $p in a bin folder"
    fi
  done
}

# check_menu_entries TREE: in a package unpacked into TREE, each program's
# menu entry starts a program the package holds.
check_menu_entries() {
  local tree=$1 program entry command
  for program in "${programs[@]}"; do
    entry=$tree/usr/share/applications/org.velmora.$program.desktop
    [ -f "$entry" ] || { fail "no menu entry for $program"; continue; }
    command=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$tree$command" ] || fail "the entry of $program runs '$command', which the package lacks"
  done
}

# make_package GENERATOR BUILD OUT GLOB: CPack's GENERATOR on BUILD's
# configuration into a fresh OUT; prints the one package matching GLOB there.
make_package() {
  local generator=$1 build=$2 out=$3 glob=$4
  rm -rf "$out"
  mkdir -p "$out"
  cpack -G "$generator" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; return 1; }
  local made=("$out"/$glob)
  [ ${#made[@]} -eq 1 ] && [ -f "${made[0]}" ] ||
    { echo "FAIL: expected one $glob, got: ${made[*]}" >&2; return 1; }
  echo "${made[0]}"
}
