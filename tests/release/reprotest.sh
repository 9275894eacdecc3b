#!/usr/bin/env bash
# Rebuilds the source release the way someone who checks a release does, and checks that it gives
# the same bytes on any filesystem and from any user:
# - Debian's reprotest builds the static and windows-ucrt packages twice from the unpacked
#   tarball, the second time with every variation it has (+all): build path, environment, home,
#   kernel personality and ASLR, CPU count, time (faketime), user and group, file order
#   (disorderfs), host and domain name, locale, PATH, time zone and umask. The packages must be
#   the same, byte for byte; diffoscope shows any difference.
# - Each variation took effect: the build script records what it ran with, and the second
#   build's record differs from the first's in each of them. A variation that cannot run here
#   fails its case, and so does the run.
# - The same tree built once more on tmpfs, in a mount namespace of its own, packs what the
#   first build packed on disk. Folder sizes and the order of folder entries differ there.
#
# Needs root, reprotest, disorderfs (with FUSE), faketime, sudo, unshare, diffoscope and the
# locale that reprotest varies to (locales-all). For the
# user and group variation it makes the system user hello-reprotest if it is missing, and keeps
# it. It opens /dev/fuse to that user, for disorderfs, which reprotest runs as that user, with the
# mode 0666 that Debian's udev rules give it where the machine has no udev. While it runs, and
# only then:
# - root's sudo keeps PATH (a drop-in in /etc/sudoers.d), so that reprotest's PATH variation
#   reaches the build and its sudo finds the wrapper below, and the build user may run commands
#   as itself through sudo, as reprotest's wrappers in the second build do;
# - reprotest's sudo is a wrapper that drops the "-h localhost" that reprotest gives it: since
#   the fix of CVE-2025-32462, sudo refuses -h with a command unless it names this machine's own
#   host name, and the option asks for nothing here.
# The runtimes come from the cache (~/.cache/hello), which the build user cannot read: the UCRT
# runtime is copied to a folder of the run's own, which HELLO_UCRT_CACHE names, so that no build
# makes it again under another HOME.
#
# usage: reprotest.sh SOURCE_TARBALL

. "$(dirname "$0")/../lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 SOURCE_TARBALL" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "$0: needs root, for the user and group and the host name variations" >&2; exit 1; }
for tool in reprotest disorderfs fusermount faketime sudo visudo unshare diffoscope setarch; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool, which is not installed" >&2; exit 1; }
done
user=hello-reprotest
# A drop-in of this run's own, as another run may be using its own.
sudoers=/etc/sudoers.d/hello-reprotest-$$
trap 'rm -f "$sudoers"; rm -rf "$scratch"' EXIT

# What the build user reaches: the run's folder, traversable but not listed by others.
chmod 0711 "$scratch"
shared=$scratch/shared
mkdir -m 0755 "$shared" "$shared/bin"
tar -xzf "$1" -C "$shared" --no-same-owner --touch || exit 1
# --touch: reprotest's time variation fakes a time far in the future only when the newest file
# of the tree is recent; for an older one it may as well leave the time as it is.
tree=$(cd "$shared"/hello-*/ && pwd) || exit 1

id "$user" >/dev/null 2>&1 ||
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" || exit 1
[ -c /dev/fuse ] || { echo "$0: there is no /dev/fuse, which disorderfs needs" >&2; exit 1; }
sudo -u "$user" test -r /dev/fuse -a -w /dev/fuse || chmod 0666 /dev/fuse || exit 1
# reprotest puts on PATH wrappers that run mkdir and disorderfs through "sudo -u $user" also
# when $user runs them, in the second build: the rule lets $user run commands as $user alone.
printf '%s\n' 'Defaults:root !secure_path' "$user ALL = ($user:$user) NOPASSWD:SETENV: ALL" >"$shared/sudoers"
visudo -qcf "$shared/sudoers" || exit 1
install -m 0440 "$shared/sudoers" "$sudoers"
cat >"$shared/bin/sudo" <<'EOF'
#!/bin/sh
if [ "$1" = -h ] && [ "$2" = localhost ]; then
  shift 2
fi
exec /usr/bin/sudo "$@"
EOF
chmod 0755 "$shared/bin/sudo"

# The UCRT runtime, from the cache as this tree's recipe makes it, copied where the build user
# may take its lock.
sysroot=$("$tree/cmake/runtimes/ucrt/setup.sh" "${XDG_CACHE_HOME:-$HOME/.cache}/hello/windows-ucrt" x86_64-w64-mingw32) ||
  exit 1
recipe=$(basename "$(dirname "$sysroot")")
ucrt=$shared/ucrt
mkdir -p "$ucrt/$recipe"
cp -a "$sysroot" "$ucrt/$recipe/"
touch "$ucrt/lock" "$ucrt/$recipe/used"
chown -R "$user:" "$ucrt"

