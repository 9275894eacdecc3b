#!/usr/bin/env bash
# Checks the Linux executable's ELF headers against the reference (tests/programs/reference.c: the same two
# printf calls straight from main, built with the same flags). Start-up, printf and exit need what
# the reference needs, so the program may need no more:
# - it imports only what the reference imports and needs only its shared libraries;
# - its static initialisers and exit handlers (.init_array, .fini_array, .preinit_array, .ctors,
#   .dtors) are no larger than the reference's;
# - it has no thread-local storage (PT_TLS) beyond the reference's.
# Some things the reference cannot show, because it is built the same way, so they are checked
# directly:
# - a dynamic build loads libc alone (no C++ runtime); a static one loads nothing and has no
#   dynamic loader;
# - it is position-independent, has full RELRO (BIND_NOW) and a non-executable stack.
#
# usage: elf_linkage.sh READELF EXE REFERENCE dynamic|static

. "$(dirname "$0")/lib.sh"

[ $# -eq 4 ] || { echo "usage: $0 READELF EXE REFERENCE dynamic|static" >&2; exit 2; }
readelf=$1 exe=$2 reference=$3 linkage=$4
case $linkage in
dynamic | static) ;;
*)
  echo "$0: linkage is dynamic or static, not '$linkage'" >&2
  exit 2
  ;;
esac

reads headers "$readelf" -W --file-header --program-headers --dynamic "$exe"
reads reference_headers "$readelf" -W --file-header --program-headers --dynamic "$reference"
needed_of() { sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$1"; }
needed=$(needed_of "$headers")
interpreter=$(grep -E '^ +INTERP ' <<<"$headers")

# The names taken from shared libraries, without their versions.
undefined() { awk '{ for (i = 1; i < NF; i++) if ($i == "UND") print $(i + 1) }' <<<"$1" | sed 's/@.*//'; }

# What was read holds the program headers (a segment to load): only then does no library and no
# loader among them mean anything.
loaded='^ +LOAD '
matches 'readelf lists the program headers' "$headers" "$loaded"
case $linkage in
dynamic)
  only 'needs no shared library but libc' "$needed" '^libc\.so(\.[0-9]+)*$'
  among 'needs only the shared libraries that the reference needs' "$needed" "$(needed_of "$reference_headers")"
  reads symbols "$readelf" -W --dyn-syms "$exe"
  reads reference_symbols "$readelf" -W --dyn-syms "$reference"
  among 'imports only what the reference imports' "$(undefined "$symbols")" "$(undefined "$reference_symbols")"
  ;;
static)
  if grep -qE "$loaded" <<<"$headers"; then
    nothing 'needs no shared library' "$needed"
    nothing 'starts without a dynamic loader' "$interpreter"
  fi
  ;;
esac

# The sections that hold the calls made before main and after it, a 'NAME 0xSIZE' line each: one
# more initialiser or exit handler of the program's own makes one of them larger. Compared only
# where both lists were read, each showing the section of code.
reads sections "$readelf" -W --section-headers "$exe"
reads reference_sections "$readelf" -W --section-headers "$reference"
section_line='^ *\[ *[0-9]+\] +([^ ]+) +[^ ]+ +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+) .*'
names=$(sed -nE "s/$section_line/\\1/p" <<<"$sections")
reference_names=$(sed -nE "s/$section_line/\\1/p" <<<"$reference_sections")
matches 'readelf lists the sections of the executable' "$names" '^\.text$'
matches 'readelf lists the sections of the reference' "$reference_names" '^\.text$'
calls_at_start_and_exit() {
  sed -nE "s/$section_line/\\1 0x\\2/p" <<<"$1" | grep -E '^\.(init_array|fini_array|preinit_array|ctors|dtors)(\.[^ ]*)? '
}
if grep -qx '\.text' <<<"$names" && grep -qx '\.text' <<<"$reference_names"; then
  nothing 'has no static initialiser or exit handler that the reference lacks' \
    "$(beyond "$(calls_at_start_and_exit "$sections")" "$(calls_at_start_and_exit "$reference_sections")")"
fi

# The thread-local storage segment, 'TLS MEMSIZE': a thread_local of the program's own would add
# one, or make the C library's larger.
tls_of() { awk '$1 == "TLS" { print $1, $6 }' <<<"$1"; }
if grep -qE "$loaded" <<<"$headers" && grep -qE "$loaded" <<<"$reference_headers"; then
  nothing 'has no thread-local storage beyond the reference'"'"'s (PT_TLS)' \
    "$(beyond "$(tls_of "$headers")" "$(tls_of "$reference_headers")")"
fi

space='[[:space:]]'
matches 'is position-independent'                 "$headers" "^$space+Type:$space+DYN "
matches 'resolves every symbol at start (BIND_NOW)' "$headers" '\((FLAGS|FLAGS_1)\)'".*$space(BIND_NOW|NOW)($space|$)"
matches 'makes its relocations read-only (RELRO)' "$headers" "^$space+GNU_RELRO$space"
matches 'has a stack that is not executable'     "$headers" "^$space+GNU_STACK($space+[0-9a-fx]+){5}$space+RW$space"

finish
