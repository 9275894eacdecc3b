#!/usr/bin/env bash
# How the greeting leaves hello.exe, read from Wine's log of the calls the program makes into
# Windows (WINEDEBUG=+relay): on a console, where the system C runtime does not buffer stdout,
# in one write per greeting, as its printf makes them (one that writes a character at a time
# makes one for each byte, and the screen looks the same either way); into a file or a pipe,
# buffered, in one write of the whole greeting at exit. The lengths are those of lib.sh's texts.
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
