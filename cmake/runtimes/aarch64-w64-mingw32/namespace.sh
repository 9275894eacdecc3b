#!/bin/sh
# Runs a program of Debian's arm64 Wine, unpacked in ROOT, under QEMU, in a user and mount
# namespace of its own, so that this machine's own Wine and configuration stay as they are. Wine
# starts every Windows process with an exec of an aarch64 program: the namespace's own binfmt_misc
# hands those to qemu-aarch64, and ROOT's /usr/lib lies over the real one, where the loader and
# Wine look for their files.
#
# usage: namespace.sh ROOT PROGRAM [ARG...]
root=$1
shift
exec unshare --user --map-root-user --mount sh -c '
  root=$1
  shift
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || {
    echo "windows-arm64: this kernel refuses binfmt_misc in a user namespace (Linux 6.7 or later has it)" >&2
    exit 125
  }
  qemu=$(command -v qemu-aarch64) || {
    echo "windows-arm64: no qemu-aarch64 (Debian: qemu-user)" >&2
    exit 125
  }
  # An ELF executable for aarch64 (e_machine 183), static or dynamic, goes to QEMU.
  printf "%s" ":aarch64:M::\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\xb7\\x00:\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu:F" \
    >/proc/sys/fs/binfmt_misc/register || exit 125
  mount -t overlay -o "lowerdir=$root/usr/lib:/usr/lib" overlay /usr/lib || {
    echo "windows-arm64: this kernel refuses an overlay mount in a user namespace" >&2
    exit 125
  }
  exec "$@"
' sh "$root" "$@"
