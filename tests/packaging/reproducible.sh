#!/usr/bin/env bash
# reproducible.sh SOURCE BUILD OUT: the Debian and RPM packages of BUILD,
# against those of a second build of the same source made now in OUT: a copy
# of the checkout in a folder of another name, built in another folder,
# under another umask. Each pair must be the same bytes, as anyone who
# rebuilds a release to check it gets them.
# BUILD's packages take the release's time from the commit themselves; the
# second build, a copy outside git, is handed it as SOURCE_DATE_EPOCH.
set -euo pipefail
source "$(dirname "$0")/layout.sh"
source_dir=$1 build=$2 out=$3
rm -rf "$out"
mkdir -p "$out"

epoch=$(cmake -P "$source_dir/cmake/sourcedate.cmake")
unset SOURCE_DATE_EPOCH
first_deb=$(make_package DEB "$build" "$out/first-deb" '*.deb')
first_rpm=$(make_package RPM "$build" "$out/first-rpm" 'velmora-*.rpm')

# The copy holds what the checkout holds now, committed or not: what BUILD
# was built from.
copy=$out/elsewhere-source
mkdir -p "$copy"
checkout_files() {
  if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh
  else # a source release: all of it but its builds
    (cd "$source_dir" && find . -path ./build -prune -o -type f -print0)
  fi
}
(cd "$source_dir" && tar --null -T <(checkout_files) -cf -) | (umask 002 && tar -xf - -C "$copy")
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
second=$out/second-build
(
  umask 002
  export SOURCE_DATE_EPOCH=$epoch
  cmake -S "$copy" -B "$second" -G "$(cache CMAKE_GENERATOR)" \
    -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" \
    -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" \
    -DVELMORA_WITH_TESTS=OFF -DVELMORA_WITH_BENCH=OFF -DVELMORA_WITH_TOOLS=OFF >"$out/second-configure.log"
  cmake --build "$second" -j 2 >"$out/second-build.log"
  make_package DEB "$second" "$out/second-deb" '*.deb' >"$out/second-deb.name"
  make_package RPM "$second" "$out/second-rpm" 'velmora-*.rpm' >"$out/second-rpm.name"
) || { tail -n 30 "$out"/second-*.log >&2; exit 1; }

for pair in "$first_deb $(cat "$out/second-deb.name")" "$first_rpm $(cat "$out/second-rpm.name")"; do
  read -r one other <<<"$pair"
  cmp "$one" "$other" >/dev/null || fail "$(basename "$one") differs between the two builds:
$(diff <(rpm -qp --xml "$one" 2>/dev/null || dpkg-deb -c "$one") \
       <(rpm -qp --xml "$other" 2>/dev/null || dpkg-deb -c "$other") | head -n 20)"
done

# Neither records when or where it was made: the commit's time, no host.
[ "$(rpm -qp --qf '%{BUILDTIME}' "$first_rpm")" = "$epoch" ] ||
  fail "the RPM's build time is $(rpm -qp --qf '%{BUILDTIME}' "$first_rpm"), not the commit's $epoch"
[ "$(rpm -qp --qf '%{BUILDHOST}' "$first_rpm")" != "$(uname -n)" ] ||
  fail "the RPM names this machine, $(uname -n)"
stamped=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
others=$(dpkg-deb -c "$first_deb" | awk -v t="$stamped" '$4 " " $5 != t' || true)
[ -z "$others" ] || fail "files of the .deb not stamped with the commit's time ($stamped): $others"

[ "$failures" -eq 0 ]
