#!/usr/bin/env bash
# A Windows console gets each greeting in one write, as the system C runtime's printf makes it.
# On a console the runtime does not buffer stdout, so a printf that writes a character at a time
# makes 23 writes; the screen looks the same either way, so this reads Wine's log of the calls the
# program makes into Windows (WINEDEBUG=+relay) while its stdout is a terminal.
#
# usage: console.sh WINE PROGRAM

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 WINE PROGRAM" >&2; exit 2; }
wine=$1 program=$2
log=$scratch/relay

# Leaves in $out the length of each write that the program itself made, one a line. Wine's console
# host, and any service Wine starts, log their calls into the same file; +pid tells them apart,
# and +process shows which process is the program: the one that starts the console host.
writes_to_console() {
  local status=0 pid
  WINEDEBUG=+pid,+process,+relay SHELL=$BASH timeout 60 \
    script -qec "$(printf '%q ' "$wine" "$program") 2>$(printf %q "$log")" /dev/null >/dev/null ||
    status=$?
  pid=$(sed -n 's/^\([0-9a-f]*\):.*NtCreateUserProcess .*conhost\.exe.* pid .*/\1/p' "$log" | head -n 1)
  awk -F: -v pid="$pid" '$1 == pid && $3 ~ /^Call KERNEL32\.Write(File|Console[AW])\(/ {
      split($3, args, /[(,]/)
      print "0x" args[4]
    }' "$log" | while read -r length; do echo $((length)); done >"$out"
  return "$status"
}

if command -v script >/dev/null; then
  expect 'a console gets each greeting in one write' $'12\n11\n' writes_to_console
else
  skip 'a console gets each greeting in one write' 'no script(1) to open a terminal'
fi

finish
