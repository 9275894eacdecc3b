#!/usr/bin/env bash
# Checks the Windows executable's PE headers: a 64-bit console program with ASLR and DEP,
# terminal-server aware, marked for the oldest Windows that its C runtime runs on, that needs
# only DLLs that every Windows has, so it runs as a single file, and that writes through the
# C runtime of its build (msvcrt.dll or the UCRT's ucrtbase.dll) rather than a printf of its own.
# Its imports and the initialisers and destructors that its start-up runs are no more than the
# reference's (tests/programs/reference.c: the same two printf calls straight from main, built
# alike); the rest is what MinGW-w64's start-up and exit need. Nor has it more thread-local
# storage than the reference.
#
# usage: pe_headers.sh OBJDUMP STRIP EXE REFERENCE x86-64|arm64 msvcrt|ucrt
# OBJDUMP is binutils' objdump, or LLVM's llvm-objdump, which also reads ARM64. The last argument
# is the C runtime that the build is for (MINGW_RUNTIME).

. "$(dirname "$0")/lib.sh"

[ $# -eq 6 ] || { echo "usage: $0 OBJDUMP STRIP EXE REFERENCE x86-64|arm64 msvcrt|ucrt" >&2; exit 2; }
objdump=$1 strip=$2 exe=$3 reference=$4 machine=$5 crt=$6
case $machine in
x86-64) format='pei-x86-64|coff-x86-64' ;;
arm64) format='pei-aarch64-little|coff-arm64' ;;
*) echo "$0: the machine is x86-64 or arm64, not '$machine'" >&2; exit 2 ;;
esac
# The C runtime's DLL, the function that it exports for printf (the UCRT has no printf: its
# headers' printf calls __stdio_common_vfprintf), and the oldest Windows that it runs on:
# msvcrt.dll is part of every 64-bit Windows, back to XP x64 (5.2); the UCRT needs Vista (6.0),
# and Windows on ARM64 came later still.
case $crt in
msvcrt) runtime_dll=msvcrt.dll printf=printf windows=5.2 ;;
ucrt) runtime_dll=ucrtbase.dll printf=__stdio_common_vfprintf windows=6.0 ;;
*) echo "$0: the C runtime is msvcrt or ucrt, not '$crt'" >&2; exit 2 ;;
esac
[ "$machine" = x86-64 ] || windows=6.0
reads headers "$objdump" -p "$exe"
reads reference_headers "$objdump" -p "$reference"

space='[[:space:]]'
matches 'is a PE32+ image'                        "$headers" "^Magic$space+020b"
matches "is built for $machine"                   "$headers" "file format ($format)\$"
matches 'runs in the console subsystem'           "$headers" "^Subsystem$space+00000003"
matches 'may be loaded at any address (ASLR)'     "$headers" "^$space+DYNAMIC_BASE$"
matches 'takes the full 64-bit ASLR range'        "$headers" "^$space+HIGH_ENTROPY_VA$"
matches 'keeps its data non-executable (DEP)'     "$headers" "^$space+NX_COMPAT$"
# The DllCharacteristics line and the names of its flags below it. binutils says
# TERMINAL_SERVICE_AWARE, LLVM TERMINAL_SERVER_AWARE.
dll_flags=$(awk '$1 == "DllCharacteristics" { on = 1; print; next } on && NF == 1 { print; next } { on = 0 }' <<<"$headers")
matches 'is terminal-server aware'                "$dll_flags" "^$space+TERMINAL_SERV(ICE|ER)_AWARE$"
# version FIELD: MajorFIELD.MinorFIELD, as objdump prints them.
version() {
  printf '%s.%s' "$(awk -v f="Major$1" '$1 == f { print $2 }' <<<"$headers")" \
    "$(awk -v f="Minor$1" '$1 == f { print $2 }' <<<"$headers")"
}
equals "asks for Windows $windows or later (its OS version)"        "$(version OSystemVersion)" "$windows"
equals "asks for Windows $windows or later (its subsystem version)" "$(version SubsystemVersion)" "$windows"

