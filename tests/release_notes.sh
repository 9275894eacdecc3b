#!/usr/bin/env bash
# Checks how the release notes and the version are read, on copies of the tree that differ from a
# sound NEWS.md by one line or in the version:
# - configuring refuses each fault, before project(), naming the file and line: a line over 78
#   characters, a tab, a date that is no real day or is later than the release above it, a bad
#   heading, a line that is no item, a version not of the form MAJOR.MINOR.PATCH, a top section
#   for another version; and it reports every fault, not only the first;
# - it takes what is sound: a line of 78 characters that has letters of more than one byte, a
#   leap day;
# - each release is dated by its day at 00:00 UTC, plus a second for each earlier release of that
#   day: RELEASE_EPOCH and the Debian changelog's entries, which also keep ";" and "[ ]".
#
# usage: release_notes.sh CMAKE SOURCE_DIR

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 CMAKE SOURCE_DIR" >&2; exit 2; }
cmake=$1 source=$2

# The sound notes that each case changes. Line 3 is the preamble's; line 7 an item, line 8 its
# continuation, line 5 the top heading and line 10 the one below.
sound=(
  '# Release notes'
  ''
  'The newest release comes first.'
  ''
  '## 1.0.1 (2027-01-05)'
  ''
  '- An item,'
  '  continued.'
  ''
  '## 1.0.0 (2026-12-22)'
  ''
  '- The first release.'
)
# 78 characters, 81 bytes.
wide='- A line of seventy-eight characters, by José Núñez, and checked to be so: ok.'

