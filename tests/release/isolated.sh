# Runs a command as root in private namespaces, for the tests that unpack a whole system or a
# container image and run what is in it. A user namespace maps 65536 of this machine's ids onto
# its own (the caller must be root); mount, PID and cgroup namespaces follow, with a /proc and,
# for another CPU, a private binfmt_misc that hands that CPU's programs to qemu-user-static (by the
# ELF facts of the table of targets). This machine is not changed.
# Sourced after lib.sh, with $here set to its own folder. CPUs go by their Debian names.

host=$(dpkg --print-architecture)
# The CPU of each Debian architecture: its QEMU and its ELF header.
declare -A qemu_of elf_of
while read -r where debian qemu class order machine; do
  qemu_of[$debian]=$qemu
  elf_of[$debian]="$class $order $machine"
done < <(cmake -D "fields=DEBIAN QEMU ELF_CLASS ELF_ORDER ELF_MACHINE" -P "$here/../../cmake/targets.cmake")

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

# isolated [--offline] ARCH COMMAND...: COMMAND in such a namespace, ready to run ARCH's programs.
# --offline gives it a network namespace of its own too, which has only its loopback.
isolated() {
  local network=() arch gate held pid status=0
  [ "$1" != --offline ] || { network=(--net); shift; }
  arch=$1
  shift
  # The namespace's process waits at the gate until its ids are mapped. The gate is held open here
  # too, so that opening it never waits for a process that has gone. Each shell has its own, as
  # several may run at once.
  gate=$scratch/gate.$BASHPID
  mkfifo "$gate"
  exec {held}<>"$gate"
  unshare --user --mount --pid --cgroup "${network[@]}" --fork --kill-child sh -c '
    read go <"$1"
    mount -t proc proc /proc || exit 125
    [ -z "$3" ] || ip link set lo up || exit 125
    if [ -n "$2" ]; then
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && printf "%s" "$2" >/proc/sys/fs/binfmt_misc/register ||
        { echo "this kernel refuses a binfmt_misc of its own in a user namespace (Linux 6.7 or later has it)" >&2; exit 125; }
    fi
    shift 3
    exec "$@"' sh "$gate" "$([ "$arch" = "$host" ] || binfmt "$arch")" "${network[*]}" "$@" &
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

