#!/usr/bin/env bash
# What hello.exe asks of Windows itself, read from Wine's log of its calls into Windows' DLLs
# (WINEDEBUG=+relay): only what MinGW-w64's start-up and exit ask, whatever its standard output
# and input are. No file opened, no environment read, no sleep, no read of standard input, no
# change to the console, no thread. Its printf does not show, as Wine logs no function with
# variable arguments, nor what the C runtime calls in turn (its write: windows_writes).
#
# usage: windows_calls.sh WINE PROGRAM

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 WINE PROGRAM" >&2; exit 2; }
wine=$1 program=$2
under_wine=yes
. "$(dirname "$0")/relay.sh"

# The calls that MinGW-w64's start-up and exit make, by the names that the log gives them
# (kernel32's InitializeCriticalSection is ntdll's). __getmainargs shows on x86-64 alone; ARM64's
# msvcrt takes it without the log; GCC's start-up registers two exit handlers with _onexit,
# Clang's one.
allowed='ntdll\.RtlInitializeCriticalSection|KERNEL32\.SetUnhandledExceptionFilter|'
allowed+='msvcrt\.(__set_app_type|__getmainargs|_initterm|malloc|strlen|memcpy|_onexit|exit)'

# calls_beyond_start_up HOW: leaves in $out each call that the program made from its own image
# and the list does not allow, as the log has it.
calls_beyond_start_up() {
  local status=0
  relayed "$1" || status=$?
  own_calls | while read -r call; do
    [[ $call =~ \ ret=([0-9a-f]+)$ ]] || continue
    (( 16#${BASH_REMATCH[1]} >= base && 16#${BASH_REMATCH[1]} < end )) || continue
    [[ $call =~ ^($allowed)\( ]] || echo "${call% ret=*}"
  done >"$out"
  return "$status"
}

if command -v script >/dev/null; then
  expect 'calls nothing but start-up and exit on a console' '' calls_beyond_start_up on_console
else
  skip 'calls nothing but start-up and exit on a console' 'no script(1) to open a terminal'
fi
expect 'calls nothing but start-up and exit into a file, given input' '' calls_beyond_start_up into_file
expect 'calls nothing but start-up and exit into a pipe, given input' '' calls_beyond_start_up into_pipe

finish
