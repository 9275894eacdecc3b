#!/usr/bin/env bash
# Writes an APT repository of the given .deb packages into OUT/apt, so that Debian and Ubuntu
# users can install the program with apt and get its upgrades with the rest of their system.
# One suite, stable, with one component, main: the packages under pool/, and for each of their
# architectures a Packages index, also gzip'd and xz'd, and copies of them named by their hashes.
# dists/stable/Release lists the indexes with their hashes and is dated by the release date, so
# the same packages give the same bytes.
#
# HELLO_OPENPGP_KEY names an armored OpenPGP secret key file, never one in the source tree. With
# it, gpg signs the Release file (InRelease and Release.gpg), and OUT gets the public key as
# hello-archive-keyring.gpg, the file that users name in their source's Signed-By; OUT/apt gets
# a copy. A key with a passphrase takes it from the file that HELLO_OPENPGP_PASSWORD_FILE names.
# packaging/keys.sh checks the key first, and the signatures are checked as apt checks them.
# With HELLO_OPENPGP_KEY unset the repository is not signed, and the script says so: apt refuses
# such a repository unless told to trust it, which nobody should be told.
# A release dated ahead of now is refused, as apt would refuse its Release until that date.
#
# usage: packaging/apt-repository.sh OUT DEB...
# Needs apt-ftparchive (Debian: apt-utils), gzip, xz and, to sign, gpg (Debian: gpg).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OUT DEB..." >&2; exit 2; }
out=$1
shift
fail() { echo "$0: $*" >&2; exit 1; }
suite=stable component=main keyring=hello-archive-keyring.gpg

facts=$(cmake -D "fields=NAME VERSION RELEASE_EPOCH" -P "$(dirname "$0")/../cmake/facts.cmake" 2>&1) ||
  fail "the release's facts are not known: $facts"
{ read -r program; read -r version; read -r epoch; } <<<"$facts"
[ "$epoch" -le "$(date +%s)" ] ||
  fail "the release is dated $(date -u -d "@$epoch" '+%F %T UTC') (RELEASE_EPOCH of cmake/facts.cmake), ahead of now: apt would refuse its repository as not valid yet until then"
# The key is checked before anything is written.
signed=no
if [ -n "${HELLO_OPENPGP_KEY+set}" ]; then
  . "$(dirname "$0")/keys.sh"
  trap 'trap "" HUP INT TERM; openpgp_close' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  openpgp_open
  signed_at=$(openpgp_signed_at "$epoch")
  openpgp_try "$signed_at"
  signed=yes
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
repository=$out/apt
[ ! -e "$repository" ] || fail "$repository is there already: a repository is written afresh"

archs=()
for deb in "$@"; do
  [ -f "$deb" ] || fail "$deb: no such package"
  package=$(dpkg-deb -f "$deb" Package)
  pool=$repository/pool/$component/${package:0:1}/$package
  mkdir -p "$pool"
  [ ! -e "$pool/${deb##*/}" ] || fail "two packages are named ${deb##*/}"
  cp "$deb" "$pool/"
  archs+=("$(dpkg-deb -f "$deb" Architecture)")
done
archs=$(printf '%s\n' "${archs[@]}" | LC_ALL=C sort -u | tr '\n' ' ')
archs=${archs% }

# MD5 and SHA-1 are left out: apt trusts neither.
ftparchive=(apt-ftparchive -o APT::FTPArchive::MD5=false -o APT::FTPArchive::SHA1=false)
cd "$repository"
for arch in $archs; do
  index=dists/$suite/$component/binary-$arch
  mkdir -p "$index"
  "${ftparchive[@]}" --arch "$arch" packages "pool/$component" >"$index/Packages"
  gzip -9 -n -c "$index/Packages" >"$index/Packages.gz"
  xz -T1 -c "$index/Packages" >"$index/Packages.xz"
done
release_field() { printf '%s\n' -o "APT::FTPArchive::Release::$1=$2"; }
mapfile -t fields < <(
  release_field Origin "$program"
  release_field Label "$program"
  release_field Suite "$suite"
  release_field Codename "$suite"
  release_field Version "$version"
  release_field Architectures "$archs"
  release_field Components "$component"
  release_field Description "$program $version"
  release_field Date "$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')"
)
# Each index also goes under by-hash/, named by its hash, and apt fetches it by that name. While
# a new release is being published over the last, a user who has read the last Release still
# gets the index that it lists.
"${ftparchive[@]}" "${fields[@]}" -o APT::FTPArchive::DoByHash=true release "dists/$suite" >"$repository/Release.new"
mv "$repository/Release.new" "dists/$suite/Release"
cd - >/dev/null
# What a web server publishes must be readable by all, whatever the umask.
chmod -R u=rwX,go=rX "$repository"

if [ "$signed" = no ]; then
  echo "$repository is not signed: HELLO_OPENPGP_KEY is not set"
  exit 0
fi
release=$repository/dists/$suite/Release
openpgp_sign "$signed_at" --clearsign -o "$repository/dists/$suite/InRelease" "$release"
openpgp_sign "$signed_at" --armor --detach-sign -o "$release.gpg" "$release"
openpgp_verify "$repository/dists/$suite/InRelease"
openpgp_verify "$release.gpg" "$release"
"${openpgp_gpg[@]}" --export --export-options export-minimal "$openpgp_fingerprint" >"$out/$keyring"
# A copy at the repository's top, where Debian asks third-party repositories to put their key.
cp "$out/$keyring" "$repository/$keyring"
chmod -R u=rwX,go=rX "$repository" "$out/$keyring"
echo "$repository is signed by $openpgp_fingerprint, whose public key is $out/$keyring"
