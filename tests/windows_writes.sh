#!/usr/bin/env bash
# Checks how the greeting leaves hello.exe, from Wine's log of its calls into Windows
# (WINEDEBUG=+relay):
# - on a console, where the C runtime does not buffer stdout: one write per greeting, as printf
#   makes them (a printf that writes one character at a time looks the same on screen, but makes
#   a write per byte);
# - into a file or a pipe: buffered, one write of the whole greeting at exit.
# The lengths come from lib.sh's texts.
#
# usage: windows_writes.sh WINE PROGRAM

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 WINE PROGRAM" >&2; exit 2; }
wine=$1 program=$2
under_wine=yes
. "$(dirname "$0")/relay.sh"

# writes_when HOW: leaves in $out the length of each write that the program's process made, one
# a line.
writes_when() {
  local status=0
  relayed "$program" "$1" 2>>"$err" || status=$?
  own_calls | awk '/^KERNEL32\.Write(File|Console[AW])\(/ { split($0, args, /[(,]/); print "0x" args[4] }' |
    while read -r length; do echo $((length)); done >"$out"
  return "$status"
}

if command -v script >/dev/null; then
  expect 'a console gets each greeting in one write' "${#print_text}"$'\n'"${#print1_text}"$'\n' writes_when on_console
else
  skip 'a console gets each greeting in one write' 'no script(1) to open a terminal'
fi
expect "a file gets the greeting in one write of ${#greeting} bytes" "${#greeting}"$'\n' writes_when into_file
expect "a pipe gets the greeting in one write of ${#greeting} bytes" "${#greeting}"$'\n' writes_when into_pipe

finish