# Thread-local storage: the size of the TLS directory (data directory entry 9) and of the .tls
# sections. MinGW-w64's start-up always brings a TLS directory, so only more than the
# reference's means a thread_local of the program's own.
reads sections "$objdump" -h "$exe"
reads reference_sections "$objdump" -h "$reference"
tls_of() {
  sed -n 's/^Entry 9 [0-9a-fA-F]* \([0-9a-fA-F]*\) Thread Storage Directory.*/directory \1/p' <<<"$1"
  awk '$1 ~ /^[0-9]+$/ && $2 ~ /^\.tls/ { print $2, $3 }' <<<"$2"
}
matches 'objdump lists the data directories' "$headers" '^Entry 9 '
matches 'objdump lists the sections' "$sections" '^ +[0-9]+ +\.text '
nothing "has no thread-local storage beyond the reference's (TLS directory, .tls)" \
  "$(beyond "$(tls_of "$headers" "$sections")" "$(tls_of "$reference_headers" "$reference_sections")")"

# dlls HEADERS: the DLLs that HEADERS name, a line each.
dlls() { sed -n "s/^$space*DLL Name: //p" <<<"$1"; }
# imports HEADERS DLL: the names imported from DLL, a line each below its DLL Name down to a blank
# line (binutils writes address, hint and name; LLVM hint and name).
imports() {
  awk -v dll="$2" '/DLL Name: / { in_dll = ($3 == dll); next } /^$/ { in_dll = 0 }
    in_dll && $(NF - 1) ~ /^[0-9]+$/ && $NF ~ /^[A-Za-z_]/ { print $NF }' <<<"$1"
}
# one_of LINES: an extended regex that matches exactly one of LINES.
one_of() { printf '^(%s)$' "$(sed 's/[.[\*^$()+?{}|]/\\&/g' <<<"$1" | paste -sd'|')"; }

# A reference built alike links what the build links, so it cannot show that the build links no
# DLL of its own (a toolchain's runtime DLLs, when the link is not static): the system C runtime
# is msvcrt.dll, or the Universal CRT with its api-ms-win-crt-* sets.
runtime='^(msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
matches 'imports from KERNEL32'                   "$(dlls "$headers")" '^KERNEL32\.dll$'
only 'imports only KERNEL32 and the C runtime'    "$(dlls "$headers")" "^KERNEL32\\.dll\$|${runtime}"
only 'imports no DLL that the reference does not' "$(dlls "$headers")" "$(one_of "$(dlls "$reference_headers")")"
for dll in $(dlls "$headers"); do
  only "imports from $dll only what the reference imports from it" "$(imports "$headers" "$dll")" \
    "$(one_of "$(imports "$reference_headers" "$dll")")"
done
# runtime_imports HEADERS: what HEADERS import from the C runtime's DLLs, a line each.
runtime_imports() {
  local dll
  for dll in $(dlls "$1" | grep -E "$runtime"); do imports "$1" "$dll"; done
}
equals "takes its C runtime from $runtime_dll, as a $crt build must" \
  "$(dlls "$headers" | grep -E "$runtime" | paste -sd' ')" "$runtime_dll"
matches "imports $printf from the C runtime"      "$(runtime_imports "$headers")" "^$printf\$"
# A program that took some functions from msvcrt.dll and others from the UCRT would run two C
# runtimes, each with its own stdout buffer and heap.
equals 'takes its C runtime from msvcrt.dll or the UCRT, not both' \
  "$(dlls "$headers" | grep -E "$runtime" | sed -E 's/^(ucrtbase|api-ms-win-crt-.*)\.dll$/UCRT/' | sort -u | wc -l)" 1

# The symbols, in which MinGW's own printf shows up as __mingw_vfprintf and __pformat.
reads symbols "$objdump" -t "$exe" &&
  nothing 'carries no printf implementation of its own' "$(grep -E 'mingw_.*printf|pformat' <<<"$symbols")"

# What start-up runs before main and after it, read off the image as start-up reads it. GCC's
# __do_global_ctors walks __CTOR_LIST__ (a -1, the constructors, a 0; __DTOR_LIST__ follows it
# alike), which it finds through the pointer .refptr.__CTOR_LIST__ (lld's symbol table has no
# __CTOR_LIST__ itself); the C runtime's _initterm walks __xi_a to __xi_z (C's initialisers) and __xc_a to
# __xc_z (C++'s), skipping empty slots.