# The build: both presets, packed, without their tests, which need no build of their own to show
# the packages the same. Each build first writes a line of what it runs with to $facts.
facts=$shared/facts
install -m 0666 /dev/null "$facts"
cat >"$shared/build.sh" <<EOF
set -eu
{
  echo "user=\$(id -un):\$(id -gn)"
  echo "tree=\$PWD"
  echo "filesystem=\$(stat -f -c %T .)"
  echo "home=\$HOME"
  echo "environment=\${REPROTEST_CAPTURE_ENVIRONMENT:-none}"
  echo "kernel=\$(uname -r)"
  echo "personality=\$(cat /proc/self/personality)"
  echo "cpus=\$(nproc)"
  echo "time=\$(date +%s)"
  echo "host=\$(hostname)"
  echo "domain=\$(domainname)"
  echo "locale=\${LC_ALL:-\${LANG:-none}}"
  echo "unknown_locale=\$(locale 2>&1 >/dev/null | wc -l)"
  echo "path=\$PATH"
  echo "zone=\${TZ:-none}"
  echo "umask=\$(umask)"
} | paste -sd '\t' >>"$facts"
for preset in static windows-ucrt; do
  cmake --preset "\$preset" -D BUILD_TESTING=OFF -D "HELLO_UCRT_CACHE=$ucrt" --no-warn-unused-cli
  cmake --build --preset "\$preset" --parallel "\$(nproc)"
  cpack --preset "\$preset"
done
mkdir out
cp build/static/hello[-_]* build/windows-ucrt/hello[-_]* out/
EOF

store=$scratch/store
log=$scratch/reprotest.log
status=0
PATH=$shared/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin reprotest --min-cpus=1 \
  --vary=+all --vary="user_group.available+=$user:$user" --vary=domain_host.use_sudo=1 \
  --store-dir "$store" --source-root "$tree" "sh $shared/build.sh" 'out/*' >"$log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  report 'reprotest finds the packages the same under every variation'
else
  report 'reprotest finds the packages the same under every variation' \
    "reprotest exited with status $status; the end of what it said:" "$(tail -n 150 "$log")"
fi

# fact BUILD NAME: the value of NAME that build BUILD (1, 2, ...) recorded.
fact() { sed -n "$1p" "$facts" | tr '\t' '\n' | sed -n "s/^$2=//p"; }
# varied VARIATION NAME: the second build's NAME is not the first's.
varied() {
  local first second
  first=$(fact 1 "$2") second=$(fact 2 "$2")
  if [ -z "$first" ] || [ -z "$second" ]; then
    report "the second build varies $1 ($2)" "not recorded: '$first', '$second'"
  elif [ "$first" = "$second" ]; then
    report "the second build varies $1 ($2)" "both builds ran with '$first'"
  else
    report "the second build varies $1 ($2): '$first', then '$second'"
  fi
}
while read -r variation name; do
  varied "$variation" "$name"
done <<'EOF'
build_path tree
home home
environment environment
kernel kernel
num_cpus cpus
domain_host host
domain_host domain
locales locale
exec_path path
timezone zone
umask umask
EOF
equals 'the second build runs as the build user (user_group)' "$(fact 2 user)" "$user:$user"
matches 'the second build runs on disorderfs (fileordering)' "$(fact 2 filesystem)" '^fuse'
equals "the second build's locale is installed (locales)" "$(fact 2 unknown_locale)" 0
matches "the second build's PATH has reprotest's entry at its end (exec_path)" "$(fact 2 path)" ':/i_capture_the_path$'
# setarch -R sets ADDR_NO_RANDOMIZE, 0x0040000, in the first build's personality only.
randomised() { [ -n "$1" ] && echo $(((16#$1 & 16#40000) == 0)); }
equals 'the first build runs without address randomisation, the second with it (aslr)' \
  "$(randomised "$(fact 1 personality)") $(randomised "$(fact 2 personality)")" '0 1'
# faketime moves the second build at least 180 days ahead.
ahead() { [ -n "$1" ] && [ -n "$2" ] && echo $((($2 - $1) / 86400 >= 170)); }
equals 'the second build runs months later (time)' "$(ahead "$(fact 1 time)" "$(fact 2 time)")" 1

# The tree again, on tmpfs, as root, with the environment of this script.
disk=$store/control/source-root/out
unshare --mount --propagation private sh -ec '
  mkdir -p "$1"
  mount -t tmpfs -o mode=0755 hello-tmpfs "$1"
  cp -a "$2" "$1/tree"
  cd "$1/tree"
  sh "$3"
  cp -a out "$4"' sh "$shared/tmpfs" "$tree" "$shared/build.sh" "$scratch/tmpfs-out" >"$scratch/tmpfs.log" 2>&1 ||
  { tail -n 50 "$scratch/tmpfs.log"; report 'the tree builds on tmpfs' "see above"; }
equals 'the third build runs on tmpfs' "$(fact 3 filesystem)" tmpfs
reads packages ls "$disk" &&
  equals 'the build on tmpfs makes the packages that the build on disk made' "$(ls "$scratch/tmpfs-out")" "$packages"
for package in $packages; do
  succeeds "  $package is the same" cmp "$disk/$package" "$scratch/tmpfs-out/$package"
done

finish
