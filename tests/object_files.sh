#!/usr/bin/env bash
# Checks the program's object files against the reference's (tests/programs/reference.c: the same two
# printf calls straight from main, compiled with the same flags), with the build's own nm and
# objdump, so it works for ELF and for Windows' COFF:
# - the program's units take from outside (C library, runtime) only what the reference's take:
#   no atexit, malloc or operator new of their own;
# - no unit has a section of code to run before or after main (.init_array, .fini_array,
#   .preinit_array, .ctors, .dtors, and .CRT$X* on Windows) that the reference lacks, or a
#   larger one.
# Most of this makes no system call and, in a static build, no import, so only the objects show it.
#
# usage: object_files.sh NM OBJDUMP REFERENCE_OBJECT... -- OBJECT...

. "$(dirname "$0")/lib.sh"

usage="usage: $0 NM OBJDUMP REFERENCE_OBJECT... -- OBJECT..."
[ $# -ge 5 ] || { echo "$usage" >&2; exit 2; }
nm=$1 objdump=$2
shift 2
reference=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  reference+=("$1")
  shift
done
[ $# -ge 2 ] && [ ${#reference[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
shift
objects=("$@")

# nm's list of the objects' symbols, 'name type ...' a line (POSIX's format, which binutils' nm
# and LLVM's print alike), the name of each object before its own where there are several.
reads reference_symbols "$nm" -P "${reference[@]}"
reads program_symbols "$nm" -P "${objects[@]}"
# Undefined (U), or weak and undefined (w, v); and every other.
undefined() { awk '$2 ~ /^[Uwv]$/ { print $1 }' <<<"$1" | LC_ALL=C sort -u; }
defined() { awk 'NF >= 2 && $2 !~ /^[Uwv]$/ { print $1 }' <<<"$1" | LC_ALL=C sort -u; }
# What a set of objects takes from outside itself, but for the table that the linker makes itself
# and through which code may reach its own data (_GLOBAL_OFFSET_TABLE_).
needs() { beyond "$(undefined "$1" | grep -vx _GLOBAL_OFFSET_TABLE_)" "$(defined "$1")"; }

# nm read the symbols: both define main, the reference takes printf from outside, and the
# program's units take from one another (main calls print and print1).
matches 'nm reads the reference: it defines main' "$(defined "$reference_symbols")" '^_?main$'
matches 'nm reads the reference: it takes printf from outside' "$(needs "$reference_symbols")" 'printf'
matches "nm reads the program's objects: they define main" "$(defined "$program_symbols")" '^_?main$'
ownfunctions=$(LC_ALL=C comm -12 <(undefined "$program_symbols") <(defined "$program_symbols"))
matches "nm reads the program's objects: they call one another" "$ownfunctions" .
among "the program's objects take from outside them only what the reference takes" \
  "$(needs "$program_symbols")" "$(needs "$reference_symbols")"

# calls_at_start_and_exit OBJECT: leaves in $calls the object's sections that hold calls made
# before main or after it, 'NAME 0xSIZE' a line, from objdump's list of its sections. An object
# whose sections objdump does not list fails a case of its own.
calls_at_start_and_exit() {
  local listing sections
  calls=''
  reads listing "$objdump" -h "$1" || return
  sections=$(awk '$1 ~ /^[0-9]+$/ { print $2, "0x" $3 }' <<<"$listing")
  matches "objdump lists the sections of $(basename "$1")" "$sections" .
  [ -n "$sections" ] || return
  calls=$(grep -E '^(\.(init_array|fini_array|preinit_array|ctors|dtors)(\.[^ ]*)?|\.CRT\$X[^ ]*) ' <<<"$sections")
  return 0
}
reference_calls=''
for object in "${reference[@]}"; do
  calls_at_start_and_exit "$object"
  reference_calls+=$calls$'\n'
done
for object in "${objects[@]}"; do
  calls_at_start_and_exit "$object" &&
    nothing "$(basename "$object") has no static initialiser or destructor that the reference lacks" \
      "$(beyond "$calls" "$reference_calls")"
done

finish