# address_of SYMBOLS SECTIONS NAME: where the symbol NAME lies, in decimal: its section's address
# (SECTIONS, objdump -h: index, name, size, address) plus its value.
address_of() {
  local line section value
  line=$(awk -v name="$3" '$NF == name' <<<"$1")
  [[ $line =~ \(sec\ *([0-9]+)\).*\ (0x[0-9a-fA-F]+)\ [^\ ]+$ ]] || { echo "no symbol $3" >&2; return 1; }
  section=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
  awk -v index0=$((section - 1)) -v value=$((value)) '$1 == index0 { print "0x" $4 }' <<<"$2" |
    { read -r address && echo $((address + value)); }
}
# words_from IMAGE SECTIONS ADDRESS: the 64-bit words from ADDRESS (decimal) to the end of the
# section that holds it, in hex, a line each, from objdump's dump of that section.
words_from() {
  local section dump
  section=$(awk -v at="$3" '
    function hex(s,   n, i) { n = 0; for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(tolower(s), i, 1)) - 1; return n }
    $1 ~ /^[0-9]+$/ && at >= hex($4) && at < hex($4) + hex($3) { print $2; exit }' <<<"$2")
  [ -n "$section" ] || { echo "no section holds address $3" >&2; return 1; }
  dump=$("$objdump" -s -j "$section" "$1") && [ -n "$dump" ] ||
    { echo "$objdump -s -j $section printed nothing" >&2; return 1; }
  awk -v at="$3" '
    function hex(s,   n, i) { n = 0; for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
    /^ [0-9a-f]+ / { if (start == "") start = hex($1); bytes = bytes substr($0, length($1) + 3, 35) }
    END {
      gsub(/ /, "", bytes)
      for (i = 2 * (at - start) + 1; i + 15 <= length(bytes); i += 16) {
        word = ""
        for (j = 14; j >= 0; j -= 2) word = word substr(bytes, i + j, 2)
        print word
      }
    }' <<<"$dump"
}
# entries WORDS: the entries of a list in WORDS, from its -1 on, before its 0; fails when WORDS do
# not begin so or hold no 0.
entries() {
  awk 'NR == 1 && $0 != "ffffffffffffffff" { exit 1 } NR > 1 && /^0+$/ { print NR - 2; ended = 1; exit }
    END { if (!ended) exit 1 }' <<<"$1"
}
# start_up_lists IMAGE: how many constructors, destructors and C and C++ initialisers IMAGE
# holds, a line each: the list, then the number.
start_up_lists() {
  local image=$1 symbols sections list words ctors dtors table a z
  symbols=$("$objdump" -t "$image") && [ -n "$symbols" ] || { echo "$objdump -t read no symbols" >&2; return 1; }
  sections=$("$objdump" -h "$image") && [ -n "$sections" ] || { echo "$objdump -h read no sections" >&2; return 1; }
  list=$(address_of "$symbols" "$sections" .refptr.__CTOR_LIST__) &&
    list=$(words_from "$image" "$sections" "$list") && list=${list%%$'\n'*} && [ -n "$list" ] &&
    words=$(words_from "$image" "$sections" $((16#$list))) || return
  ctors=$(entries "$words") && dtors=$(entries "$(tail -n +$((ctors + 3)) <<<"$words")") ||
    { echo "no __CTOR_LIST__ and __DTOR_LIST__ at 0x$list" >&2; return 1; }
  echo "__CTOR_LIST__ $ctors"
  echo "__DTOR_LIST__ $dtors"
  for table in xi xc; do
    a=$(address_of "$symbols" "$sections" __${table}_a) && z=$(address_of "$symbols" "$sections" __${table}_z) &&
      words=$(words_from "$image" "$sections" "$a") || return
    echo "__${table}_a..__${table}_z $(head -n $(((z - a) / 8)) <<<"$words" | grep -vc '^0*$')"
  done
}
if reads lists start_up_lists "$exe" && reads reference_lists start_up_lists "$reference"; then
  for case in '__CTOR_LIST__|constructors' '__DTOR_LIST__|destructors' '__xi_a..__xi_z|C initialisers' \
    '__xc_a..__xc_z|C++ initialisers'; do
    list=${case%%|*}
    equals "has as many ${case#*|} ($list) as the reference" \
      "$(awk -v list="$list" '$1 == list { print $2 }' <<<"$lists")" \
      "$(awk -v list="$list" '$1 == list { print $2 }' <<<"$reference_lists")"
  done
fi

# at_most BYTES FILE: FILE is no larger than BYTES, or says how large it is.
at_most() {
  local size
  size=$(wc -c <"$2" | tr -d ' ')
  [ "$size" -le "$1" ] || { echo "stripped size: expected at most $1 bytes, got $size"; return 1; }
}
succeeds "$strip makes a stripped copy" "$strip" -o "$scratch/stripped" "$exe"
succeeds 'is at most 16 KiB stripped' at_most 16384 "$scratch/stripped"

finish
