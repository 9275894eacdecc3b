#!/usr/bin/env bash
# Installs the Debian packages in real Debian systems, the way users do. Each system is made once
# with mmdebstrap from this machine's apt sources and kept in CACHE. Every run unpacks a fresh
# copy and enters it in private user, mount and PID namespaces, so this machine is not changed;
# another CPU's programs run under QEMU. In each system:
# - apt installs the package from its file, and the installed hello is the package's own;
# - `hello` writes the greeting and `man hello` shows its page;
# - apt plans no upgrade of it;
# - Debian's own `hello` (another program) and ours each replace the other;
# - purging ours leaves none of its files.
# Every package runs in Debian 12; this machine's CPU also in Debian 11 and 13 where the mirror
# has them.
#
# With --over OLDER, an earlier release's package for the same CPU is installed first, and each
# DEB is then the upgrade that a user makes: apt installs it over OLDER, dpkg lists the new
# version, and the changelog starts with the new entry, then OLDER's.
#
# usage: debian_systems.sh CACHE [--over OLDER] DEB...
#        debian_systems.sh --make CACHE ARCH...   only makes the systems for packages of ARCH
# Needs mmdebstrap, arch-test and, for another CPU, qemu-user-static (Debian packages of the same
# names), and cmake for the table of targets and the release's facts.

. "$(dirname "$0")/../lib.sh"

