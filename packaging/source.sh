#!/usr/bin/env bash
# The source release: OUT/hello-VERSION.tar.gz with its SHA-256 file, the commit's own tracked
# files (not the work tree's) under hello-VERSION/, and COMMIT, which tells a build outside any git
# checkout what git would: the commit's time and its id ("TIME ID"), so that the packages built from
# it are those built from the checkout, byte for byte. Repeatable itself: its entries sorted,
# owned by root, with fixed modes and dated by the commit; gzip stores no name or time.
#
# usage: packaging/source.sh OUT
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
out=$1
top=$(cd "$(dirname "$0")/.." && pwd)
git -C "$top" rev-parse --verify -q HEAD >/dev/null || { echo "$0: $top is no git checkout" >&2; exit 1; }
version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' "$top/CMakeLists.txt" | head -n 1)
[ -n "$version" ] || { echo "$0: CMakeLists.txt gives no project version" >&2; exit 1; }
time=$(git -C "$top" log -1 --format=%ct)
name=hello-$version

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$top" archive --format=tar --prefix="$name/" HEAD | tar -x -C "$work"
git -C "$top" rev-parse HEAD | sed "s/^/$time /" >"$work/$name/COMMIT"
mkdir -p "$out"
(cd "$work" && find "$name" -print0 | LC_ALL=C sort -z |
  tar --format=ustar --owner=0 --group=0 --numeric-owner --mode=a=rX,u+w --mtime="@$time" \
    --no-recursion --null -T - -cf -) | gzip -9n >"$out/$name.tar.gz"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "$out/$name.tar.gz holds the source of $(cut -d' ' -f2 "$work/$name/COMMIT")"
