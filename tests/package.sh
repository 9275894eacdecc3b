#!/usr/bin/env bash
# Checks the build's packages as a user downloads them: cpack makes them, each verifies against
# its SHA-256 file, and each unpacks to its system's layout. A tarball holds one folder, named
# after the package, with the Unix tree inside; the Windows ZIP has hello.exe, the README, the
# release notes and the licence at its top, each named with an extension, by which Explorer opens
# it, and every link of its README leads to a file in the ZIP; a WASI build's package is the module
# itself. Whoever packs them, on whatever filesystem, they give the same bytes:
# - every archive lists its entries in order of their paths, as `tar --sort=name` does, and
#   records root (0) as their owner and group: the tarball, the ZIP, and the .deb's members;
# - the .deb's Installed-Size is what dpkg-gencontrol counts for its files, which no
#   filesystem's folder sizes change;
# - the packaged hello.exe has the PE time stamp 0, as the linker leaves it, not the time of
#   packing.
#
# usage: package.sh CMAKE CPACK BUILD_DIR CONFIG NAME unix|windows|wasi [DEB]
# DEB is the file name of the .deb that a static Linux build also makes.

. "$(dirname "$0")/lib.sh"

[ $# -eq 6 ] || [ $# -eq 7 ] || { echo "usage: $0 CMAKE CPACK BUILD_DIR CONFIG NAME unix|windows|wasi [DEB]" >&2; exit 2; }
cmake=$1 cpack=$2 build=$3 config=$4 name=$5 layout=$6 deb=${7-}

case $layout in
unix)
  archive=$name.tar.gz
  files="$name/bin/hello
$name/share/doc/hello/LICENSE
$name/share/doc/hello/NEWS.md
$name/share/doc/hello/README.md
$name/share/man/man1/hello.1"
  ;;
windows)
  archive=$name.zip
  files='LICENSE.txt
NEWS.md
README.md
hello.exe'
  ;;
wasi)
  archive=$name.wasm
  ;;
*)
  echo "$0: layout is unix, windows or wasi, not '$layout'" >&2
  exit 2
  ;;
esac

# in_path_order: the lines of standard input, paths, in the order that `tar --sort=name` gives:
# a folder's entries by name, each followed by what it holds. That is the order of the paths with
# "/" taken as lower than any other character.
in_path_order() { sed 's|/|\x01|g' | LC_ALL=C sort | sed 's|\x01|/|g'; }
# sorted_and_owned_by_root WHAT LISTING: LISTING, `cmake -E tar tv`'s lines for WHAT's entries
# (mode, links, owner, group, size, date, path), lists them in path order, owned by root.
sorted_and_owned_by_root() {
  local paths
  paths=$(awk '{ print $NF }' <<<"$2")
  equals "$1 lists its entries in order of their paths" "$paths" "$(in_path_order <<<"$paths")"
  only "$1 records root (0) as each entry's owner and group" "$(awk '{ print $3, $4 }' <<<"$2")" '^(0|root) (0|root)$'
}
# pe_time_stamp EXE: the TimeDateStamp of EXE's COFF header, 4 bytes after the "PE\0\0" that the
# offset at 0x3c points to.
pe_time_stamp() {
  local at
  at=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ') && [ -n "$at" ] &&
    [ "$(od -An -c -j "$at" -N 4 "$1" | tr -d ' ')" = 'PE\0\0' ] &&
    od -An -tu4 -j $((at + 8)) -N 4 "$1" | tr -d ' '
}

packs "$scratch"
sum_verifies "$scratch" "$archive"
if [ "$layout" = wasi ]; then
  succeeds "$archive is the module that the build made" cmp "$build/hello.wasm" "$scratch/$archive"
else
  entries=$(cd "$scratch" && "$cmake" -E tar tf "$archive" | grep -v '/$' | LC_ALL=C sort)
  equals "$archive holds exactly the files of its layout" "$entries" "$files"
  reads listing "$cmake" -E tar tvf "$scratch/$archive" && sorted_and_owned_by_root "$archive" "$listing"
fi
if [ "$layout" = windows ]; then
  mkdir "$scratch/zip"
  (cd "$scratch/zip" && "$cmake" -E tar xf "../$archive" hello.exe)
  reads stamp pe_time_stamp "$scratch/zip/hello.exe" &&
    equals "hello.exe in $archive has the PE time stamp 0" "$stamp" 0
fi

if [ -n "$deb" ]; then
  sum_verifies "$scratch" "$deb"
  members=$scratch/members
  mkdir "$members" "$members/data"
  reads listing "$cmake" -E tar tvf "$scratch/$deb" &&
    only "$deb's ar members are owned by root (0)" "$(awk '{ print $3, $4 }' <<<"$listing")" '^0 0$'
  (cd "$members" && "$cmake" -E tar xf "../$deb")
  for member in control.tar.gz data.tar.gz; do
    reads listing "$cmake" -E tar tvf "$members/$member" && sorted_and_owned_by_root "$deb's $member" "$listing"
  done
  # dpkg-gencontrol's count, over the unpacked files: each file's size in KiB, rounded up, once
  # for all its hard links, and 1 for every other entry, the top folder too.
  (cd "$members/data" && "$cmake" -E tar xf ../data.tar.gz)
  counted() {
    find "$members/data" -printf '%y %i %n %s\n' |
      awk '$1 != "f" { kib += 1; next } $3 > 1 && seen[$2]++ { next } { kib += int(($4 + 1023) / 1024) }
        END { print kib }'
  }
  reads control "$cmake" -E chdir "$members" tar -xOzf control.tar.gz ./control &&
    equals "$deb's Installed-Size is what dpkg-gencontrol counts for its files" \
      "$(sed -n 's/^Installed-Size: //p' <<<"$control")" "$(counted)"
fi
if [ "$layout" = windows ]; then
  only "every file in $archive has an extension" "$entries" '\.[A-Za-z0-9]+$'
  # The README's links: inline ones, [text](target), and reference definitions, [label]: target.
  # A link to a heading (FILE#heading) needs FILE.
  mkdir "$scratch/unpacked"
  (cd "$scratch/unpacked" && "$cmake" -E tar xf "../$archive" README.md)
  links=$(grep -oE '\]\([^)]*\)|^ {0,3}\[[^]]+\]: *[^ ]+' "$scratch/unpacked/README.md" |
    sed -E 's/^\]\(//; s/\)$//; s/^ *\[[^]]+\]: *//; s/#.*$//')
  only "every link of its README.md leads to a file in $archive" "$links" \
    "^($(sed 's/[.[\*^$()+?{}|]/\\&/g' <<<"$entries" | paste -sd'|'))\$"
fi

finish
