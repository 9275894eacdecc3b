# Runs a command as root of a namespace of its own, for the tests that unpack a whole system or a
# container image and run what is in it: a user namespace that maps 65536 ids of this machine's
# onto its own (the caller runs as root), and mount, PID and cgroup namespaces, with /proc and, for
# another CPU, a binfmt_misc of its own that hands that CPU's programs to QEMU's static user mode
# (Debian: qemu-user-static), by the ELF facts of the table of targets. Nothing of this machine
# changes. Sourced after lib.sh, with $here the tests' folder; CPUs are named as Debian names them.

host=$(dpkg --print-architecture)
# The CPU of each Debian architecture: its QEMU and its ELF header.
declare -A qemu_of elf_of
while read -r where debian qemu class order machine; do
  qemu_of[$debian]=$qemu
  elf_of[$debian]="$class $order $machine"
done < <(cmake -D "fields=DEBIAN QEMU ELF_CLASS ELF_ORDER ELF_MACHINE" -P "$here/../cmake/linux/targets.cmake")

# binfmt ARCH: the line that registers QEMU for ARCH's executables (static or PIE) with a kernel's
# binfmt_misc, from the magic of their ELF header: class, byte order, version, the padding (its OS
# ABI byte masked out), type (EXEC or DYN) and machine, each in the CPU's byte order.
binfmt() {
  local class order machine data type type_mask bytes
  read -r class order machine <<<"${elf_of[$1]}"
  bytes=$(printf '\\x%02x\\x%02x' $((machine & 255)) $((machine >> 8)))
  if [ "$order" = le ]; then
    data='\x01' type='\x02\x00' type_mask='\xfe\xff'
  else
    data='\x02' type='\x00\x02' type_mask='\xff\xfe' bytes=${bytes:4:4}${bytes:0:4}
  fi
  printf ':hello-%s:M::\\x7fELF%s%s\\x01%s%s%s:%s%s\\xff\\xff:%s:F' "$1" \
    "$([ "$class" = 64 ] && echo '\x02' || echo '\x01')" "$data" '\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    "$type" "$bytes" '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff' "$type_mask" \
    "$(command -v "qemu-${qemu_of[$1]}-static")"
}

# isolated ARCH COMMAND...: COMMAND in such a namespace, ready to run ARCH's programs.
isolated() {
  local arch=$1 gate held pid status=0
  shift
  # The namespace's process waits at the gate until its ids are mapped. The gate is held open here
  # too, so that opening it never waits for a process that has gone. Each shell has its own, as
  # several may run at once.
  gate=$scratch/gate.$BASHPID
  mkfifo "$gate"
  exec {held}<>"$gate"
  unshare --user --mount --pid --cgroup --fork --kill-child sh -c '
    read go <"$1"
    mount -t proc proc /proc || exit 125
    if [ -n "$2" ]; then
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && printf "%s" "$2" >/proc/sys/fs/binfmt_misc/register ||
        { echo "this kernel refuses a binfmt_misc of its own in a user namespace (Linux 6.7 or later has it)" >&2; exit 125; }
    fi
    shift 2
    exec "$@"' sh "$gate" "$([ "$arch" = "$host" ] || binfmt "$arch")" "$@" &
  pid=$!
  until [ "$(readlink "/proc/$pid/ns/user")" != "$(readlink /proc/self/ns/user)" ] || [ ! -e "/proc/$pid" ]; do
    sleep 0.01
  done
  echo '0 0 65536' >"/proc/$pid/uid_map" && echo '0 0 65536' >"/proc/$pid/gid_map" && echo go >&"$held"
  wait "$pid" || status=$?
  exec {held}<&-
  rm -f "$gate"
  return "$status"
}

