#!/usr/bin/env bash
# When stdout is a file or a pipe, stdio buffers it fully and the greeting leaves at exit in one
# system call that carries all 23 bytes: write(2) with glibc, writev(2) with musl. An explicit
# flush, or a write that bypasses the buffer, splits it.
#
# usage: writes.sh STRACE [EMULATOR...] PROGRAM
# An emulator (QEMU's user mode) makes the program's system calls as its own, one for one.

. "$(dirname "$0")/lib.sh"

[ $# -ge 2 ] || { echo "usage: $0 STRACE [EMULATOR...] PROGRAM" >&2; exit 2; }
strace=$1
shift
program=("$@")

# Each leaves in $out one line for each system call that wrote: the descriptor and the bytes
# that the call wrote.
traced() {
  "$strace" -f -qq -o "$scratch/trace" -e trace=write,writev,pwrite64,pwritev,pwritev2 "${program[@]}" || return
  sed -n 's/^[0-9 ]*[a-z0-9]*(\([0-9]*\),.* = \(-\{0,1\}[0-9]*\).*/fd \1: \2 bytes/p' "$scratch/trace" >"$out"
}
to_file() { traced >"$scratch/file" 2>"$err"; }
to_pipe() { traced 2>"$err" | cat >/dev/null; return "${PIPESTATUS[0]}"; }

expect 'writes to a file in one system call of 23 bytes' $'fd 1: 23 bytes\n' to_file
expect 'writes into a pipe in one system call of 23 bytes' $'fd 1: 23 bytes\n' to_pipe

finish
