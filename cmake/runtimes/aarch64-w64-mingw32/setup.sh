#!/usr/bin/env bash
# Makes, once, what the windows-arm64 build needs and Debian 12 ships no package of, from Debian's
# own packages, in a folder of CACHE for this recipe (this script, chkstk.S, ../apt-cache.sh and
# ../mingw-w64.sh), which it prints:
#   sysroot/  mingw-w64's headers and C runtime for aarch64-w64-mingw32, built with clang from the
#             source package mingw-w64; libgcc.a holds __chkstk, which clang's driver links
#   wine/     Debian's arm64 Wine and its libraries, unpacked, not installed
#   bin/      wine and wineserver, which run that Wine under QEMU (see namespace.sh)
# A tree of another commit, whose recipe differs, has a folder of its own, so that neither remakes
# what the other's tests are running; a folder that no configure has asked for in a week goes.
# apt works on a state of its own in apt/ (../apt-cache.sh), with the machine's sources as deb
# and deb-src lines, for arm64. ../mingw-w64.sh builds the C runtime and pins its source version.
#
# Debian's arm64 Wine is pinned to one version too. Its dependencies are whatever Debian 12 has now.
wine_version=8.0~repack-4
#
# usage: setup.sh CACHE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 CACHE" >&2; exit 2; }
cache=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../apt-cache.sh"
recipe_folder "$cache" "$here/setup.sh" "$here/chkstk.S" "$here/../apt-cache.sh" "$here/../mingw-w64.sh"
made() { [ "$(cat "$1/ready" 2>/dev/null)" = "$recipe" ]; }
# What it says goes to standard error: standard output names the folder.
exec 3>&1 1>&2

. "$here/../mingw-w64.sh"
apt_cache windows-arm64 "$cache/apt" "$recipe" "deb deb-src" APT::Architecture=arm64 APT::Architectures::=arm64

if ! made "$cache/sysroot"; then
  echo "windows-arm64: building mingw-w64's C runtime for ARM64 into $cache/sysroot"
  mingw_runtime windows-arm64 "$cache/sysroot" aarch64-w64-mingw32 msvcrt
  echo "$recipe" >"$cache/sysroot/ready"
fi

if ! made "$cache/wine"; then
  echo "windows-arm64: unpacking Debian's arm64 Wine into $cache/wine"
  rm -rf "$cache/wine" "$cache"/apt/archives/*.deb
  mkdir -p "$cache/wine/root"
  apt_get install -y --no-install-recommends --download-only "wine64=$wine_version" "libwine=$wine_version" \
    >"$cache/wine/download.log" 2>&1 || {
    cat "$cache/wine/download.log" >&2
    echo "windows-arm64: Debian's archive has no arm64 Wine $wine_version, the version that this tree pins" >&2
    exit 1
  }
  for package in "$cache"/apt/archives/*.deb; do
    dpkg-deb -x "$package" "$cache/wine/root"
  done
  # Debian 12's packages put some files in /lib, which is /usr/lib on a merged system like this.
  if [ -d "$cache/wine/root/lib" ]; then
    cp -a "$cache/wine/root/lib/." "$cache/wine/root/usr/lib/"
    rm -rf "$cache/wine/root/lib"
  fi
  rm -f "$cache"/apt/archives/*.deb
  echo "$recipe" >"$cache/wine/ready"
fi

# The programs that the tests run. Another build tree's tests may be running them now: each is
# replaced only when its content changes, and then by a rename, never rewritten in place.
# installed NAME: the content on stdin becomes bin/NAME, an executable.
installed() {
  local target=$cache/bin/$1
  cat >"$target.new"
  chmod +x "$target.new"
  if cmp -s "$target.new" "$target"; then
    rm "$target.new"
  else
    mv -f "$target.new" "$target"
  fi
}
mkdir -p "$cache/bin"
installed namespace.sh <"$here/namespace.sh"
for program in wine:wine64 wineserver:wineserver; do
  printf '#!/bin/sh\nexec "%s" "%s" /usr/lib/wine/%s "$@"\n' "$cache/bin/namespace.sh" "$cache/wine/root" \
    "${program#*:}" | installed "${program%%:*}"
done
echo "$cache" >&3
