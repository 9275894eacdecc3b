#!/usr/bin/env bash
# What the program asks of the system, read off its system calls: loading, the C library's
# start-up and exit, and one write. When stdout is a file or a pipe, stdio buffers it fully and
# the greeting leaves at exit in one call that carries all 23 bytes: write(2) with glibc, writev(2)
# with musl; an explicit flush, or a write that bypasses the buffer, splits it. Nothing else: no
# file opened but the dynamic loader's own, no read of stdin, no sleep, no signal handler.
#
# usage: system_calls.sh STRACE RSEQ [EMULATOR...] PROGRAM
# A program that runs under an emulator (QEMU's user mode) is traced by the emulator itself
# (-strace), which logs the program's calls rather than its own, and names some newer ones by
# number alone: RSEQ is rseq's number on the program's CPU (empty where strace names it).

. "$(dirname "$0")/lib.sh"

[ $# -ge 3 ] || { echo "usage: $0 STRACE RSEQ [EMULATOR...] PROGRAM" >&2; exit 2; }
strace=$1 rseq=$2
shift 2
trace=$scratch/trace
if [ $# -gt 1 ]; then
  tracer=("$1" -D "$trace" -strace "${@:2}")
else
  tracer=("$strace" -f -qq -o "$trace" "$1")
fi

# traced [NAME=VALUE...]: runs the program under its tracer, with NAME=VALUE added to its
# environment by env(1) (so that bash itself neither warns of nor applies a locale), and leaves in
# $scratch/calls one line a call, as `name(arguments) = result`, without the process number and
# with no space after a comma, which is how QEMU prints them.
traced() {
  env "$@" "${tracer[@]}" || return
  sed -E 's/^[0-9]+ +//; s/, /,/g; s/^Unknown syscall ([0-9]+)$/syscall_\1()/' "$trace" >"$scratch/calls"
}

# Leaves in $out one line a call that wrote: the descriptor and the bytes that the call wrote.
writes() {
  sed -nE 's/^(write|writev|pwrite64|pwritev|pwritev2)\(([0-9]+),.*\) = (-?[0-9]+).*/fd \2: \3 bytes/p' \
    "$scratch/calls" >"$out"
}
to_file() { local status=0; traced >"$scratch/file" 2>"$err" || status=$?; writes; return "$status"; }
to_pipe() { traced 2>"$err" | cat >/dev/null; local status=${PIPESTATUS[0]}; writes; return "$status"; }

expect 'writes to a file in one system call of 23 bytes' $'fd 1: 23 bytes\n' to_file
expect 'writes into a pipe in one system call of 23 bytes' $'fd 1: 23 bytes\n' to_pipe

# What loading and start-up may do: map and protect memory, set up the thread, the stack guard's
# random bytes, and the dynamic loader's look for its cache and libc, whose files it reads. Then
# stdio asks what stdout is, the greeting is written, and the process exits.
allowed='^(execve|brk|mmap|mmap2|munmap|mprotect|arch_prctl|set_thread_area|set_tid_address|'
allowed+='set_robust_list|rseq|prlimit64|ugetrlimit|getrandom|exit_group)\('
# rseq, which QEMU names by its number alone
[ -z "$rseq" ] || allowed+="|^syscall_$rseq\\("
allowed+='|^(access|faccessat)\((AT_FDCWD,)?"/etc/ld\.so\.preload"'
allowed+='|^openat\(AT_FDCWD,"(/etc/ld\.so\.cache|[^"]*/libc\.so\.6)"'
allowed+='|^(newfstatat|statx)\(AT_FDCWD,"[^"]*/lib[^"]*",'
allowed+='|^(read|pread64|newfstatat|statx|close)\([3-9][,)]'
allowed+='|^(newfstatat|statx)\(1,'
allowed+='|^ioctl\(1,(TCGETS|TIOCGWINSZ),'
allowed+='|^(write|writev)\(1,'

# With locale variables set, and a folder for musl's locale files, a program that took its locale
# from the environment would open the locale's files.
# A library that the caller's LD_PRELOAD names is loaded too, and shows here as the program's own:
# the case says so.
calls_beyond_start_up() {
  traced LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 MUSL_LOCPATH="$scratch" >"$scratch/file" 2>"$err" </dev/null ||
    return
  grep -vE "$allowed" "$scratch/calls" >"$out"
  if [ -s "$out" ] && [ -n "${LD_PRELOAD-}" ]; then
    echo "(LD_PRELOAD is set to '$LD_PRELOAD' in this test's environment: the loader opens what it names)" >>"$out"
  fi
  return 0
}
expect 'makes no system call but loading, start-up, the write and exit' '' calls_beyond_start_up

finish
