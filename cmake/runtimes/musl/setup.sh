#!/usr/bin/env bash
# Makes, once, musl for a CPU whose static build Debian 12's archive has no musl-dev for, from
# Debian's own source package musl, cross-built as Debian builds it (dpkg-buildpackage -a DEBIAN
# -B; Debian: dpkg-dev debhelper and the CPU's cross compiler), in a folder of CACHE for this
# recipe (this script and ../apt-cache.sh), which it prints:
#   DEBIAN/include/  musl's C headers
#   DEBIAN/lib/      its start files (rcrt1.o among them) and libc.a, and source-version, the
#                    source package and version that they were built from
# A tree of another commit, whose recipe differs, has a folder of its own, so that neither remakes
# what the other builds with; a folder that no configure has asked for in a week goes. A CPU's
# folder appears whole or not at all: it is made beside its place and renamed into it.
# apt works on a state of its own in apt/ (../apt-cache.sh), with the machine's sources as deb-src
# lines.
#
# musl is built from one version of the source package, that of every other CPU's musl-dev in
# Debian 12, so that no point release of Debian's changes the executable unnoticed.
musl_version=1.2.3-1
#
# usage: setup.sh CACHE DEBIAN FOLDER
#   DEBIAN  the CPU's Debian architecture; FOLDER musl's folder for it in Debian's multiarch
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 CACHE DEBIAN FOLDER" >&2; exit 2; }
cache=$1 arch=$2 folder=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../apt-cache.sh"
recipe_folder "$cache" "$here/setup.sh" "$here/../apt-cache.sh"
# What it says goes to standard error: standard output names the folder.
exec 3>&1 1>&2

apt_cache musl "$cache/apt" "$recipe" deb-src

made=$cache/$arch
if [ ! -f "$made/lib/source-version" ]; then
  echo "musl: building Debian's musl $musl_version for $arch into $made"
  work=$cache/$arch.build
  rm -rf "$work" "$made.new"
  mkdir -p "$work/source" "$made.new"
  (cd "$work/source" && apt_get source --download-only "musl=$musl_version") >"$work/source.log" 2>&1 || {
    cat "$work/source.log" >&2
    echo "musl: Debian's archive has no musl $musl_version, the source package version that this tree" \
      "builds musl from (cmake/runtimes/musl/setup.sh)" >&2
    exit 1
  }
  # Built as Debian builds it, with nothing of the caller's environment but PATH: no flags or build
  # options of the caller's change what every tree links.
  (cd "$work/source" && dpkg-source -x "musl_$musl_version.dsc" musl &&
    cd musl && env -i PATH="$PATH" LC_ALL=C.UTF-8 dpkg-buildpackage -a "$arch" -B -us -uc) \
    >"$work/build.log" 2>&1 || { tail -50 "$work/build.log" >&2; exit 1; }
  package=$work/source/musl-dev_${musl_version}_$arch.deb
  [ "$(dpkg-deb -f "$package" Version 2>/dev/null)" = "$musl_version" ] ||
    { echo "musl: the build made no musl-dev $musl_version for $arch: see $work/build.log" >&2; exit 1; }
  dpkg-deb -x "$package" "$work/root"
  [ -f "$work/root/usr/lib/$folder/rcrt1.o" ] ||
    { echo "musl: Debian's musl-dev for $arch has no usr/lib/$folder/rcrt1.o" >&2; exit 1; }
  mv "$work/root/usr/include/$folder" "$made.new/include"
  mv "$work/root/usr/lib/$folder" "$made.new/lib"
  echo "musl $musl_version" >"$made.new/lib/source-version"
  rm -rf "$made" "$work"
  mv "$made.new" "$made"
fi
echo "$made" >&3
