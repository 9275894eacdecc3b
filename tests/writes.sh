#!/usr/bin/env bash
# When stdout is a file or a pipe, stdio buffers it fully and the greeting leaves at exit in one
# write(2) of all 23 bytes. An explicit flush, or a write that bypasses the buffer, splits it.
#
# usage: writes.sh STRACE PROGRAM

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 STRACE PROGRAM" >&2; exit 2; }
strace=$1 program=$2
one_write='write(1, "Hello World!Hello Vorn!", 23) = 23'$'\n'

# Each leaves in $out the program's writes, as strace shows them.
traced() { "$strace" -qq -o "$out" -e trace=write,writev,pwrite64,pwritev,pwritev2 "$program"; }
to_file() { traced >"$scratch/file" 2>"$err"; }
to_pipe() { traced 2>"$err" | cat >/dev/null; return "${PIPESTATUS[0]}"; }

expect 'writes to a file in one write of 23 bytes' "$one_write" to_file
expect 'writes into a pipe in one write of 23 bytes' "$one_write" to_pipe

finish
