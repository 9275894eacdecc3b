#!/usr/bin/env bash
# Checks the APT repository of a signed release, RELEASE/apt, with apt and gpgv of this machine:
# - the keyring is listed in SHA256SUMS, the repository's top has a copy, and it verifies
#   InRelease and Release.gpg;
# - Release is dated by the release date;
# - apt, with a state of its own and the keyring as the source's Signed-By, reads the repository
#   for every CPU of the release's .deb packages, and downloads each of them as the same bytes;
# - packaging/apt-repository.sh, given no key, writes the repository unsigned and says so; given
#   a key with a passphrase, it signs with the passphrase file and refuses without it, at once.
# tests/release/apt_systems.sh installs from such a repository in Debian systems.
#
# usage: apt_repository.sh RELEASE
# Needs apt, gpg, gpgv and cmake for the release's facts.

. "$(dirname "$0")/../lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 RELEASE" >&2; exit 2; }
release=$(cd "$1" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
epoch=$(cmake -D fields=RELEASE_EPOCH -P "$here/../../cmake/facts.cmake") || exit 1
dists=$release/apt/dists/stable
shopt -s nullglob
debs=("$release"/*.deb)
keyrings=("$release"/*.gpg)
[ ${#debs[@]} -gt 0 ] || { echo "$0: $release holds no .deb" >&2; exit 1; }
[ ${#keyrings[@]} = 1 ] || { echo "$0: $release must hold one keyring, not ${#keyrings[@]}" >&2; exit 1; }
keyring=${keyrings[0]}

matches "SHA256SUMS lists the keyring" "$(cat "$release/SHA256SUMS")" "^[0-9a-f]{64}  ${keyring##*/}\$"
succeeds "the repository's top has the same keyring" cmp "$keyring" "$release/apt/${keyring##*/}"
succeeds "the keyring verifies InRelease" gpgv --keyring "$keyring" "$dists/InRelease"
succeeds "the keyring verifies Release.gpg, Release's signature" gpgv --keyring "$keyring" "$dists/Release.gpg" "$dists/Release"
equals "InRelease signs Release" "$(gpgv --keyring "$keyring" --output - "$dists/InRelease" 2>/dev/null)" \
  "$(cat "$dists/Release")"
equals "Release is dated by the release date" "$(sed -n 's/^Date: //p' "$dists/Release")" \
  "$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')"
# apt reads Packages.xz, so nothing else would notice a broken Packages.gz, which other clients
# may read.
indexes=("$dists"/main/binary-*/Packages)
[ ${#indexes[@]} -gt 0 ] || report "the repository has a Packages index" "none in $dists/main"
for index in "${indexes[@]}"; do
  name=${index#"$dists/"}
  succeeds "$name.gz unpacks to $name" sh -c 'gzip -dc "$1.gz" | cmp - "$1"' sh "$index"
  succeeds "$name.xz unpacks to $name" sh -c 'xz -dc "$1.xz" | cmp - "$1"' sh "$index"
done

# apt of this machine, with a state of its own that knows only this repository.
state=$scratch/apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/etc/parts" "$state/download"
archs=()
for deb in "${debs[@]}"; do archs+=("$(dpkg-deb -f "$deb" Architecture)"); done
echo "deb [signed-by=$keyring] file:$release/apt stable main" >"$state/etc/sources.list"
apt=(-o "Dir::State=$state" -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=/dev/null"
  -o "Dir::Cache=$state/cache" -o "Dir::Etc::SourceList=$state/etc/sources.list" -o "Dir::Etc::SourceParts=$state/etc/parts"
  -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$state/etc/parts" -o APT::Sandbox::User=root
  -o "APT::Architecture=${archs[0]}" -o "APT::Architectures=$(IFS=,; echo "${archs[*]}")")
succeeds "apt reads the repository, through the keyring" apt-get "${apt[@]}" update
nothing "  and warns of nothing" "$(grep -E '^(W|E):' "$said")"
for deb in "${debs[@]}"; do
  arch=$(dpkg-deb -f "$deb" Architecture)
  package=$(dpkg-deb -f "$deb" Package)
  succeeds "apt downloads $package for $arch from it" \
    sh -c 'cd "$1" && shift && apt-get "$@"' sh "$state/download" "${apt[@]}" download "$package:$arch=$(dpkg-deb -f "$deb" Version)"
  succeeds "  the same bytes as ${deb##*/}" cmp "$state/download/${deb##*/}" "$deb"
done

# The settings, with the first package: no key, a key with a passphrase, one that is not there.
# Nothing may wait for a person to type a passphrase.
repository=$here/../../packaging/apt-repository.sh
echo 'a passphrase' >"$scratch/passphrase"
openpgp_key "$scratch/locked.asc" "$scratch/passphrase"
# writes NAME SETTING...: apt-repository.sh, with the SETTINGs in its environment, writes into
# $scratch/NAME, saying what it did in $scratch/NAME.log.
writes() {
  local name=$1
  shift
  env -u HELLO_OPENPGP_KEY -u HELLO_OPENPGP_PASSWORD_FILE "$@" timeout 60 "$repository" "$scratch/$name" "${debs[0]}" \
    </dev/null >"$scratch/$name.log" 2>&1
}
succeeds "with no key, the repository is written" writes unsigned
matches "  and the script says that it is not signed" "$(cat "$scratch/unsigned.log")" 'is not signed: HELLO_OPENPGP_KEY is not set'
# Of the Release files and keyrings, only the unsigned Release may be there.
only "  and holds no signature and no keyring" \
  "$(cd "$scratch/unsigned" && find . -name '*Release*' -o -name '*.gpg' | LC_ALL=C sort)" '^\./apt/dists/stable/Release$'
fails "a key with a passphrase and no HELLO_OPENPGP_PASSWORD_FILE is refused" writes no-passphrase \
  "HELLO_OPENPGP_KEY=$scratch/locked.asc"
matches "  naming the setting" "$(cat "$scratch/no-passphrase.log")" 'needs HELLO_OPENPGP_PASSWORD_FILE'
succeeds "with its passphrase file, it signs" writes unlocked "HELLO_OPENPGP_KEY=$scratch/locked.asc" \
  "HELLO_OPENPGP_PASSWORD_FILE=$scratch/passphrase"
succeeds "  and its keyring verifies InRelease" gpgv --keyring "$scratch/unlocked/${keyring##*/}" \
  "$scratch/unlocked/apt/dists/stable/InRelease"
fails "a HELLO_OPENPGP_KEY that names no file is refused" writes no-key "HELLO_OPENPGP_KEY=$scratch/no.asc"
matches "  saying so" "$(cat "$scratch/no-key.log")" 'HELLO_OPENPGP_KEY names .*, which is not there'

finish
