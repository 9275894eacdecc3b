#!/usr/bin/env bash
# The release step, after cpack: gathers the packages of the given build folders into one folder,
# lists them with their SHA-256 sums in SHA256SUMS (the format of `sha256sum -c`), and signs that
# list with minisign, whose tool runs on Windows as well as on Linux and macOS. The secret key is
# the file that HELLO_MINISIGN_KEY names, never one in the source tree; without it nothing is
# signed, and the script says so.
#
# usage: packaging/release.sh OUT BUILD_DIR...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OUT BUILD_DIR..." >&2; exit 2; }
out=$1
shift

mkdir -p "$out"
packages=()
for build in "$@"; do
  for package in "$build"/hello[-_]*; do
    case $package in
    *.zip | *.msi | *.tar.gz | *.deb)
      cp "$package" "$out/"
      packages+=("${package##*/}")
      ;;
    esac
  done
done
[ ${#packages[@]} -gt 0 ] || { echo "$0: no packages in $*" >&2; exit 1; }

(cd "$out" && printf '%s\n' "${packages[@]}" | LC_ALL=C sort -u | xargs sha256sum) >"$out/SHA256SUMS"
echo "$out/SHA256SUMS lists ${#packages[@]} packages"

if [ -z "${HELLO_MINISIGN_KEY-}" ]; then
  echo "$out/SHA256SUMS is not signed: HELLO_MINISIGN_KEY is not set"
  exit 0
fi
minisign -S -s "$HELLO_MINISIGN_KEY" -m "$out/SHA256SUMS"
echo "$out/SHA256SUMS.minisig signs it"
