#!/usr/bin/env bash
# Checks the build's package as a user downloads it: cpack makes it, it verifies against its
# SHA-256 file, and it unpacks to its system's layout. A tarball holds one folder, named after the
# package, with the Unix tree inside; the Windows ZIP has hello.exe, the README, the release notes
# and the licence at its top, each named with an extension, by which Explorer opens it, and every
# link of its README leads to a file in the ZIP; a WASI build's package is the module itself.
#
# usage: package.sh CMAKE CPACK BUILD_DIR CONFIG NAME unix|windows|wasi

. "$(dirname "$0")/lib.sh"

[ $# -eq 6 ] || { echo "usage: $0 CMAKE CPACK BUILD_DIR CONFIG NAME unix|windows|wasi" >&2; exit 2; }
cmake=$1 cpack=$2 build=$3 config=$4 name=$5 layout=$6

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

packs "$scratch"
sum_verifies "$scratch" "$archive"
if [ "$layout" = wasi ]; then
  succeeds "$archive is the module that the build made" cmp "$build/hello.wasm" "$scratch/$archive"
else
  entries=$(cd "$scratch" && "$cmake" -E tar tf "$archive" | grep -v '/$' | LC_ALL=C sort)
  equals "$archive holds exactly the files of its layout" "$entries" "$files"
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
