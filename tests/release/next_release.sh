#!/usr/bin/env bash
# Makes the next patch release in the source tree TOP the way a maintainer does: the version line
# of cmake/facts.cmake, and a new top section in NEWS.md. Nothing else changes, so a test of the
# result shows that this is all a release needs.
#
# The new release has the same date as the last one. That is the hard case, tested whatever the
# day: a second release on one day must still be newer than the first for apt and lintian, and
# neither may be dated ahead of the day that it is made (apt refuses a repository from the future).
#
# usage: next_release.sh TOP
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 TOP" >&2; exit 2; }
top=$1
{ read -r version; read -r day; } < <(cmake -D "fields=VERSION RELEASE_DATE" -P "$top/cmake/facts.cmake")
next=${version%.*}.$((${version##*.} + 1))
sed -i "s/^set(HELLO_VERSION $version)\$/set(HELLO_VERSION $next)/" "$top/cmake/facts.cmake"
awk -v section="## $next ($day)" -v item="- A test release, the next after $version." '
  !done && /^## / { print section; print ""; print item; print ""; done = 1 }
  { print }' "$top/NEWS.md" >"$top/NEWS.md.new"
mv "$top/NEWS.md.new" "$top/NEWS.md"
[ "$(cmake -D fields=VERSION -P "$top/cmake/facts.cmake")" = "$next" ] ||
  { echo "$0: cmake/facts.cmake still gives version $version" >&2; exit 1; }
echo "$top: release $next of $day"
