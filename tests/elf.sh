#!/usr/bin/env bash
# What the Linux executable needs at start-up, read off its ELF headers: a dynamic build loads
# libc alone (nothing of the C++ runtime), a static one loads nothing and has no dynamic loader.
#
# usage: elf.sh OBJDUMP EXE dynamic|static

. "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 OBJDUMP EXE dynamic|static" >&2; exit 2; }
objdump=$1 exe=$2 linkage=$3
headers=$("$objdump" -p "$exe") || exit 1
needed=$(sed -n 's/^[[:space:]]*NEEDED[[:space:]]*//p' <<<"$headers")

case $linkage in
dynamic)
  only 'needs no shared library but libc' "$needed" '^libc\.so(\.[0-9]+)*$'
  ;;
static)
  only 'needs no shared library' "$needed" '^$'
  only 'starts without a dynamic loader' "$(grep -E '^[[:space:]]*INTERP' <<<"$headers")" '^$'
  ;;
*)
  echo "$0: linkage is dynamic or static, not '$linkage'" >&2
  exit 2
  ;;
esac

finish
