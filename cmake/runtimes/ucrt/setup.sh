#!/usr/bin/env bash
# Builds, once, mingw-w64's headers and C runtime for the Universal C Runtime, which Debian 12
# ships no package of: its mingw-w64 packages target msvcrt.dll. Programs import from
# ucrtbase.dll itself. The api-ms-win-crt-* API sets, which MSVC links, lead to the same DLL, but
# their 8 DLL names in the import table would push hello.exe over 16 KiB.
#
# The runtime is built from Debian's own source package (../mingw-w64.sh) into CACHE/RECIPE/HOST,
# the folder for this recipe (recipe_folder in ../apt-cache.sh), which the script prints. apt
# works on a state of its own in apt/, with the machine's sources as deb-src lines.
#
# usage: setup.sh CACHE HOST    (HOST: x86_64-w64-mingw32 or aarch64-w64-mingw32)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 CACHE HOST" >&2; exit 2; }
cache=$1 host=$2
case $host in
x86_64-w64-mingw32 | aarch64-w64-mingw32) ;;
*) echo "$0: no UCRT runtime for '$host'" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../apt-cache.sh"
recipe_folder "$cache" "$here/setup.sh" "$here/../apt-cache.sh" "$here/../mingw-w64.sh" \
  "$here/../aarch64-w64-mingw32/chkstk.S"
# Messages go to standard error: standard output names the folder.
exec 3>&1 1>&2

. "$here/../mingw-w64.sh"
if [ "$(cat "$cache/$host/ready" 2>/dev/null)" != "$recipe" ]; then
  apt_cache windows-ucrt "$cache/apt" "$recipe" deb-src
  echo "windows-ucrt: building mingw-w64's C runtime for the UCRT on $host into $cache/$host"
  mingw_runtime windows-ucrt "$cache/$host" "$host" ucrtbase
  echo "$recipe" >"$cache/$host/ready"
fi
echo "$cache/$host" >&3
