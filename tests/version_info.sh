#!/usr/bin/env bash
# The version information that Windows shows in hello.exe's Properties, read back from the
# executable's resources: the project's version, name, description, publisher and copyright, which
# names the publisher as its holder.
#
# usage: version_info.sh READER EXE VERSION DESCRIPTION COPYRIGHT PUBLISHER
# READER is binutils' windres, or LLVM's llvm-readobj for the machines that binutils cannot read
# (ARM64).

. "$(dirname "$0")/lib.sh"

[ $# -eq 6 ] || { echo "usage: $0 READER EXE VERSION DESCRIPTION COPYRIGHT PUBLISHER" >&2; exit 2; }
reader=$1 exe=$2 version=$3 description=$4 copyright=$5 publisher=$6

# from_readobj: the version resource as windres writes it, from llvm-readobj's hex dump of it. Its
# strings are UTF-16: each key ends a run of text and its value is the next one; the numeric
# version follows the fixed part's signature, 0xFEEF04BD.
from_readobj() {
  local hex key
  hex=$("$reader" --coff-resources "$exe" | sed -n 's/^ *[0-9A-F]\{4\}: \([0-9A-F ]*[0-9A-F]\) *|.*$/\1/p' |
    tr -d ' \n')
  [[ $hex == *BD04EFFE* ]] || { echo "$0: no version resource in $exe" >&2; return 1; }
  local fixed=${hex%%BD04EFFE*}
  # number AT: the 16-bit number at hex digit AT after the signature.
  number() { local at=$((${#fixed} + 8 + $1)); echo $((16#${hex:at+2:2}${hex:at:2})); }
  printf ' FILEVERSION %s, %s, %s, %s\n' "$(number 12)" "$(number 8)" "$(number 20)" "$(number 16)"
  printf '%b' "$(sed 's/../\\x&/g' <<<"$hex")" | iconv -c -f UTF-16LE -t UTF-8 | tr '\0' '\n' |
    grep -v '^$' >"$scratch/texts"
  for key in CompanyName FileDescription FileVersion InternalName LegalCopyright OriginalFilename ProductName \
    ProductVersion; do
    printf '      VALUE "%s", "%s"\n' "$key" "$(grep -A1 "$key\$" "$scratch/texts" | sed -n 2p)"
  done
}
case ${reader##*/} in
*readobj*) resources=$(from_readobj) || exit 1 ;;
*) resources=$("$reader" --input "$exe" --output-format rc) || exit 1 ;;
esac

# value NAME: the string that the version resource gives for NAME.
value() { sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p" <<<"$resources"; }
# The numeric version, as Explorer's Details tab shows it.
numbers=$(sed -n 's/^ *FILEVERSION \([0-9, ]*\)$/\1/p' <<<"$resources" | tr -d ' ')

equals 'gives the file version'        "$(value FileVersion)" "$version"
equals 'gives the product version'     "$(value ProductVersion)" "$version"
equals 'gives the numeric file version' "$numbers" "${version//./,},0"
equals 'names the product'             "$(value ProductName)" hello
equals 'describes the file'            "$(value FileDescription)" "$description"
equals 'states the copyright'          "$(value LegalCopyright)" "$copyright"
equals 'names the publisher'           "$(value CompanyName)" "$publisher"
# The licence's holder and the publisher are one name: "Copyright (c) YEAR[-YEAR] PUBLISHER".
equals 'names the publisher as the copyright holder' \
  "$(value LegalCopyright | sed -E 's/^Copyright \(c\) [0-9]{4}(-[0-9]{4})? //')" "$publisher"
equals 'gives its file name'           "$(value OriginalFilename)" hello.exe

finish