# tree NAME VERSION LINE...: a copy of what configuring reads first, in $scratch/NAME, with the
# version VERSION and the notes LINE...
tree() {
  local top=$scratch/$1 version=$2
  shift 2
  mkdir -p "$top/cmake" "$top/packaging/debian" &&
    cp "$source/CMakeLists.txt" "$source/LICENSE" "$top/" &&
    cp "$source/packaging/debian/changelog.cmake" "$top/packaging/debian/" &&
    sed "s/^set(HELLO_VERSION .*)\$/set(HELLO_VERSION $version)/" "$source/cmake/facts.cmake" >"$top/cmake/facts.cmake" &&
    printf '%s\n' "$@" >"$top/NEWS.md" ||
    { echo "$0: no copy of the tree could be made in $top" >&2; exit 1; }
}
# notes_with [LINE TEXT]...: the sound notes, with each line LINE (from 1) replaced by its TEXT,
# which may be several lines: one a line in the array notes.
notes_with() {
  notes=("${sound[@]}")
  while [ $# -ge 2 ]; do
    notes[$1 - 1]=$2
    shift 2
  done
}
# configures NAME: cmake configures the copy $scratch/NAME, its output in $said.
configures() { "$cmake" -S "$scratch/$1" -B "$scratch/$1/build" >"$said" 2>&1; }
# message: what cmake said, on one line, as CMake wraps its messages.
message() { tr -s ' \n' ' ' <"$said"; }

# The faults, each a line of the sound notes changed: the line, its new text (printf's %b escapes)
# and what the message must say.
tab=$'\t'
faults=0
while IFS='|' read -r line text fault; do
  name=fault-$((++faults))
  notes_with "$line" "$(printf '%b' "$text")"
  tree "$name" 1.0.1 "${notes[@]}"
  fails "configuring refuses notes whose line $line is '$text'" configures "$name"
  matches "  saying so, at NEWS.md:$line" "$(message)" "NEWS.md:$line: $fault"
done <<EOF
7|$wide.|79 characters, more than the 78
7|- An\titem,|a tab
3|The newest\trelease comes first.|a tab
5|## 1.0.1 (2027-13-01)|2027-13-01 is no date: there is no month 13
10|## 1.0.0 (2026-02-29)|2026-02-29 is no date: that month has 28 days
10|## 1.0.0 (2026-04-31)|2026-04-31 is no date: that month has 30 days
10|## 1.0.0 (2026-12-00)|2026-12-00 is no date
10|## 1.0.0 (2026-1-22)|2026-1-22 is not a date written YYYY-MM-DD
10|## 1.0.0 (1969-12-31)|1969-12-31 is before 1970
10|## 1.0.0 (2027-01-06)|2027-01-06 is later than 2027-01-05, the date of a release above it
10|## 1.0.0|a release's heading is "## VERSION \(YYYY-MM-DD\)"
10|## 1.0.0~rc1 (2026-12-22)|1.0.0~rc1 is not a version of the form MAJOR.MINOR.PATCH
10|## 1.00.0 (2026-12-22)|1.00.0 is not a version of the form MAJOR.MINOR.PATCH
5|## 1.0.2 (2027-01-05)|the top section is for 1.0.2, but this is 1.0.1
8|continued.|a release's section holds "- " items
8|${tab}continued.|a release's section holds "- " items
EOF

notes_with 7 "- An${tab}item," 10 '## 1.0.0 (2026-13-22)'
tree two-faults 1.0.1 "${notes[@]}"
fails "configuring refuses notes with two faults" configures two-faults
matches "  naming both" "$(message)" 'NEWS.md:7: a tab' 'NEWS.md:10: 2026-13-22 is no date'

tree no-section 1.0.1 "${sound[@]:0:4}"
fails "configuring refuses notes without a release" configures no-section
matches "  saying so" "$(message)" 'NEWS.md: no section headed'

# The version in cmake/facts.cmake, with a top section for it.
for version in 1.1.0~rc1 1.1 1.1.0.1 01.1.0 256.0.0 1.256.0 1.0.65536 v1.1.0; do
  notes_with 5 "## $version (2027-01-05)"
  tree "version-$version" "$version" "${notes[@]}"
  fails "configuring refuses the version $version" configures "version-$version"
  matches "  naming the form MAJOR.MINOR.PATCH, not CMake's own 'VERSION format invalid'" "$(message)" \
    "set\(HELLO_VERSION $version\) in cmake/facts.cmake: $version is not a version of the form MAJOR.MINOR.PATCH"
done

# facts NAME FIELD...: the facts of the copy $scratch/NAME.
facts() {
  local name=$1
  shift
  "$cmake" -D "fields=$*" -P "$scratch/$name/cmake/facts.cmake"
}
# changelog NAME: the Debian changelog that the copy $scratch/NAME makes.
changelog() {
  printf '%s\n' 'include("${CMAKE_CURRENT_LIST_DIR}/cmake/facts.cmake")' \
    'include("${CMAKE_CURRENT_LIST_DIR}/packaging/debian/changelog.cmake")' \
    'hello_debian_changelog("${CMAKE_CURRENT_LIST_DIR}/changelog" hello-vorn "A Maintainer <a@example.org>" entries)' \
    >"$scratch/$1/changelog.cmake" &&
    "$cmake" -P "$scratch/$1/changelog.cmake" && cat "$scratch/$1/changelog"
}
# epoch DAY [SECONDS]: that day at 00:00 UTC, and SECONDS more, as date(1) counts.
epoch() { echo $(($(date -u -d "$1" +%s) + ${2-0})); }
# dated TIMES...: the Debian changelog's dates of these times since 1970, one a line.
dated() { local time; for time; do LC_ALL=C date -u -d "@$time" '+%a, %d %b %Y %H:%M:%S +0000'; done; }
dates_of() { sed -n 's/^ -- .*  //p' <<<"$1"; }

notes_with 8 "  continued by a line of 78 characters:"$'\n'"  ${wide:2}"
tree wide 1.0.1 "${notes[@]}"
succeeds "configuring takes a line of 78 characters, with letters of two bytes (81 bytes)" facts wide VERSION

for day in 2028-02-29 2000-02-29; do
  notes_with 5 "## 1.0.1 ($day)" 10 "## 1.0.0 ($day)"
  tree "leap-$day" 1.0.1 "${notes[@]}"
  if reads got facts "leap-$day" RELEASE_DATE RELEASE_EPOCH; then
    equals "a leap day, $day, is taken" "$got" "$day"$'\n'"$(epoch "$day" 1)"
  fi
done

# Three releases on one day, over one of an earlier day.
tree one-day 1.0.2 '# Release notes' '' '## 1.0.2 (2027-01-05)' '' '- The third; [of the day].' '' \
  '## 1.0.1 (2027-01-05)' '' '- The second.' '' '## 1.0.0 (2027-01-05)' '' '- The first.' '' \
  '## 0.9.0 (2026-12-22)' '' '- An earlier one.'
if reads got facts one-day RELEASE_DATE RELEASE_EPOCH; then
  equals "the third release of a day is dated by that day, at 00:00:02 UTC" "$got" "2027-01-05"$'\n'"$(epoch 2027-01-05 2)"
fi
if reads got changelog one-day; then
  equals "the Debian changelog dates the releases of one day a second apart, and an earlier day's at 00:00:00" \
    "$(dates_of "$got")" "$(dated "$(epoch 2027-01-05 2)" "$(epoch 2027-01-05 1)" "$(epoch 2027-01-05)" "$(epoch 2026-12-22)")"
  matches "  and keeps ';' and '[ ]' of the notes" "$got" '^  \* The third; \[of the day\]\.$'
fi
if reads got facts wide RELEASE_EPOCH; then
  equals "a release of another day than the one below is dated by its day at 00:00:00 UTC" "$got" "$(epoch 2027-01-05)"
fi

finish
