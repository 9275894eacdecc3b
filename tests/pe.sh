#!/usr/bin/env bash
# The Windows executable, read off its PE headers: a 64-bit console program with ASLR and DEP
# that needs nothing but DLLs that every Windows has, so that it runs as a single file.
#
# usage: pe.sh OBJDUMP EXE

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 OBJDUMP EXE" >&2; exit 2; }
objdump=$1 exe=$2
headers=$("$objdump" -p "$exe") || exit 1

# property SENTENCE PATTERN: the headers hold a line that matches the extended regex PATTERN.
property() {
  if grep -qE "$2" <<<"$headers"; then
    report "$1"
  else
    report "$1" "no header line matches /$2/"
  fi
}

space='[[:space:]]'
property 'is a PE32+ image'                           "^Magic$space+020b"
property 'is built for x86-64'                        'file format pei-x86-64$'
property 'runs in the console subsystem'              "^Subsystem$space+00000003"
property 'may be loaded at any address (ASLR)'        "^$space+DYNAMIC_BASE$"
property 'takes the full 64-bit ASLR range'           "^$space+HIGH_ENTROPY_VA$"
property 'keeps its data non-executable (DEP)'        "^$space+NX_COMPAT$"

# The system C runtime is msvcrt.dll, or the Universal CRT with its api-ms-win-crt-* sets.
imports=$(sed -n "s/^$space*DLL Name: //p" <<<"$headers")
foreign=$(grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$' <<<"$imports")
if [ -z "$imports" ]; then
  report 'imports only KERNEL32 and the C runtime' 'no imports found at all'
elif [ -n "$foreign" ]; then
  report 'imports only KERNEL32 and the C runtime' "also imports: $(echo $foreign)"
else
  report 'imports only KERNEL32 and the C runtime'
fi

finish
