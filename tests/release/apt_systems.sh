#!/usr/bin/env bash
# Installs the program from its APT repository in real Debian systems, with the commands that
# doc/installing.md gives users. Each system runs in a network namespace of its own, where a web
# server on its loopback serves the repository: nothing goes to this machine's network. In each:
# - the documented commands add the source and its keyring, and apt installs hello-vorn from the
#   older release's repository; hello writes the greeting and `man hello` shows its page;
# - the newer release is then published at the same address, first with a fault:
#   - one arch's Packages index changed: apt update refuses it;
#   - InRelease signed by another key, one that the system trusts for another source: apt update
#     refuses the repository;
#   - the .deb changed by one byte: apt refuses it for its hash, and the older hello keeps
#     working;
#   and then as it is: the documented upgrade takes it, and the installed hello is its own;
# - apt never puts the archive's own hello in place of hello-vorn. A stand-in for Debian's
#   archive, holding Debian's real hello package, is the system's only other source;
# - the documented removal leaves apt's sources, keys and lists as they were before.
# The systems are those of debian_systems.sh, from the same cache.
#
# usage: apt_systems.sh CACHE OLDER NEWER ARCH...
#   OLDER, NEWER  folders with a release's apt/ and keyring, as packaging/apt-repository.sh
#                 writes them, signed by the same key; NEWER holds the later version
#   ARCH          the Debian architectures to try: this machine's in Debian 11, 12 and 13, any
#                 other in Debian 12
# Needs what debian_systems.sh needs, and python3, gpg, apt-ftparchive and ip (Debian: iproute2).

. "$(dirname "$0")/../lib.sh"

