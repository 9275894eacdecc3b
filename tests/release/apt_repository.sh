#!/usr/bin/env bash
# Checks the APT repository of a signed release, RELEASE/apt, with apt and gpgv of this machine:
# - the keyring is listed in SHA256SUMS, and it verifies InRelease and Release.gpg;
# - Release is dated by the release date;
# - apt, with a state of its own and the keyring as the source's Signed-By, reads the repository
#   for every CPU of the release's .deb packages, and downloads each of them as the same bytes.
# tests/release/apt_systems.sh installs from such a repository in Debian systems.
#
# usage: apt_repository.sh RELEASE
# Needs apt, gpgv and cmake for the release's facts.

. "$(dirname "$0")/../lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 RELEASE" >&2; exit 2; }
release=$(cd "$1" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
{ read -r version; read -r epoch; } < <(cmake -D "fields=VERSION RELEASE_EPOCH" -P "$here/../../cmake/facts.cmake")
dists=$release/apt/dists/stable
shopt -s nullglob
debs=("$release"/*.deb)
keyrings=("$release"/*.gpg)
[ ${#debs[@]} -gt 0 ] || { echo "$0: $release holds no .deb" >&2; exit 1; }
[ ${#keyrings[@]} = 1 ] || { echo "$0: $release must hold one keyring, not ${#keyrings[@]}" >&2; exit 1; }
keyring=${keyrings[0]}

matches "SHA256SUMS lists the keyring" "$(cat "$release/SHA256SUMS")" "^[0-9a-f]{64}  ${keyring##*/}\$"
succeeds "the keyring verifies InRelease" gpgv --keyring "$keyring" "$dists/InRelease"
succeeds "the keyring verifies Release.gpg, Release's signature" gpgv --keyring "$keyring" "$dists/Release.gpg" "$dists/Release"
equals "InRelease signs Release" "$(gpgv --keyring "$keyring" --output - "$dists/InRelease" 2>/dev/null)" \
  "$(cat "$dists/Release")"
equals "Release is dated by the release date" "$(sed -n 's/^Date: //p' "$dists/Release")" \
  "$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')"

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

finish
