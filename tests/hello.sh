#!/usr/bin/env bash
# The program's behaviour, seen from outside: whatever is done to its arguments and standard
# streams, it writes exactly the greeting to standard output, nothing to standard error, and
# exits with status 0.
#
# usage: hello.sh [RUNNER...] PROGRAM
# Runs the program as the command line given, so that a runner (wine, valgrind) can lead it.

. "$(dirname "$0")/lib.sh"

[ $# -gt 0 ] || { echo "usage: $0 [RUNNER...] PROGRAM" >&2; exit 2; }
program=("$@")
greeting='Hello World!Hello Vorn!'

# A program that waits for input, or reads it to the end, is stopped here and fails its case.
limit=60

# hello [ARG...]: the program, given ARGs.
hello() { timeout "$limit" "${program[@]}" "$@"; }

# Where standard output goes. Each leaves what reached it in $out.
to_file()     { hello "$@" >"$out" 2>"$err"; }
to_pipe()     { hello "$@" 2>"$err" | cat >"$out"; return "${PIPESTATUS[0]}"; }
to_closed()   { hello "$@" >&- 2>"$err"; }
to_full()     { hello "$@" >/dev/full 2>"$err"; }

# A terminal for both stdin and stdout (and stderr, so any stray byte shows up in $out).
to_terminal() {
  SHELL=$BASH timeout "$limit" script -qec "$(printf '%q ' "${program[@]}" "$@")" /dev/null >"$out"
}

# A pipe whose reader has gone before the program starts, with SIGPIPE ignored as a caller may
# have it: the writes fail with EPIPE instead of ending the process.
to_broken_pipe() {
  local fifo=$scratch/fifo reader writer status=0
  mkfifo "$fifo"
  exec {reader}<>"$fifo" {writer}>"$fifo"
  exec {reader}<&-
  (trap '' PIPE && hello "$@" >&"$writer" 2>"$err") || status=$?
  exec {writer}>&-
  rm -f "$fifo"
  return "$status"
}

# What standard input is. Standard output goes to a file.
from_closed()  { to_file "$@" <&-; }
from_empty()   { to_file "$@" </dev/null; }
from_endless() { yes 2>/dev/null | to_file "$@"; return "${PIPESTATUS[1]}"; }

# A pipe that stays open and never delivers a byte: any read would block for good.
from_silent_pipe() {
  local fifo=$scratch/fifo silent status=0
  mkfifo "$fifo"
  exec {silent}<>"$fifo"
  to_file "$@" <&"$silent" || status=$?
  exec {silent}<&-
  rm -f "$fifo"
  return "$status"
}

expect 'writes the greeting to a regular file'          "$greeting" to_file
expect 'writes the greeting into a pipe'                "$greeting" to_pipe
if [[ ${program[0]##*/} == wine* ]]; then
  skip 'writes the greeting to a terminal' 'Wine draws the Windows console on it with escape sequences'
elif command -v script >/dev/null; then
  expect 'writes the greeting to a terminal'            "$greeting" to_terminal
else
  skip 'writes the greeting to a terminal' 'no script(1) to open one'
fi

expect 'ends without reading a closed stdin'            "$greeting" from_closed
expect 'ends without reading an empty stdin'            "$greeting" from_empty
expect 'ends without reading an endless stdin'          "$greeting" from_endless
expect 'ends without waiting on a pipe that never delivers' "$greeting" from_silent_pipe

expect 'succeeds silently when stdout is closed'        '' to_closed
expect 'succeeds silently when stdout is a full device' '' to_full
expect 'succeeds silently when the stdout pipe has no reader' '' to_broken_pipe

# ignores WHAT ARG...: the same greeting whatever the arguments.
ignores() { local what=$1; shift; expect "ignores $what" "$greeting" to_file "$@"; }
many=()
for i in $(seq 2000); do many+=("argument$i"); done

ignores 'an empty argument'               ''
ignores 'options'                         -h --help --version -v -- -
ignores 'printf conversions'              '%s' '%n%n%n' '%d%x%p' '%%' '%1000000d'
ignores 'arguments with spaces and quotes' 'two words' "it's" '"quoted"' '\'
ignores 'non-ASCII and control bytes'     $'gr\xc3\xbc\xc3\x9fe' $'\xff\xfe\x80' $'tab\there' $'line\nbreak'
ignores 'thousands of arguments'          "${many[@]}"
ignores 'one very long argument'          "$(printf '%*s' 20000 '' | tr ' ' x)"

finish