[ $# -ge 4 ] || { echo "usage: $0 CACHE OLDER NEWER ARCH..." >&2; exit 2; }
mkdir -p "$1" || exit 1
cache=$(cd "$1" && pwd)
older=$(cd "$2" && pwd) && newer=$(cd "$3" && pwd) || exit 1
shift 3
here=$(cd "$(dirname "$0")" && pwd)
summary=$(cmake -D fields=SUMMARY -P "$here/../../cmake/facts.cmake") || exit 1
. "$here/debian.sh"
repository=$here/../../packaging/apt-repository.sh
# The address where each system finds the repository, in the documents' URL.
url=http://127.0.0.1/hello

# documented N: the Nth command block of installing.md's section on the APT repository, with the
# repository at $url.
documented() {
  awk -v want="$1" '/^#+ / { section = ($0 == "### From the APT repository") }
    section && /^```/ { if (open) open = 0; else { open = 1; n++ }; next }
    section && open && n == want' "$here/../../doc/installing.md" | sed "s|URL|$url|g"
}
documented 1 >"$scratch/install.sh"
documented 2 >"$scratch/upgrade.sh"
documented 3 >"$scratch/remove.sh"
matches "installing.md's first block on the APT repository installs hello-vorn" "$(cat "$scratch/install.sh")" \
  '^apt install hello-vorn$'
matches "installing.md's second block upgrades" "$(cat "$scratch/upgrade.sh")" '^apt upgrade$'
matches "installing.md's third block removes hello-vorn" "$(cat "$scratch/remove.sh")" '^apt remove hello-vorn$'

keyrings=("$older"/*.gpg)
[ ${#keyrings[@]} = 1 ] && [ -f "${keyrings[0]}" ] ||
  { echo "$0: $older must hold one keyring, a .gpg file" >&2; exit 1; }

# Another key, which signs the stand-in for Debian's archive and the forged InRelease.
openpgp_key "$scratch/another.asc"

# package_for ARCH [REPOSITORY]: the .deb of ARCH in REPOSITORY, NEWER's by default.
package_for() {
  local deb
  for deb in "${2:-$newer/apt}"/pool/*/*/*/*_"$1".deb; do echo "$deb"; done
}

# stages ARCH: what the systems of ARCH see at $url besides OLDER's and NEWER's repositories, one
# folder each: changed-packages, another-key and changed-deb.
stages() {
  local arch=$1 stages=$scratch/stages-$1 deb size index sum
  local genuine=$newer/apt/dists/stable/main/binary-$1 forged=$scratch/stages-$1/forged/apt/dists/stable/main/binary-$1
  local faulty=$scratch/stages-$1/changed-packages/dists/stable/main/binary-$1
  deb=$(package_for "$arch")
  mkdir -p "$stages"
  # One byte in the middle of the package, inverted.
  size=$(stat -c %s "$deb")
  changed "$deb" $((size / 2))
  # What someone who swapped the package would publish, under its own name: a whole repository of
  # it, signed by their own key.
  mkdir "$stages/package" && cp "$changed" "$stages/package/${deb##*/}" &&
    HELLO_OPENPGP_KEY=$scratch/another.asc "$repository" "$stages/forged" "$stages/package/${deb##*/}" >/dev/null &&
    cp -r "$stages/forged/apt" "$stages/another-key" &&
    cp -r "$newer/apt" "$stages/changed-deb" &&
    cp "$changed" "$(package_for "$arch" "$stages/changed-deb")" &&
    cp -r "$stages/changed-deb" "$stages/changed-packages" || return 1
  # The genuine InRelease, with the forged index of the changed package, also in place of the
  # genuine index's copies under by-hash/, which apt fetches.
  for index in "$genuine"/Packages*; do
    [ -f "$index" ] || continue
    cp "$forged/${index##*/}" "$faulty/" || return 1
    for sum in sha256 sha512; do
      cp "$forged/${index##*/}" "$faulty/by-hash/${sum^^}/$("${sum}sum" <"$index" | cut -d' ' -f1)" || return 1
    done
  done
}

# driver: runs in the system's namespaces, with the system SYSTEM unpacked into ROOT, the web
# server's folder WEB and the folder RESULTS, where each step leaves its output, errors and
# status. What a step runs, it runs in the system as root.
cat >"$scratch/driver.sh" <<'EOF_DRIVER'
system=$1 root=$2 web=$3 results=$4
step() {
  local name=$1
  shift
  timeout 300 chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C HOME=/root \
    DEBIAN_FRONTEND=noninteractive "$@" >"$results/$name.out" 2>"$results/$name.err"
  echo $? >"$results/$name.status"
}
# publish STAGE: the folder of $web that the system sees at the repository's address.
publish() { ln -sfn "$1" "$web/hello"; }
# state: apt's sources, keys and lists, and what it makes of them.
state='cd / && find etc/apt var/lib/apt/lists -type f ! -name lock | LC_ALL=C sort | xargs sha256sum && apt-cache policy'

set -e
tar -xpf "$system" -C "$root" --exclude=./dev/*
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
# The web server says that it is ready once it listens.
mkfifo "$results/ready"
# apt asks for InRelease with If-Modified-Since, and Python's server answers 304 when the file is
# not newer than that. The stages are copies made at other times than the releases, so a file's
# date says nothing about its content: the upgrade would keep an earlier stage's InRelease. The
# server ignores the header and always sends the file.
python3 -c '
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        del self.headers["If-Modified-Since"]
        return super().send_head()
handler = functools.partial(Handler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 80), handler)
print("ready", flush=True)
sys.stdout.close()
server.serve_forever()' "$web" >"$results/ready" 2>"$results/server.log" &
read -r ready <"$results/ready" || true
[ "$ready" = ready ] || { echo "the web server did not start: $(cat "$results/server.log")" >&2; exit 1; }
set +e

# The system's own source is out of reach: the stand-in takes its place. The user says yes.
rm -f "$root/etc/apt/sources.list"
mv "$root/tmp/debian.sources" "$root/etc/apt/sources.list.d/"
mkdir -p "$root/etc/apt/keyrings"
mv "$root/tmp/debian.gpg" "$root/etc/apt/keyrings/"
echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90yes"
step first-update apt-get update
step before sh -c "$state"

publish older
step install sh -c 'cd /tmp/downloads && sh -e /tmp/install.sh'
step run hello
step man env MANPAGER=cat MANWIDTH=80 man hello
step version dpkg-query -W -f='${Version}' hello-vorn
step plan apt-get -s full-upgrade
for fault in changed-packages another-key; do
  publish "$fault"
  step "$fault-update" apt-get update
  step "$fault-plan" apt-get -s full-upgrade
done
publish changed-deb
step changed-deb-update apt-get update
step changed-deb-upgrade apt-get upgrade
step changed-deb-version dpkg-query -W -f='${Version}' hello-vorn
step changed-deb-run hello
publish newer
step upgrade sh -e /tmp/upgrade.sh
step upgraded-version dpkg-query -W -f='${Version}' hello-vorn
step upgraded-program sh -c 'dpkg-deb --fsys-tarfile /tmp/newer.deb | tar -xO ./usr/bin/hello | cmp - /usr/bin/hello'
step upgraded-run hello
step upgraded-status dpkg-query -W -f='${Package} ${Status}\n' hello-vorn hello
step remove sh -e /tmp/remove.sh
step removed-status dpkg-query -W -f='${Package} ${Status}\n' hello-vorn
step after sh -c "$state"
EOF_DRIVER

# run_system SUITE ARCH: unpacks a fresh copy of the system, if it was made, and runs the driver
# in it. Leaves the results in $scratch/SUITE-ARCH/results, and how it went in .log and .status.
run_system() {
  local suite=$1 arch=$2 system=$cache/$1-$2.tar dir=$scratch/$1-$2 status=0
  [ -f "$system" ] || return 0
  mkdir -p "$dir/root/tmp/downloads" "$dir/web" "$dir/results" "$dir/debian"
  for stage in changed-packages another-key changed-deb; do ln -s "$scratch/stages-$arch/$stage" "$dir/web/"; done
  ln -s "$older/apt" "$dir/web/older"
  ln -s "$newer/apt" "$dir/web/newer"
  # The stand-in for Debian's archive: its hello package, from the system.
  tar -xf "$system" -C "$dir/debian" --wildcards './root/hello_*.deb' &&
    HELLO_OPENPGP_KEY=$scratch/another.asc "$repository" "$dir/debian" "$dir"/debian/root/hello_*.deb >/dev/null ||
    { echo 1 >"$dir.status"; echo "no stand-in for Debian's archive" >"$dir.log"; return; }
  ln -s "$dir/debian/apt" "$dir/web/debian"
  cp "$dir"/debian/*.gpg "$dir/root/tmp/debian.gpg"
  printf '%s\n' 'Types: deb' 'URIs: http://127.0.0.1/debian' 'Suites: stable' 'Components: main' \
    'Signed-By: /etc/apt/keyrings/debian.gpg' >"$dir/root/tmp/debian.sources"
  cp "${keyrings[0]}" "$dir/root/tmp/downloads/"
  cp "$scratch/install.sh" "$scratch/upgrade.sh" "$scratch/remove.sh" "$dir/root/tmp/"
  cp "$(package_for "$arch")" "$dir/root/tmp/newer.deb"
  isolated --offline "$arch" bash "$scratch/driver.sh" "$system" "$dir/root" "$dir/web" "$dir/results" \
    >"$dir.log" 2>&1 || status=$?
  echo "$status" >"$dir.status"
}

# step NAME: the step's status, with its output in $out and its errors in $err. stepped NAME: its
# status, saying what it wrote.
step() {
  cp "$results/$1.out" "$out" && cp "$results/$1.err" "$err" || return 99
  return "$(cat "$results/$1.status")"
}
stepped() {
  cat "$results/$1.out" "$results/$1.err" 2>/dev/null
  return "$(cat "$results/$1.status" 2>/dev/null || echo 99)"
}
wrote() { cat "$results/$1.out" "$results/$1.err" 2>/dev/null; }
# plans_no_upgrade NAME: step NAME's plan ran and changes nothing. The plan is apt-get -s
# full-upgrade, which may also install and remove packages, as a swap of hello-vorn for hello would.
plans_no_upgrade() {
  stepped "$1" && grep -q '^0 upgraded, 0 newly installed' "$results/$1.out" &&
    ! grep -E '^Inst ' "$results/$1.out"
}
# installed NAME STEP, not_installed NAME STEP: what dpkg-query said in STEP of package NAME.
installed() { grep -E "^$1 install ok installed\$" "$results/$2.out"; }
not_installed() { wrote "$2" | grep -E "^$1 .*not-installed\$|no packages found matching $1\$"; }

# check SUITE ARCH: the cases for that system, from what run_system left.
check() {
  local suite=$1 arch=$2 dir=$scratch/$1-$2 on="Debian ${release_of[$1]} ($1) on $2"
  results=$dir/results
  system_ready "$suite" "$arch" || return
  # A system made only now, by the retry above, has not been run yet.
  [ -f "$dir.status" ] || run_system "$suite" "$arch"
  [ "$(cat "$dir.status")" = 0 ] ||
    { report "$on: the system starts, with its web server" "$(tail -n 5 "$dir.log" | tr '\n' ' ')"; return; }
  succeeds "$on: apt reads the stand-in for Debian's archive" stepped first-update

  succeeds "$on: the documented commands add the source, and apt installs hello-vorn" stepped install
  equals "$on:   version $older_version" "$(stepped version)" "$older_version"
  expect "$on:   hello writes the greeting" "$greeting" step run
  matches "$on:   man hello shows its page" "$(cat "$results/man.out")" "^ +hello - $summary\$"
  succeeds "$on:   apt plans no upgrade, and not the archive's hello in its place" plans_no_upgrade plan

  fails "$on: a changed Packages index: apt update fails" stepped changed-packages-update
  matches "$on:   for the index's hash" "$(wrote changed-packages-update)" "$url.*(Hash Sum mismatch|unexpected size)"
  succeeds "$on:   and apt plans no upgrade" plans_no_upgrade changed-packages-plan
  # apt keeps the index that it has of a repository whose new signature fails, and says so.
  matches "$on: an InRelease signed by another key: apt update keeps the index it had, for the signature" \
    "$(wrote another-key-update)" "$url stable InRelease.*(NO_PUBKEY|Missing key)" \
    'The repository is not updated and the previous index files will be used'
  succeeds "$on:   and apt plans no upgrade" plans_no_upgrade another-key-plan

  succeeds "$on: a package changed by one byte, with the genuine index: apt update takes the index" \
    stepped changed-deb-update
  fails "$on:   apt upgrade fails" stepped changed-deb-upgrade
  matches "$on:   for the package's hash" "$(wrote changed-deb-upgrade)" 'Hash Sum mismatch'
  equals "$on:   and $older_version stays installed" "$(stepped changed-deb-version)" "$older_version"
  expect "$on:   and hello still writes the greeting" "$greeting" step changed-deb-run

  succeeds "$on: the documented upgrade takes the newer release" stepped upgrade
  equals "$on:   version $newer_version" "$(stepped upgraded-version)" "$newer_version"
  succeeds "$on:   the installed hello is the newer package's" stepped upgraded-program
  expect "$on:   and it writes the greeting" "$greeting" step upgraded-run
  succeeds "$on:   hello-vorn is still installed" installed hello-vorn upgraded-status
  succeeds "$on:   the archive's hello is not" not_installed hello upgraded-status

  succeeds "$on: the documented removal runs" stepped remove
  succeeds "$on:   hello-vorn is gone" not_installed hello-vorn removed-status
  matches "$on:   apt's state before the source was added names the stand-in" "$(cat "$results/before.out")" \
    'http://127.0.0.1/debian stable'
  equals "$on:   apt's sources, keys and lists are as they were before" "$(cat "$results/after.out")" \
    "$(cat "$results/before.out")"
}

older_version=$(dpkg-deb -f "$(package_for "$1" "$older/apt")" Version) &&
  newer_version=$(dpkg-deb -f "$(package_for "$1")" Version) || exit 1
make_all "$@"
for arch; do
  [ -f "$(package_for "$arch")" ] && [ -f "$(package_for "$arch" "$older/apt")" ] ||
    { echo "$0: OLDER and NEWER must both hold a package for $arch" >&2; exit 1; }
  stages "$arch" || { echo "$0: the faulty repositories for $arch could not be made" >&2; exit 1; }
done
for arch; do
  for suite in $(suites_for "$arch"); do
    run_system "$suite" "$arch" &
  done
done
wait
for arch; do
  for suite in $(suites_for "$arch"); do
    check "$suite" "$arch"
  done
done

finish
