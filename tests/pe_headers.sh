#!/usr/bin/env bash
# The Windows executable, read off its PE headers: a 64-bit console program with ASLR and DEP
# that needs nothing but DLLs that every Windows has, so that it runs as a single file, and that
# writes through the system C runtime's printf rather than a copy of its own, taking nothing more
# from it than start-up, printf and exit need.
#
# usage: pe_headers.sh OBJDUMP STRIP EXE x86-64|arm64
# OBJDUMP is binutils' objdump, or LLVM's llvm-objdump, which also reads ARM64.

. "$(dirname "$0")/lib.sh"

[ $# -eq 4 ] || { echo "usage: $0 OBJDUMP STRIP EXE x86-64|arm64" >&2; exit 2; }
objdump=$1 strip=$2 exe=$3 machine=$4
reads headers "$objdump" -p "$exe"
case $machine in
x86-64) format='pei-x86-64|coff-x86-64' ;;
arm64) format='pei-aarch64-little|coff-arm64' ;;
*) echo "$0: the machine is x86-64 or arm64, not '$machine'" >&2; exit 2 ;;
esac

space='[[:space:]]'
matches 'is a PE32+ image'                        "$headers" "^Magic$space+020b"
matches "is built for $machine"                   "$headers" "file format ($format)\$"
matches 'runs in the console subsystem'           "$headers" "^Subsystem$space+00000003"
matches 'may be loaded at any address (ASLR)'     "$headers" "^$space+DYNAMIC_BASE$"
matches 'takes the full 64-bit ASLR range'        "$headers" "^$space+HIGH_ENTROPY_VA$"
matches 'keeps its data non-executable (DEP)'     "$headers" "^$space+NX_COMPAT$"

# The system C runtime is msvcrt.dll, or the Universal CRT with its api-ms-win-crt-* sets.
dlls=$(sed -n "s/^$space*DLL Name: //p" <<<"$headers")
matches 'imports from KERNEL32'                   "$dlls" '^KERNEL32\.dll$'
only 'imports only KERNEL32 and the C runtime'    "$dlls" '^(KERNEL32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'

# imports DLL: the names imported from DLL, a line each below its DLL Name down to a blank line
# (binutils writes address, hint and name; LLVM hint and name).
imports() {
  awk -v dll="$1" '/DLL Name: / { in_dll = ($3 == dll); next } /^$/ { in_dll = 0 }
    in_dll && $(NF - 1) ~ /^[0-9]+$/ && $NF ~ /^[A-Za-z_]/ { print $NF }' <<<"$headers"
}
# What MinGW-w64's start-up and exit take from KERNEL32.dll: its critical sections and the lock
# around start-up (which waits with Sleep), the handler for unhandled exceptions, the start-up
# info, thread-local storage, the pseudo-relocations' page protection; on x86-64 also the handler
# that unwinds structured exceptions, which ARM64 takes from msvcrt.dll.
kernel32='DeleteCriticalSection|EnterCriticalSection|InitializeCriticalSection|LeaveCriticalSection|'
kernel32+='GetLastError|GetStartupInfoA|SetUnhandledExceptionFilter|Sleep|TlsGetValue|VirtualProtect|'
kernel32+='VirtualQuery|__C_specific_handler'
only 'imports from KERNEL32.dll only what start-up and exit need' "$(imports KERNEL32.dll)" "^($kernel32)\$"

# The names imported from msvcrt.dll, and the symbols of the unstripped build, in which MinGW's
# own printf shows up as __mingw_vfprintf and __pformat.
crt_imports=$(imports msvcrt.dll)
symbols=$("$objdump" -t "$exe" | sed -n 's/^\[.* //p')
matches 'imports printf from msvcrt.dll'          "$crt_imports" '^printf$'
# What MinGW-w64's start-up and exit take from msvcrt.dll for themselves, besides printf: the
# command line, the C runtime's set-up and tear-down, its error reports, and its allocator; on ARM64
# also the handler that unwinds its start-up code's structured exceptions.
start_up='__C_specific_handler|__getmainargs|__initenv|__iob_func|__set_app_type|__setusermatherr|'
start_up+='_acmdln|_amsg_exit|_cexit|_commode|_fmode|_initterm|_onexit|abort|calloc|exit|fprintf|free|fwrite|malloc|'
start_up+='memcpy|signal|strlen|strncmp|vfprintf'
only 'imports from msvcrt.dll only what start-up, printf and exit need' "$crt_imports" "^($start_up|printf)\$"
# lld writes no symbol table, and a stripped build has none: there, nothing can be read.
if [ -n "$symbols" ]; then
  nothing 'carries no printf implementation of its own' "$(grep -E 'mingw_.*printf|pformat' <<<"$symbols")"
else
  skip 'carries no printf implementation of its own' 'no symbol table to read it from'
fi

# at_most BYTES FILE: FILE is no larger than BYTES, or says how large it is.
at_most() {
  local size
  size=$(wc -c <"$2" | tr -d ' ')
  [ "$size" -le "$1" ] || { echo "stripped size: expected at most $1 bytes, got $size"; return 1; }
}
"$strip" -o "$scratch/stripped" "$exe" || exit 1
succeeds 'is at most 16 KiB stripped' at_most 16384 "$scratch/stripped"

finish
