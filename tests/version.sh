#!/usr/bin/env bash
# The version information that Windows shows in hello.exe's Properties, read back from the
# executable's resources: the project's version, name, description and copyright.
#
# usage: version.sh WINDRES EXE VERSION DESCRIPTION

. "$(dirname "$0")/lib.sh"

[ $# -eq 4 ] || { echo "usage: $0 WINDRES EXE VERSION DESCRIPTION" >&2; exit 2; }
windres=$1 exe=$2 version=$3 description=$4
resources=$("$windres" --input "$exe" --output-format rc) || exit 1

# value NAME: the string that the version resource gives for NAME.
value() { sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p" <<<"$resources"; }
# The numeric version, as Explorer's Details tab shows it.
numbers=$(sed -n 's/^ *FILEVERSION \([0-9, ]*\)$/\1/p' <<<"$resources" | tr -d ' ')

equals 'gives the file version'        "$(value FileVersion)" "$version"
equals 'gives the product version'     "$(value ProductVersion)" "$version"
equals 'gives the numeric file version' "$numbers" "${version//./,},0"
equals 'names the product'             "$(value ProductName)" hello
equals 'describes the file'            "$(value FileDescription)" "$description"
equals 'states the copyright'          "$(value LegalCopyright)" 'Copyright (c) 2026 the hello authors'
equals 'gives its file name'           "$(value OriginalFilename)" hello.exe

finish
