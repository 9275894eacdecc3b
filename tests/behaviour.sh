#!/usr/bin/env bash
# The program's behaviour, seen from outside: whatever is done to its arguments, its environment
# and its standard streams, it writes exactly the greeting to standard output, nothing to standard
# error, and exits with status 0.
#
# usage: behaviour.sh [--wine] [RUNNER...] PROGRAM
# Runs the program as the command line given, so that a runner (wine, valgrind) can lead it.
# --wine says that the program is a Windows console program and the runner is Wine, which draws
# the console onto a terminal with escape sequences of its own: on a terminal, the suite then
# checks what the screen shows rather than the bytes that arrive.

. "$(dirname "$0")/lib.sh"

console=unix
if [ "${1-}" = --wine ]; then
  console=wine
  under_wine=yes
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--wine] [RUNNER...] PROGRAM" >&2; exit 2; }
program=("$@")

# Where standard output goes besides lib.sh's to_file, to_pipe, to_full and to_terminal. Each
# leaves what reached it in $out.
to_closed() { hello "$@" >&- 2>"$err"; }

# A terminal read back as a person sees it, for the console that Wine draws: the screen's lines
# down to the last one with text, then where the cursor stands. Standard error goes to the
# same screen, so a stray byte shows up there too.
on_screen() {
  local tmux=(env -u TMUX tmux -S "$scratch/tmux" -f /dev/null) status
  SHELL=$BASH "${tmux[@]}" new-session -d -x 80 -y 24 \
    "timeout $limit $(printf '%q ' "${program[@]}" "$@"); echo \$? >$(printf %q "$scratch/status"); tmux wait-for -S ended; exec sleep $limit"
  timeout "$limit" "${tmux[@]}" wait-for ended
  {
    "${tmux[@]}" capture-pane -p | awk 'NF { last = NR } { line[NR] = $0 } END { for (i = 1; i <= last; i++) print line[i] }'
    "${tmux[@]}" display-message -p 'cursor at column #{cursor_x} of line #{cursor_y}'
  } >"$out"
  "${tmux[@]}" kill-server
  status=$(cat "$scratch/status" 2>/dev/null) || status=124
  return "$status"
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

from_silent_pipe() { silently to_file "$@"; }

# What the environment holds: only the variables given, besides those that the runner needs in
# order to start (Wine's prefix). Standard output goes to a file.
runner_needs=()
if [ "$console" = wine ]; then
  for name in WINEPREFIX WINEDEBUG WINESERVER WINELOADER; do
    [ -z "${!name+set}" ] || runner_needs+=("$name=${!name}")
  done
fi
in_environment() { timeout "$limit" env -i "${runner_needs[@]}" "$@" "${program[@]}" >"$out" 2>"$err"; }

expect 'writes the greeting to a regular file'          "$greeting" to_file
expect 'writes the greeting into a pipe'                "$greeting" to_pipe
if [ "$console" = wine ]; then
  if command -v tmux >/dev/null; then
    expect 'shows the greeting on one line of a console, the cursor straight after it' \
      "$greeting"$'\n'"cursor at column ${#greeting} of line 0"$'\n' on_screen
  else
    skip 'shows the greeting on one line of a console' 'no tmux to read the screen'
  fi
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

# given WHAT NAME=VALUE...: the same greeting whatever the environment holds.
given() { local what=$1; shift; expect "writes the greeting given $what" "$greeting" in_environment "$@"; }
crowd=()
for i in $(seq 3000); do crowd+=("VARIABLE_$i=value $i"); done

given 'an empty environment'
given "a login shell's environment" HOME=/home/user USER=user LOGNAME=user SHELL=/bin/bash \
  PATH=/usr/local/bin:/usr/bin:/bin LANG=en_US.UTF-8 TERM=xterm-256color PWD=/home/user \
  'PS1=\u@\h:\w\$ '
given "a system service's environment" LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  INVOCATION_ID=8f5b8cb0a2f24e0aa4b1f5d9a3c2e1f0 JOURNAL_STREAM=8:12345 SYSTEMD_EXEC_PID=4242
given "a cron job's environment"   SHELL=/bin/sh HOME=/root LOGNAME=root PATH=/usr/bin:/bin
given 'locales that are not installed' LANG=xx_YY.UTF-8 LC_ALL=tr_TR.ISO-8859-9 LC_NUMERIC=de_DE
given 'printf conversions, quotes and escape bytes in values' 'FORMAT=%s%n%n%d' "QUOTED='\"x\"'" \
  $'TITLE=\e]0;title\a\e[31m' $'BYTES=\xff\xfe\x80' $'LINES=one\ntwo'
given "the C library's tuning and debugging variables" POSIXLY_CORRECT=1 MALLOC_PERTURB_=165 \
  MALLOC_CHECK_=3 GLIBC_TUNABLES=glibc.malloc.check=3 LD_BIND_NOW=1
given 'thousands of variables'      "${crowd[@]}"
given 'one very long value'         "LONG=$(printf '%*s' 100000 '' | tr ' ' x)"

finish
