#!/usr/bin/env bash
# Checks the APT repository of a signed release, RELEASE/apt, with apt and gpgv of this machine:
# - SHA256SUMS lists the keyring and every file of the repository; the repository's top has a
#   copy of the keyring, and it verifies InRelease and Release.gpg;
# - Release is dated by the release date;
# - apt, with a state of its own and the keyring as the source's Signed-By, reads the repository
#   for every CPU of the release's .deb packages, and downloads each of them as the same bytes;
# - packaging/apt-repository.sh, given no key, writes the repository unsigned and says so; given
#   a key with a passphrase, it signs with the passphrase file and refuses without it, at once;
#   it refuses, before it writes anything, a key that is revoked, has expired (also one that was
#   still valid at the release date) or expires within 30 days, a key or passphrase file that
#   others can read, an empty setting, and a release dated ahead of now.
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
equals "SHA256SUMS lists every file of the repository" "$(sed -n 's|^[0-9a-f]\{64\}  \(apt/\)|\1|p' "$release/SHA256SUMS")" \
  "$(cd "$release" && find apt -type f | LC_ALL=C sort)"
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
(umask 077 && echo 'a passphrase' >"$scratch/passphrase")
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

# Keys that must not sign. made KEY FAKED_TIME EXPIRY [revoked|subkey]: a key made as of
# FAKED_TIME (seconds since 1970), expiring as gpg's EXPIRY says; revoked, or one that may only
# certify and signs with a subkey that expires on EXPIRY instead.
now=$(date +%s)
made() {
  local home=$scratch/made-$1 fingerprint expiry=$3
  mkdir -m 700 "$home"
  [ "${4-}" != subkey ] || expiry=never
  gpg --homedir "$home" --batch --quiet --passphrase '' --faked-system-time "$2" \
    --quick-generate-key "hello test $1" ed25519 "$([ "${4-}" = subkey ] && echo cert || echo sign)" "$expiry" 2>>"$home/log" &&
    fingerprint=$(gpg --homedir "$home" --with-colons --list-secret-keys 2>>"$home/log" | awk -F: '/^fpr:/ { print $10; exit }') &&
    case ${4-} in
    revoked) sed 's/^:-----BEGIN/-----BEGIN/' "$home/openpgp-revocs.d/$fingerprint.rev" |
      gpg --homedir "$home" --batch --quiet --import 2>>"$home/log" ;;
    subkey) gpg --homedir "$home" --batch --quiet --passphrase '' --quick-add-key "$fingerprint" ed25519 sign "$3" \
      2>>"$home/log" ;;
    esac &&
    (umask 077 && gpg --homedir "$home" --batch --armor --export-secret-keys >"$scratch/$1.asc" 2>>"$home/log") ||
    { echo "$0: no key $1 could be made: $(cat "$home/log")" >&2; exit 1; }
  gpgconf --homedir "$home" --kill all
}
made expired $((now - 40 * 86400)) 1d
made lapsed $((now - 40 * 86400)) seconds=$((40 * 86400 - 60))
made revoked "$now" never revoked
made soon "$now" 10d
made subkey "$now" 5d subkey
openpgp_key "$scratch/shared.asc"
chmod 644 "$scratch/shared.asc"
cp "$scratch/passphrase" "$scratch/shared-passphrase" && chmod 644 "$scratch/shared-passphrase"
# A TMPDIR so deep that gpg-agent's sockets in a home there would be too long a path.
long=$scratch/$(printf '%090d' 0)
mkdir "$long" || exit 1
mkdir "$scratch/ahead" && cp -r "$here/../../cmake" "$here/../../packaging" "$here/../../LICENSE" "$scratch/ahead/" &&
  sed "0,/^## \([^ ]*\) ([0-9-]*)\$/s//## \1 ($(date -u -d '+2 days' +%F))/" "$here/../../NEWS.md" >"$scratch/ahead/NEWS.md" ||
  exit 1
while IFS='|' read -r case pattern settings; do
  eval "settings=($settings)"
  rm -rf "$scratch/refused"
  fails "apt-repository.sh refuses $case" writes refused "${settings[@]}"
  matches "  and says why" "$(cat "$scratch/refused.log")" "$pattern"
  nothing "  before it writes anything" "$(ls -A "$scratch/refused" 2>/dev/null)"
done <<EOF
a key that has expired|expired on [0-9-]+: extend it|HELLO_OPENPGP_KEY=$scratch/expired.asc
a key that expired after the release date|expired on [0-9-]+: extend it|HELLO_OPENPGP_KEY=$scratch/lapsed.asc
a revoked key|was revoked on [0-9-]+|HELLO_OPENPGP_KEY=$scratch/revoked.asc
a key that expires within 30 days|expires on [0-9-]+, within 30 days|HELLO_OPENPGP_KEY=$scratch/soon.asc
a key whose signing subkey expires within 30 days|no key that may sign for 30 days more: its subkey [0-9A-F]+ expires on|HELLO_OPENPGP_KEY=$scratch/subkey.asc
a key that others can read|HELLO_OPENPGP_KEY names .*, which others can read|HELLO_OPENPGP_KEY=$scratch/shared.asc
a passphrase file that others can read|HELLO_OPENPGP_PASSWORD_FILE names .*, which others can read|HELLO_OPENPGP_KEY=$scratch/locked.asc HELLO_OPENPGP_PASSWORD_FILE=$scratch/shared-passphrase
an empty HELLO_OPENPGP_KEY|HELLO_OPENPGP_KEY is set but empty|HELLO_OPENPGP_KEY=
a TMPDIR too deep for gpg-agent's sockets|too long a path for gpg-agent's sockets: set TMPDIR|HELLO_OPENPGP_KEY=$scratch/locked.asc HELLO_OPENPGP_PASSWORD_FILE=$scratch/passphrase TMPDIR=$long
EOF
# The date check comes first, so the copy of the tree needs no key.
refuses_ahead() { env -u HELLO_OPENPGP_KEY "$scratch/ahead/packaging/apt-repository.sh" "$scratch/ahead-out" "${debs[0]}" </dev/null; }
fails "apt-repository.sh refuses a release dated ahead of now" refuses_ahead
matches "  and says why" "$(cat "$said")" 'ahead of now: apt would refuse'

finish
