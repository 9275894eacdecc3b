#!/usr/bin/env bash
# Compares the program's system calls with the reference's (tests/programs/reference.c: the same two printf
# calls straight from main, built with the same flags), each run the same way. Loading, start-up,
# printf and exit make the same calls for both, so the program may make only the reference's
# calls, each no more often. A file opened, a read of stdin, a sleep or a signal handler of its
# own would show up as an extra call. Runs with stdout a file, a pipe, and a file with a locale
# in the environment (a program that used the locale would open its files).
# Checked directly, because the reference prints the same way: into a file or a pipe, the greeting
# leaves at exit in one call with all 23 bytes (write(2) with glibc, writev(2) with musl). An
# explicit flush, or a write that bypasses stdio's buffer, would split it.
#
# usage: system_calls.sh STRACE REFERENCE [EMULATOR...] PROGRAM
# Under an emulator (QEMU's user mode), the emulator itself traces the program (-strace), so the
# log shows the program's calls, not QEMU's.

. "$(dirname "$0")/lib.sh"

[ $# -ge 3 ] || { echo "usage: $0 STRACE REFERENCE [EMULATOR...] PROGRAM" >&2; exit 2; }
strace=$1 reference=$2
shift 2
program=${!#}
emulator=("${@:1:$#-1}")
trace=$scratch/trace
if [ ${#emulator[@]} -gt 0 ]; then
  tracer=("${emulator[0]}" -D "$trace" -strace "${emulator[@]:1}")
  tracer_name="${emulator[0]} -strace"
  # QEMU starts the program itself: its log begins after execve.
  always=('^(write|writev)\(1,' '^exit_group\(')
  always_names='write and exit_group'
else
  tracer=("$strace" -f -qq -o "$trace")
  tracer_name=$strace
  always=('^execve\(' '^(write|writev)\(1,' '^exit_group\(')
  always_names='execve, write and exit_group'
fi

# normalised: the tracer's log, one line a call, as `name(arguments) = result`, without the
# process number and with no space after a comma, which is how QEMU prints them; addresses (in
# hex, and the long decimal numbers as which QEMU shows some registers), the process's own number
# and getrandom's bytes, which differ from run to run, each replaced by a mark.
normalised() {
  sed -E 's/^[0-9]+ +//; s/, /,/g; s/ +=/ =/
    s/^(set_tid_address|getpid|gettid)\((.*)\) = [0-9]+$/\1(\2) = PID/
    s/0x[0-9a-fA-F]+/0x?/g; s/(^|[^0-9])-?[0-9]{6,}/\1N/g
    s/^getrandom\("[^"]*"/getrandom("?"/' "$trace"
}

# traced HOW PROGRAM: runs PROGRAM under its tracer as HOW says: stdout a file (file), a pipe
# (pipe), or a file with locale variables in the environment and a folder for musl's locale files
# (locale), added by env(1) so that bash itself neither warns of nor applies the locale. Returns
# the tracer's status, which is the program's. No log of an earlier run is left to be read.
traced() {
  rm -f "$trace"
  case $1 in
  file) "${tracer[@]}" "$2" >"$scratch/file" ;;
  pipe)
    "${tracer[@]}" "$2" | cat >/dev/null
    return "${PIPESTATUS[0]}"
    ;;
  locale) env LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 MUSL_LOCPATH="$scratch" "${tracer[@]}" "$2" >"$scratch/file" ;;
  esac
}

# writes HOW: runs the program as `traced` does and leaves in $out one line a call that wrote:
# the descriptor and the bytes that the call wrote.
writes() {
  local status=0
  traced "$1" "$program" 2>"$err" || status=$?
  [ -f "$trace" ] || echo "$tracer_name left no log" >>"$err"
  normalised 2>/dev/null | sed -nE 's/^(write|writev|pwrite64|pwritev|pwritev2)\(([0-9]+),.*\) = (-?[0-9]+).*/fd \2: \3 bytes/p' >"$out"
  return "$status"
}
expect "writes to a file in one system call of ${#greeting} bytes" "fd 1: ${#greeting} bytes"$'\n' writes file
expect "writes into a pipe in one system call of ${#greeting} bytes" "fd 1: ${#greeting} bytes"$'\n' writes pipe

# calls HOW PROGRAM: the normalised log of PROGRAM run as `traced` runs it. The program and the
# reference each run from the same path, so that the name that execve shows, and that lies on the
# stack, is the same.
calls() {
  local status=0
  cp "$2" "$scratch/program" || return
  traced "$1" "$scratch/program" >/dev/null || status=$?
  if [ -f "$trace" ]; then
    normalised
  else
    echo "$tracer_name left no log" >&2
  fi
  return "$status"
}

while IFS='|' read -r how sentence; do
  # A tracer that fails or logs nothing fails a case of its own.
  reads program_calls calls "$how" "$program"
  reads reference_calls calls "$how" "$reference"
  # Both logs show the calls that every start makes: only then does what the program adds to them
  # mean anything.
  for who in program reference; do
    log=${who}_calls
    matches "$tracer_name logs the $who's $always_names, $sentence" "${!log}" "${always[@]}"
  done
  among "makes only the reference's system calls, each no more often, $sentence" "$program_calls" "$reference_calls"
done <<'EOF_CONDITIONS'
file|with stdout a file
pipe|with stdout a pipe
locale|with a locale in the environment
EOF_CONDITIONS

finish
