#!/usr/bin/env bash
# Gets Wine ready for the tests, in the prefix that WINEPREFIX names: a prefix made to its end, and
# a server that stays up until `wineserver -k` (one that quits by itself in a pause between two
# cases can reset the next one's connection) with its services started, so that no case pays for
# either or hears of them.
#
# usage: wine_start.sh WINESERVER WINE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 WINESERVER WINE" >&2; exit 2; }
wineserver=$1 wine=$2

# The server and the services that wineboot starts outlive this script: they write to a log, not
# to our output, which the test's caller would otherwise wait on until they end.
mkdir -p "$WINEPREFIX"
log=$WINEPREFIX/start.log
{
  "$wineserver" -k || true # one left over from a run that was cut short
  # Making a prefix goes on after `wineboot --init` returns: the system's files and registry are
  # installed by processes of its own, and a case that starts meanwhile may fail. The server that
  # it starts ends only after every one of them has. Then the first process of a new server boots
  # it once, starting the services.
  "$wine" wineboot --init && "$wineserver" -w &&
    "$wineserver" --persistent && "$wine" wineboot
} </dev/null >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
