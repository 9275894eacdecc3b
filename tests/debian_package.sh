#!/usr/bin/env bash
# Checks the Debian package the way a user installs it, with dpkg working on a private root,
# never the machine's:
# - lintian finds nothing beyond what the package's own overrides explain;
# - dpkg installs it, the installed hello writes the greeting, and its manual page renders;
# - both changelogs come from the release notes (NEWS.md);
# - installed over Debian's own package named hello (another program that ships the same two
#   files), it replaces that one;
# - removing it leaves nothing behind.
#
# usage: debian_package.sh CPACK BUILD_DIR CONFIG PACKAGE MAN SUMMARY [RUNNER...]
# PACKAGE is the .deb's file name; SUMMARY is the release's, which the page's NAME line gives;
# RUNNER (QEMU, for another CPU) starts the installed program.

. "$(dirname "$0")/lib.sh"

[ $# -ge 6 ] || { echo "usage: $0 CPACK BUILD_DIR CONFIG PACKAGE MAN SUMMARY [RUNNER...]" >&2; exit 2; }
cpack=$1 build=$2 config=$3 package=$4 man=$5 summary=$6
shift 6
runner=("$@")
deb=$scratch/$package
name=${package%%_*}
version=${package#*_}
version=${version%_*}

packs "$scratch" -G DEB

if command -v lintian >/dev/null; then
  # Its status too: a lintian that could not read the package would report nothing either.
  lints() { lintian -EvIL +pedantic "$deb" 2>&1 | grep -v '^running with root privileges' >"$out"; return "${PIPESTATUS[0]}"; }
  succeeds 'lintian reads the package' lints
  nothing 'lintian reports nothing but what the package overrides' "$(cat "$out")"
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

# A stand-in for the archive's hello: its name, its version, the same two files, with the modes
# that a package has whatever the umask of the test's caller (dpkg-deb refuses a control folder
# that only its owner can read).
archive=$scratch/archive
(
  umask 022
  mkdir -p "$archive/DEBIAN" "$archive/usr/bin" "$archive/usr/share/man/man1"
  printf '#!/bin/sh\necho "Hello, world!"\n' >"$archive/usr/bin/hello"
  chmod 0755 "$archive/usr/bin/hello"
  echo '.TH HELLO 1' | gzip -9n >"$archive/usr/share/man/man1/hello.1.gz"
  printf '%s\n' 'Package: hello' 'Version: 2.10-3' 'Architecture: all' 'Maintainer: nobody <nobody@example.org>' \
    'Description: the archive'"'"'s hello, a stand-in' >"$archive/DEBIAN/control"
) || exit 1
dpkg-deb --root-owner-group -b "$archive" "$scratch/hello_2.10-3_all.deb" >/dev/null || exit 1
status_of() { dpkg-query --admindir="$admin" -W -f='${Package} ${Version} ${Status}' "$1" 2>&1; }

succeeds "dpkg installs the archive's hello" dpkg_here --install "$scratch/hello_2.10-3_all.deb"
succeeds 'dpkg installs ours over it' dpkg_here --install "$deb"
matches "  and removes the archive's hello, which ours replaces" "$(status_of hello)" 'not-installed|deinstall|^$|no packages found'
equals "$name is not named hello, which the archive's packages are" "$(dpkg-deb -f "$deb" Package Conflicts Replaces)" \
  "Package: $name
Conflicts: hello
Replaces: hello"
installed() { "${runner[@]}" "$root/usr/bin/hello" >"$out" 2>"$err"; }
expect 'the installed hello writes the greeting' "$greeting" installed
page=$(LC_ALL=C MANWIDTH=80 MANPAGER=cat "$man" --local-file "$root/usr/share/man/man1/hello.1.gz" 2>&1)
matches 'its manual page renders from the compressed page' "$page" "^ +hello - $summary\$"
equals 'dpkg lists the package as installed' "$(status_of "$name")" "$name $version install ok installed"

# Both changelogs come from the release notes: Debian's has an entry for each release, newest
# first, and the notes themselves are the upstream changelog.
news=$(dirname "$0")/../NEWS.md
docs=$root/usr/share/doc/$name
entries_of() { gzip -dc "$1" | sed -n 's/^[^ ]* (\(.*\)) .*/\1/p'; }
if reads releases sed -n 's/^## \([^ ]*\) (.*/\1-1/p' "$news" && reads entries entries_of "$docs/changelog.Debian.gz"; then
  equals 'its Debian changelog has an entry for each release of the notes, newest first' "$entries" "$releases"
  equals '  the first for this package' "${entries%%$'\n'*}" "$version"
fi
succeeds 'its upstream changelog is the release notes' cmp <(gzip -dc "$docs/changelog.gz") "$news"

succeeds 'dpkg removes it' dpkg_here --purge "$name"
equals 'removing it leaves no file behind' "$(files_in_root)" "$before"

finish
