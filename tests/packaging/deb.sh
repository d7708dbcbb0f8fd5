#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# deb.sh BUILD OUT: builds the Debian package of BUILD into OUT and checks
# that it holds the same files as an install under /usr, that it would
# install on this system beside what is there, and that it names the packages
# the programs need at run time.
set -euo pipefail
source "$(dirname "$0")/layout.sh"
build=$1 out=$2
package=$(make_package DEB "$build" "$out" '*.deb')

files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}')
check_layout "the Debian package" /usr "$files" deb

# Linked libraries, Qt's SVG icon engine (a plugin, which no linker sees) and
# the opener of addresses.
depends=$(dpkg-deb -f "$package" Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 xdg-utils; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# Every package named must exist, in a version that satisfies the package:
# the set-up script installs them all here.
for field in Depends Recommends; do
  IFS=',' read -ra relations <<<"$(dpkg-deb -f "$package" "$field")"
  for relation in "${relations[@]}"; do
    read -r name op version <<<"$(tr -d '()' <<<"$relation")"
    installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) ||
      { fail "$field names $name, which is not a package here"; continue; }
    if [ -n "$op" ] && ! dpkg --compare-versions "$installed" "$op" "$version"; then
      fail "$field wants $name $op $version; here it is $installed"
    fi
  done
done

# dpkg refuses a package whose files belong to another one: procps's
# /usr/bin/top most of all.
while read -r path; do
  owner=$(dpkg -S "$path" 2>/dev/null) || continue
  owner=${owner%%:*}
  # Only an installed copy of this very package may own it.
  [ "$owner" = "$(dpkg-deb -f "$package" Package)" ] || fail "$path already belongs to $owner"
done <<<"$files"

# The menu entries start the programs where the package puts them.
tree=$out/tree
dpkg-deb -x "$package" "$tree"
check_menu_entries "$tree"

[ "$failures" -eq 0 ]