make_only=no
[ "${1-}" != --make ] || { make_only=yes; shift; }
usage="usage: $0 CACHE [--over OLDER] DEB... or $0 --make CACHE ARCH..."
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
cache=$1
shift
older=
if [ "$1" = --over ]; then
  [ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
  older=$2
  shift 2
  [ -f "$older" ] || { echo "$0: no package $older" >&2; exit 1; }
fi
mkdir -p "$cache" || exit 1
cache=$(cd "$cache" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
summary=$(cmake -D fields=SUMMARY -P "$here/../../cmake/facts.cmake") || exit 1
. "$here/debian.sh"

# inside: what runs in the unpacked system, as root, for the package named in $1, its file /tmp/$2,
# installed over the older package /tmp/$3 when there is one. Each step leaves its output, its
# errors and its status in /tmp/results.
cat >"$scratch/inside.sh" <<'EOF_INSIDE'
export DEBIAN_FRONTEND=noninteractive LC_ALL=C PATH=/usr/sbin:/usr/bin:/sbin:/bin
name=$1 deb=/tmp/$2 older=${3:+/tmp/$3} results=/tmp/results
mkdir -p $results
step() { local step=$1; shift; "$@" >$results/$step.out 2>$results/$step.err; echo $? >$results/$step.status; }
files() {
  find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /run -o -path /var/lib/dpkg -o -path /var/lib/apt \
    -o -path /var/cache -o -path /var/log \) -prune -o -print | LC_ALL=C sort
}
files >$results/before
[ -z "$older" ] || step older apt-get install -y "$older"
step install apt-get install -y "$deb"
step run hello
step version dpkg-query -W -f='${Version}' "$name"
step program sh -c 'dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/bin/hello | cmp - /usr/bin/hello' sh "$deb"
step changelog sh -c 'gzip -dc /usr/share/doc/$1/changelog.Debian.gz | sed -n "s/^$1 (\(.*\)) .*/\1/p"' sh "$name"
step man env MANPAGER=cat MANWIDTH=80 man hello
step upgrade apt-get -s upgrade
step archive apt-get install -y /root/hello_*.deb
step archive-run hello
step archive-status dpkg-query -W -f='${Package} ${Status}\n' "$name" hello
step again apt-get install -y "$deb"
step again-run hello
step again-status dpkg-query -W -f='${Package} ${Status}\n' "$name" hello
step purge apt-get purge -y "$name"
files >$results/after
EOF_INSIDE

# step NAME: the step's status, with its output in $out and its errors in $err. stepped NAME: its
# status, saying what it wrote.
step() {
  cp "$root/tmp/results/$1.out" "$out" && cp "$root/tmp/results/$1.err" "$err" || return 99
  return "$(cat "$root/tmp/results/$1.status")"
}
stepped() {
  cat "$root/tmp/results/$1.out" "$root/tmp/results/$1.err" 2>/dev/null
  return "$(cat "$root/tmp/results/$1.status" 2>/dev/null || echo 99)"
}
installed_as() { grep -E "^$1 install ok installed\$" "$root/tmp/results/$2.out"; }

# run_inside SUITE DEB: unpacks a fresh copy of the system, if it was made, and runs inside.sh in
# it. Leaves the results in $scratch/SUITE-ARCH, and how it went in $scratch/SUITE-ARCH.log and
# .status, for check.
run_inside() {
  local suite=$1 deb=$2 arch name system root status=0
  arch=$(dpkg-deb -f "$deb" Architecture)
  name=$(dpkg-deb -f "$deb" Package)
  system=$cache/$suite-$arch.tar
  root=$scratch/$suite-$arch
  [ -f "$system" ] || return 0
  mkdir -p "$root"
  isolated "$arch" sh -c '
    set -e
    tar -xpf "$1" -C "$2" --exclude=./dev/*
    mount --rbind /dev "$2/dev"
    mount -t proc proc "$2/proc"
    cp "$3" "$4" ${6:+"$6"} "$2/tmp/"
    chroot "$2" sh /tmp/inside.sh "$5" "${3##*/}" "${6##*/}"' \
    sh "$system" "$root" "$deb" "$scratch/inside.sh" "$name" "$older" >"$root.log" 2>&1 || status=$?
  echo "$status" >"$root.status"
}

# check SUITE DEB: the cases for that system, from what run_inside left.
check() {
  local suite=$1 deb=$2 arch name version
  arch=$(dpkg-deb -f "$deb" Architecture)
  name=$(dpkg-deb -f "$deb" Package)
  version=$(dpkg-deb -f "$deb" Version)
  local on="Debian ${release_of[$suite]} ($suite) on $arch"
  root=$scratch/$suite-$arch
  system_ready "$suite" "$arch" || return
  # A system made only now, by the retry above, has not been run yet.
  [ -f "$root.status" ] || run_inside "$suite" "$deb"
  [ "$(cat "$root.status")" = 0 ] ||
    { report "$on: the system starts" "$(tail -n 5 "$root.log" | tr '\n' ' ')"; return; }

  if [ -n "$older" ]; then
    succeeds "$on: apt installs the older $name $older_version from its file" stepped older
    succeeds "$on: apt installs $name $version from its file over it" stepped install
    equals "$on:   dpkg then lists version $version" "$(stepped version)" "$version"
    equals "$on:   its changelog starts with the entry of $version, then that of $older_version" \
      "$(stepped changelog | head -n 2)" "$version"$'\n'"$older_version"
  else
    succeeds "$on: apt installs $name from its file" stepped install
    equals "$on:   its changelog starts with the entry of $version" "$(stepped changelog | head -n 1)" "$version"
  fi
  succeeds "$on: the installed hello is the package's own" stepped program
  expect "$on: hello writes the greeting" "$greeting" step run
  matches "$on: man hello shows its page" "$(cat "$root/tmp/results/man.out")" \
    "^ +hello - $summary\$"
  equals "$on: apt plans no upgrade of $name, nor of the archive's hello in its place" \
    "$(grep -E "^(Inst|Remv) (hello|$name) " "$root/tmp/results/upgrade.out")" ''
  succeeds "$on: apt installs the archive's own hello" stepped archive
  succeeds "$on:   in place of $name" installed_as hello archive-status
  fails "$on:   which is gone" installed_as "$name" archive-status
  succeeds "$on: apt installs $name again" stepped again
  succeeds "$on:   in place of the archive's hello" installed_as "$name" again-status
  fails "$on:   which is gone" installed_as hello again-status
  expect "$on:   and hello writes the greeting" "$greeting" step again-run
  succeeds "$on: apt purges $name" stepped purge
  equals "$on:   leaving no file of it" "$(diff "$root/tmp/results/before" "$root/tmp/results/after" | grep '^[<>]')" ''
  rm -rf "$root"
}

[ -z "$older" ] || older_version=$(dpkg-deb -f "$older" Version) || exit 1
if [ "$make_only" = yes ]; then
  make_all "$@"
  exit
fi
archs=()
for deb in "$@"; do
  [ -f "$deb" ] || { echo "$0: no package $deb" >&2; exit 1; }
  archs+=("$(dpkg-deb -f "$deb" Architecture)")
done
make_all "${archs[@]}"

# Then run every system at once too, and check them one by one.
for deb in "$@"; do
  for suite in $(suites_for "$(dpkg-deb -f "$deb" Architecture)"); do
    run_inside "$suite" "$deb" &
  done
done
wait

for deb in "$@"; do
  for suite in $(suites_for "$(dpkg-deb -f "$deb" Architecture)"); do
    check "$suite" "$deb"
  done
done

finish
