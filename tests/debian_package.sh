#!/usr/bin/env bash
# The Debian package as a user installs it: lintian finds nothing in it but what its own overrides
# explain, dpkg installs it, the installed hello writes the greeting and its manual page renders,
# and removing it leaves nothing behind. dpkg works on a root of its own here, never the machine's.
#
# usage: debian_package.sh CPACK BUILD_DIR CONFIG PACKAGE MAN [RUNNER...]
# PACKAGE is the .deb's file name; RUNNER (QEMU, for another CPU) starts the installed program.

. "$(dirname "$0")/lib.sh"

[ $# -ge 5 ] || { echo "usage: $0 CPACK BUILD_DIR CONFIG PACKAGE MAN [RUNNER...]" >&2; exit 2; }
cpack=$1 build=$2 config=$3 package=$4 man=$5
shift 5
runner=("$@")
deb=$scratch/$package

packs "$scratch" -G DEB

if command -v lintian >/dev/null; then
  lintian -EvIL +pedantic "$deb" 2>&1 | grep -v '^running with root privileges' >"$out"
  only 'lintian reports nothing but what the package overrides' "$(cat "$out")" '^$'
else
  skip 'lintian reports nothing but what the package overrides' 'no lintian'
fi

root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
: >"$admin/status"
# A package for another CPU installs here too: it runs under the same runner as the build.
dpkg_here() {
  dpkg --force-not-root --force-script-chrootless --force-architecture --root="$root" --admindir="$admin" "$@"
}
files_in_root() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | LC_ALL=C sort); }
before=$(files_in_root)

succeeds 'dpkg installs it' dpkg_here --install "$deb"
installed() { "${runner[@]}" "$root/usr/bin/hello" >"$out" 2>"$err"; }
expect 'the installed hello writes the greeting' "$greeting" installed
page=$(LC_ALL=C MANWIDTH=80 MANPAGER=cat "$man" --local-file "$root/usr/share/man/man1/hello.1.gz" 2>&1)
matches 'its manual page renders from the compressed page' "$page" '^ +hello - write two greetings to standard output$'
equals 'dpkg lists the package as installed' \
  "$(dpkg-query --admindir="$admin" -W -f='${Package} ${Version} ${Status}' hello 2>&1)" 'hello 1.0.0-1 install ok installed'

succeeds 'dpkg removes it' dpkg_here --purge hello
equals 'removing it leaves no file behind' "$(files_in_root)" "$before"

finish
