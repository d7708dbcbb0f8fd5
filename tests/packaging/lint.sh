#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
# lint.sh deb|rpm BUILD OUT: builds that package of BUILD into OUT and runs
# its distribution's own checks on it, as a distribution would before taking
# it in.
#   deb  lintian: no error and no warning at all
#   rpm  rpmlint: no error but the missing signature, and no warning but
#        those docs/packaging.md names, each for a reason that lies outside the
#        package (see "known" below)
set -euo pipefail
source "$(dirname "$0")/layout.sh"
kind=$1 build=$2 out=$3

case "$kind" in
deb)
  package=$(make_package DEB "$build" "$out" '*.deb')
  report=$(lintian --fail-on error,warning "$package" 2>&1) ||
    fail "lintian: ${report:-failed}"
  # lintian leaves the changelog's version alone: its newest entry must be
  # the version the package is.
  tree=$out/tree
  dpkg-deb -x "$package" "$tree"
  newest=$(zcat "$tree/usr/share/doc/velmora/changelog.gz" | sed -n '1s/^velmora (\([^)]*\)).*/\1/p')
  version=$(dpkg-deb -f "$package" Version)
  [ "$newest" = "$version" ] || fail "the changelog's newest entry is '$newest', the package $version"
  ;;

rpm)
  package=$(make_package RPM "$build" "$out" 'velmora-*.rpm')
  # What Debian's rpmlint reports for reasons outside the package: the
  # signature comes with a release key; there is no public home page for a
  # URL; Debian's rpmlint lists no valid licence at all (Fedora's and
  # openSUSE's lists have MIT) and wants manual pages compressed with bzip2
  # (both compress them with gzip); rpmlint 2.4 gathers the manual pages'
  # sections rather than their names, so every binary looks as if it had no
  # page: allowed only while the package does hold one.
  known=(
    "E: no-signature"
    "W: no-url-tag"
    "W: invalid-license MIT"
  )
  files=$(rpm -qpl "$package")
  for p in "${programs[@]}"; do
    page=/usr/share/man/man1/velmora-$p.1.gz
    if grep -qxF "$page" <<<"$files"; then
      known+=("W: no-manual-page-for-binary velmora-$p" "W: manpage-not-compressed bz2 $page")
    fi
  done
  # rpmlint's exit status counts the known ones too: its lines decide.
  report=$(rpmlint "$package" 2>&1) || true
  found=$(sed -n 's/^velmora\.[^:]*: \([EW]: .*\)$/\1/p' <<<"$report")
  [ -n "$(sed -n '/packages and .* checked/p' <<<"$report")" ] || fail "rpmlint did not run: $report"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    printf '%s\n' "${known[@]}" | grep -qxF "$line" || fail "rpmlint: $line"
  done <<<"$found"
  license=$(rpm -qp --qf '%{LICENSE}' "$package")
  [ "$license" = MIT ] || fail "the RPM's licence is '$license', not MIT"
  ;;

*)
  echo "usage: $0 deb|rpm BUILD OUT" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ]
