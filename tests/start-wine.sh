#!/usr/bin/env bash
# Gets Wine ready for the tests, in the prefix that WINEPREFIX names: a server that stays up until
# `wineserver -k` (one that quits by itself in a pause between two cases can reset the next
# one's connection) and a prefix made once, so that no case pays for its making or hears of it.
#
# usage: start-wine.sh WINESERVER WINE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 WINESERVER WINE" >&2; exit 2; }
wineserver=$1 wine=$2

# The server and the services that wineboot starts outlive this script: they write to a log, not
# to our output, which the test's caller would otherwise wait on until they end.
mkdir -p "$WINEPREFIX"
log=$WINEPREFIX/start.log
{
  "$wineserver" -k || true # one left over from a run that was cut short
  "$wineserver" --persistent && "$wine" wineboot --init
} </dev/null >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
