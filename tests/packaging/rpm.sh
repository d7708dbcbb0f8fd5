#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# rpm.sh BUILD OUT: builds the RPM package of BUILD into OUT and checks that
# it holds the same files as an install under /usr, owns no folder of the
# system's, and requires the libraries the programs link by soname, never a
# distribution's package by name (Fedora and openSUSE name them differently).
set -euo pipefail
source "$(dirname "$0")/layout.sh"
build=$1 out=$2
package=$(make_package RPM "$build" "$out" 'velmora-*.rpm')

# Each path the package owns, folders marked by their mode.
owned=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$package")
files=$(awk '$1 !~ /^d/ {print $2}' <<<"$owned")
folders=$(awk '$1 ~ /^d/ {print $2}' <<<"$owned")
check_layout "the RPM package" /usr "$files" rpm
# rpm -qpl lists the same paths as the query above; it is what users read.
[ "$(rpm -qpl "$package" | sort)" = "$(awk '{print $2}' <<<"$owned" | sort)" ] ||
  fail "rpm -qpl disagrees with the package's file list"
# Removing the package removes the folders it owns: only its own ones, for
# its programs, its documents and its licence.
own_folders=$(printf '%s\n' /usr/lib/velmora /usr/share/doc/velmora /usr/share/licenses/velmora)
[ "$(sort <<<"$folders")" = "$own_folders" ] ||
  fail "the package owns other folders than its own: $(tr '\n' ' ' <<<"$folders")"
# rpm marks the licence and the README for what they are.
for pair in "l /usr/share/licenses/velmora/LICENSE" "d /usr/share/doc/velmora/README.md"; do
  grep -qxF "$pair" <<<"$(rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$package")" ||
    fail "not marked '${pair%% *}' in the package: ${pair#* }"
done

# Linked libraries by soname, as rpmbuild's generator finds them, and Qt's SVG
# library, whose icon engine plugin no linker sees.
requires=$(rpm -qpR "$package")
for soname in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libQt6Svg.so.6 libc.so.6 libstdc++.so.6; do
  grep -qxF "$soname()(64bit)" <<<"$requires" || fail "no requirement of $soname()(64bit)"
done
grep -qxF /usr/bin/xdg-open <<<"$requires" || fail "no requirement of /usr/bin/xdg-open"
# Everything else is a soname, a file, or rpm's own features.
others=$(grep -vE '^(lib[^ ]+\.so[.0-9]*\(|/|rpmlib\(|rtld\()' <<<"$requires" || true)
[ -z "$others" ] || fail "requirements neither sonames nor files: $others"
[ "$failures" -eq 0 ] || echo "the package requires: $(tr '\n' ' ' <<<"$requires")" >&2

# The menu entries start the programs where the package puts them.
tree=$out/tree
mkdir -p "$tree"
rpm2archive - <"$package" | tar -xzf - -C "$tree"
check_menu_entries "$tree"

[ "$failures" -eq 0 ]
