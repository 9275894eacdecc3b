#!/usr/bin/env bash
# Gets Wine ready for the tests in the prefix that WINEPREFIX names: the prefix fully made, and a
# server with its services that stays up until `wineserver -k`. A server that quit by itself
# between two cases could reset the next case's connection, and no case should pay for Wine's
# start-up or see its messages. The log is WINEPREFIX.log, shown when a step fails or takes too
# long.
#
# usage: wine_start.sh WINESERVER WINE
set -u
[ $# -eq 2 ] || { echo "usage: $0 WINESERVER WINE" >&2; exit 2; }
wineserver=$1 wine=$2
limit=120 # seconds for each step; ARM64's Wine under QEMU takes about 20 s to make a prefix
log=$WINEPREFIX.log

# made: the prefix holds the system's files, and a program starts in it.
made() {
  [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] || { echo "the prefix has no kernel32.dll"; return 1; }
  timeout "$limit" "$wine" cmd /c exit 0 || { echo "cmd /c exit 0 failed with status $?"; return 1; }
}

# A server left from a run that was cut short goes first, and only once it has gone, so that no new
# process connects to it on its way out. The server and the services that wineboot starts outlive
# this script: they write to the log, not to our output, which the test's caller would otherwise
# wait on until they end. Making a prefix goes on after `wineboot --init` returns: the system's
# files and registry are installed by processes of its own, and a case that starts meanwhile may
# fail. The server that it starts ends only after every one of them has. Then the first process of
# a new server boots it once, starting the services.
{
  "$wineserver" -k; timeout "$limit" "$wineserver" -w
  mkdir -p "$WINEPREFIX" &&
    timeout "$limit" "$wine" wineboot --init && timeout "$limit" "$wineserver" -w &&
    "$wineserver" --persistent && timeout "$limit" "$wine" wineboot && made
} </dev/null >"$log" 2>&1 && exit 0
echo "Wine could not make its prefix $WINEPREFIX, saying:" >&2
cat "$log" >&2
exit 1
