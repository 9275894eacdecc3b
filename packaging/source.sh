#!/usr/bin/env bash
# The source release: OUT/hello-VERSION.tar.gz with its SHA-256 file, the commit's own tracked
# files (not the work tree's) under hello-VERSION/, and COMMIT, which tells a build outside any git
# checkout what git would: the commit's time and its id (cmake/facts.cmake writes and reads it), so
# that the packages built from it are those built from the checkout, byte for byte. Repeatable
# itself: its entries sorted, owned by root, with fixed modes and dated by the commit; gzip stores
# no name or time.
#
# usage: packaging/source.sh OUT
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
out=$1
top=$(cd "$(dirname "$0")/.." && pwd)
facts=$(cmake -D "fields=NAME VERSION COMMIT COMMIT_TIME" -P "$top/cmake/facts.cmake") ||
  { echo "$0: the release's facts are not known" >&2; exit 1; }
{ read -r name; read -r version; read -r commit; read -r time; } <<<"$facts"
name=$name-$version

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$top" archive --format=tar --prefix="$name/" -o "$work/source.tar" "$commit" 2>/dev/null ||
  { echo "$0: $top holds no git history of $commit: a source release is made from a git checkout" >&2; exit 1; }
tar -xf "$work/source.tar" -C "$work" && rm "$work/source.tar"
cmake -D "commit_file=$work/$name/COMMIT" -P "$top/cmake/facts.cmake"
mkdir -p "$out"
(cd "$work" && find "$name" -print0 | LC_ALL=C sort -z |
  tar --format=ustar --owner=0 --group=0 --numeric-owner --mode=a=rX,u+w --mtime="@$time" \
    --no-recursion --null -T - -cf -) | gzip -9n >"$out/$name.tar.gz"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "$out/$name.tar.gz holds the source of $commit"
