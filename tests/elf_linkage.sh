#!/usr/bin/env bash
# The Linux executable, read off its ELF headers. What it needs at start-up: a dynamic build loads
# libc alone (nothing of the C++ runtime) and takes from it only what start-up, printf and exit
# need (no getenv, setlocale, fopen or signal handler); a static one loads nothing and has no
# dynamic loader.
# And how it is hardened, either way: position-independent (so loaded at a random address), every
# relocation resolved at start and then read-only (BIND_NOW and RELRO), a stack that is not
# executable.
#
# usage: elf_linkage.sh READELF EXE dynamic|static

. "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 READELF EXE dynamic|static" >&2; exit 2; }
readelf=$1 exe=$2 linkage=$3
reads headers "$readelf" -W --file-header --program-headers --dynamic "$exe"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$headers")
interpreter=$(grep -E '^ +INTERP ' <<<"$headers")

# The names it takes from shared libraries, without their versions: the C library's start-up and
# exit, the toolchain's start files' weak hooks, and printf (__printf_chk, fortified).
undefined() {
  "$readelf" -W --dyn-syms "$exe" | awk '{ for (i = 1; i < NF; i++) if ($i == "UND") print $(i + 1) }' | sed 's/@.*//'
}
start_up='__libc_start_main|__cxa_finalize|abort|__gmon_start__|_ITM_registerTMCloneTable|_ITM_deregisterTMCloneTable'

case $linkage in
dynamic)
  only 'needs no shared library but libc' "$needed" '^libc\.so(\.[0-9]+)*$'
  reads imports undefined
  only 'imports nothing but start-up, exit and printf' "$imports" "^($start_up|printf|__printf_chk)\$"
  ;;
static)
  nothing 'needs no shared library' "$needed"
  nothing 'starts without a dynamic loader' "$interpreter"
  ;;
*)
  echo "$0: linkage is dynamic or static, not '$linkage'" >&2
  exit 2
  ;;
esac

space='[[:space:]]'
matches 'is position-independent'                 "$headers" "^$space+Type:$space+DYN "
matches 'resolves every symbol at start (BIND_NOW)' "$headers" '\((FLAGS|FLAGS_1)\)'".*$space(BIND_NOW|NOW)($space|$)"
matches 'makes its relocations read-only (RELRO)' "$headers" "^$space+GNU_RELRO$space"
matches 'has a stack that is not executable'     "$headers" "^$space+GNU_STACK($space+[0-9a-fx]+){5}$space+RW$space"

finish
