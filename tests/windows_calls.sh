#!/usr/bin/env bash
# Compares the calls that hello.exe's own image makes into Windows' DLLs with the reference's
# (tests/programs/reference.c: the same two printf calls straight from main, built alike), read from Wine's
# log (WINEDEBUG=+relay): the same calls, counted and in order, whatever stdout and stdin are.
# MinGW-w64's start-up and exit make the same calls in both, so anything extra is the program's
# own: a file opened, the environment read, a sleep, a read of stdin, a console change, a thread,
# an allocation, an exit handler. printf itself does not show (Wine logs no variadic function),
# nor what the C runtime calls in turn; windows_writes checks the writes.
#
# usage: windows_calls.sh WINE PROGRAM REFERENCE ONEXIT
# ONEXIT is the C runtime's call that registers an exit handler: _onexit in msvcrt.dll,
# _crt_atexit in the Universal CRT.

. "$(dirname "$0")/lib.sh"

[ $# -eq 4 ] && [ -n "$4" ] || { echo "usage: $0 WINE PROGRAM REFERENCE ONEXIT" >&2; exit 2; }
wine=$1 program=$2 reference=$3 onexit=$4
under_wine=yes
. "$(dirname "$0")/relay.sh"

# Both run in turn as the same file, so that their image's name and path are alike: start-up
# copies the path (argv[0]), and its length is malloc's argument.
run_as=$scratch/image/hello.exe
mkdir -p "${run_as%/*}"

# calls_of IMAGE HOW: the calls that IMAGE makes from its own image, run as HOW with the log, a
# line each (relay.sh's image_calls). Returns its exit status.
calls_of() {
  local status=0
  cp "$1" "$run_as" || return
  relayed "$run_as" "$2" || status=$?
  image_calls
  return "$status"
}

# beyond_reference HOW: runs the program as HOW and leaves in $out where its calls part from the
# reference's, in order, as diff(1) finds it: a line "beyond the reference: CALL" for each call
# that the reference does not make there, "the reference's, not made: CALL" for each of the
# reference's that the program does not. Its calls are in $scratch/calls.
beyond_reference() {
  local status=0
  calls_of "$program" "$1" >"$scratch/calls" 2>>"$err" || status=$?
  diff <(printf '%s' "${reference_calls:+$reference_calls$'\n'}") "$scratch/calls" |
    sed -n "s/^> /beyond the reference: /p; s/^< /the reference's, not made: /p" >"$out"
  return "$status"
}

# What a reference cannot show: that the log sees the calls by which a program allocates, runs
# its initialisers, registers an exit handler and exits. MinGW-w64's start-up makes each of them
# itself; were they missing from the reference's log, the two lists could agree on too little.
start_up=(_initterm malloc "$onexit" exit)
# shows_start_up SENTENCE CALLS: CALLS hold a call of each function of start_up.
shows_start_up() {
  local calls=() function
  for function in "${start_up[@]}"; do calls+=("\\.$function\\("); done
  matches "$1" "$2" "${calls[@]}"
}

for case in 'on_console|on a console' 'into_file|into a file, given input' 'into_pipe|into a pipe, given input'; do
  how=${case%%|*} where=${case#*|}
  if [ "$how" = on_console ] && ! command -v script >/dev/null; then
    skip "calls from its image what the reference calls, $where" 'no script(1) to open a terminal'
    continue
  fi
  reads reference_calls calls_of "$reference" "$how" &&
    shows_start_up "the log shows the reference's start-up: ${start_up[*]}, $where" "$reference_calls"
  expect "calls from its image what the reference calls, counted and in order, and no more, $where" '' \
    beyond_reference "$how"
  [ -z "$reference_calls" ] ||
    equals "registers as many exit handlers ($onexit) as the reference, $where" \
      "$(grep -c "\\.$onexit(" "$scratch/calls")" "$(grep -c "\\.$onexit(" <<<"$reference_calls")"
done

finish
