#!/usr/bin/env bash
# Makes the next patch release in the source tree TOP the way a maintainer does: the version line
# of cmake/facts.cmake, and a new top section in NEWS.md dated a day after the last release.
# Nothing else changes, so a test of the result shows that this is all a release needs.
#
# usage: next_release.sh TOP
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 TOP" >&2; exit 2; }
top=$1
{ read -r version; read -r day; } < <(cmake -D "fields=VERSION RELEASE_DATE" -P "$top/cmake/facts.cmake")
next=${version%.*}.$((${version##*.} + 1))
next_day=$(date -u -d "$day + 1 day" +%Y-%m-%d)
sed -i "s/^set(HELLO_VERSION $version)\$/set(HELLO_VERSION $next)/" "$top/cmake/facts.cmake"
awk -v section="## $next ($next_day)" -v item="- A test release, the next after $version." '
  !done && /^## / { print section; print ""; print item; print ""; done = 1 }
  { print }' "$top/NEWS.md" >"$top/NEWS.md.new"
mv "$top/NEWS.md.new" "$top/NEWS.md"
[ "$(cmake -D fields=VERSION -P "$top/cmake/facts.cmake")" = "$next" ] ||
  { echo "$0: cmake/facts.cmake still gives version $version" >&2; exit 1; }
echo "$top: release $next of $next_day"
