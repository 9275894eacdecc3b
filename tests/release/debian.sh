# What the tests in real Debian systems share: the systems themselves, made once with
# mmdebstrap from this machine's apt sources and kept in $cache, and the Debian releases that each
# CPU is tried in. Sourced after lib.sh, with $here set to its own folder and $cache to the
# cache's; isolated.sh comes with it.

declare -A release_of=([bullseye]=11 [bookworm]=12 [trixie]=13)

# The mirror of this machine's Debian: the first source that serves bookworm itself.
mirror=$(
  {
    sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list 2>/dev/null
    for list in /etc/apt/sources.list.d/*.sources; do
      awk '/^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") print uri }
        /^$/ { uri = "" }' "$list" 2>/dev/null
    done
  } | head -n 1
)
[ -n "$mirror" ] || { echo "$0: this machine's apt sources name no mirror that serves bookworm" >&2; exit 1; }

. "$here/isolated.sh"

# make_system SUITE ARCH: makes CACHE/SUITE-ARCH.tar, a minimal Debian system with man-db and the
# archive's own hello package in /root, if it is missing or its recipe has changed.
make_system() {
  local suite=$1 arch=$2 system=$cache/$1-$2.tar recipe
  local make=(mmdebstrap --mode=root "--arch=$arch" --variant=minbase --include=man-db --skip=cleanup/apt/lists
    '--customize-hook=chroot "$1" sh -c "cd /root && apt-get download hello"'
    "$suite" "$system.new.tar" "deb $mirror $suite main")
  recipe=$(printf '%s\n' "${make[@]}" | sha256sum | cut -d' ' -f1)
  # The lock keeps two runs that share the cache from making the same system at once.
  (
    flock 9
    [ "$(cat "$system.recipe" 2>/dev/null)" != "$recipe" ] || [ ! -f "$system" ] || exit 0
    echo "making Debian ${release_of[$suite]} ($suite) for $arch in $system"
    rm -rf "$system.new.tar"
    isolated "$arch" "${make[@]}" >"$system.log" 2>&1 || exit 1
    rm -f "$system.packages"
    mv "$system.new.tar" "$system" && echo "$recipe" >"$system.recipe"
  ) 9>"$system.lock"
}
# describe_system SYSTEM: prints the Debian point release that SYSTEM was made from, and writes
# the versions of its packages to SYSTEM.packages. A mirror serves only the current packages of a
# release, so this is the record of what the cached system holds.
describe_system() {
  if [ ! "$1.packages" -nt "$1" ]; then
    tar -xOf "$1" ./var/lib/dpkg/status | awk '/^Package:/ { name = $2 } /^Version:/ { print name, $2 }' |
      LC_ALL=C sort >"$1.packages.new" && mv "$1.packages.new" "$1.packages"
  fi
  echo "Debian $(tar -xOf "$1" ./etc/debian_version) in $1, $(wc -l <"$1.packages") packages (listed in $1.packages)"
}

# system_ready SUITE ARCH: whether that system is there; one that failed to be made is tried
# again. A release that the mirror no longer has is skipped, except Debian 12, which every
# package is tried in; any other failure is reported.
system_ready() {
  local suite=$1 arch=$2 system=$cache/$1-$2.tar on="Debian ${release_of[$1]} ($1) on $2"
  if ! make_system "$suite" "$arch"; then
    if [ "$suite" != bookworm ] && grep -qE "(404|Release file|does not have a Release|not found)" "$system.log"; then
      skip "$on: the package installs and works" "the mirror has no $suite: $(grep -m1 -E 'E:' "$system.log")"
    else
      report "$on: a system is made with mmdebstrap" "$(tail -n 5 "$system.log" | tr '\n' ' ')"
    fi
    return 1
  fi
  describe_system "$system"
}

# suites_for ARCH: the Debian releases that a package for ARCH is tried in.
suites_for() {
  if [ "$1" = "$host" ]; then echo bullseye bookworm trixie; else echo bookworm; fi
}

# Make every missing system first, all at once: mmdebstrap spends most of its time waiting for
# downloads and the disk. A system that fails here is tried again, and reported, by its check.
# make_all ARCH...: makes the systems for packages of each ARCH; fails if any could not be made.
make_all() {
  local arch suite pid status=0 pids=()
  for arch; do
    for suite in $(suites_for "$arch"); do
      make_system "$suite" "$arch" &
      pids+=($!)
    done
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return "$status"
}
