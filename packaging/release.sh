#!/usr/bin/env bash
# The release step, after cpack: gathers the packages of the given build folders into OUT, which
# must be new or empty, lists them with their SHA-256 sums in SHA256SUMS (the format of
# `sha256sum -c`), and signs that list with minisign, whose tool runs on Windows as well as on
# Linux and macOS. The release is made beside OUT and becomes OUT only once it is whole: a step
# that fails leaves nothing that looks like a release.
#
# The release also holds the source, by packaging/source.sh, a bill of materials, by
# packaging/sbom/bom.sh, and an APT repository of the .deb packages, by
# packaging/apt-repository.sh; the static Linux builds among the folders make the container
# image and the file of its index's digest, by packaging/oci.sh.
# Every folder given must hold packages, and each package must match its .sha256. With the
# Authenticode settings given (packaging/windows/authenticode.cmake), each Windows package must be
# signed by that certificate: hello.exe in the ZIP, and the MSI. The minisign secret key is the file
# that HELLO_MINISIGN_KEY names, never one in the source tree; a key with a password takes it from
# the file that HELLO_MINISIGN_PASSWORD_FILE names. The APT repository is signed with the OpenPGP
# key that HELLO_OPENPGP_KEY names (see apt-repository.sh). Without a key nothing is signed, and
# the script says so.
#
# usage: packaging/release.sh OUT BUILD_DIR...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OUT BUILD_DIR..." >&2; exit 2; }
out=${1%/}
shift
fail() { echo "$0: $*" >&2; exit 1; }

[ ! -e "$out" ] || [ -z "$(ls -A "$out")" ] ||
  fail "$out is not empty: a release is made into a new or empty folder, so that nothing of an earlier one stays"
facts=$(cmake -D "fields=NAME VERSION" -P "$(dirname "$0")/../cmake/facts.cmake" 2>&1) ||
  fail "the release's facts are not known: $facts"
{ read -r program; read -r version; } <<<"$facts"
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.XXXXXX")
trap 'rm -rf "$work"' EXIT

# signed_by_certificate FILE: FILE carries an Authenticode signature that the certificate verifies.
signed_by_certificate() {
  osslsigncode verify -CAfile "$HELLO_AUTHENTICODE_CERT" -in "$1" >"$work/verify.log" 2>&1 ||
    fail "$2 is not signed by $HELLO_AUTHENTICODE_CERT: $(tail -n 3 "$work/verify.log" | tr '\n' ' ')"
}

packages=()
static=()
for build in "$@"; do
  [ -d "$build" ] || fail "$build: no such folder"
  ! ls "$build"/hello-*-linux-*-static.tar.gz >/dev/null 2>&1 || static+=("$build")
  found=0
  for package in "$build"/hello[-_]*; do
    case $package in
    *.zip | *.msi | *.tar.gz | *.deb | *.wasm) ;;
    *) continue ;;
    esac
    name=${package##*/}
    # A build folder may still hold an earlier version's packages, which must not slip in.
    case $name in
    "$program-$version-"* | *_"$version"-[0-9]*_*.deb) ;;
    *) fail "$package is not a package of $version: remove it, or pack into a new build folder" ;;
    esac
    (cd "$build" && sha256sum --status -c "$name.sha256" 2>/dev/null) ||
      fail "$package does not match its SHA-256 file, $name.sha256: pack it again"
    if [ -n "${HELLO_AUTHENTICODE_CERT-}" ]; then
      case $name in
      *.msi) signed_by_certificate "$package" "$package" ;;
      *windows*.zip)
        mkdir "$work/zip"
        (cd "$work/zip" && cmake -E tar xf "$(cd "$build" && pwd)/$name" hello.exe)
        signed_by_certificate "$work/zip/hello.exe" "hello.exe in $package"
        rm -rf "$work/zip"
        ;;
      esac
    fi
    if [ -e "$work/$name" ]; then
      cmp -s "$package" "$work/$name" || fail "two different packages are named $name; one is $package"
    else
      cp "$package" "$work/"
      packages+=("$name")
    fi
    found=$((found + 1))
  done
  [ "$found" -gt 0 ] || fail "$build holds no packages: run cpack for it first"
done
rm -f "$work/verify.log"

said=$("$(dirname "$0")/source.sh" "$work/source" 2>&1) || fail "the source release could not be made: $said"
for file in "$work"/source/*.tar.gz; do
  mv "$file" "$work/"
  packages+=("${file##*/}")
done
rm -r "$work/source"

if [ ${#static[@]} -gt 0 ]; then
  said=$("$(dirname "$0")/oci.sh" "$work/oci" "${static[@]}" 2>&1) || fail "the container image could not be made: $said"
  for file in "$work"/oci/*.tar "$work"/oci/*.digest; do
    mv "$file" "$work/"
    packages+=("${file##*/}")
  done
  rm -r "$work/oci"
fi

# The APT repository of the .deb packages, signed with HELLO_OPENPGP_KEY; its keyring is listed
# with the packages.
debs=()
for name in "${packages[@]}"; do
  [ "${name%.deb}" = "$name" ] || debs+=("$work/$name")
done
if [ ${#debs[@]} -gt 0 ]; then
  said=$("$(dirname "$0")/apt-repository.sh" "$work" "${debs[@]}" 2>&1) ||
    fail "the APT repository could not be made: $said"
  echo "${said//$work/$out}"
  for keyring in "$work"/*.gpg; do
    [ ! -f "$keyring" ] || packages+=("${keyring##*/}")
  done
fi

# The bill of materials names them all, and what each executable is made of.
said=$("$(dirname "$0")/sbom/bom.sh" "$work" "$@" 2>&1) ||
  fail "the bill of materials could not be made: $said"
packages+=("$program-$version.cdx.json")

(cd "$work" && printf '%s\n' "${packages[@]}" | LC_ALL=C sort | xargs sha256sum) >"$work/SHA256SUMS"

if [ -z "${HELLO_MINISIGN_KEY-}" ]; then
  echo "$out/SHA256SUMS is not signed: HELLO_MINISIGN_KEY is not set"
else
  [ -f "$HELLO_MINISIGN_KEY" ] || fail "HELLO_MINISIGN_KEY names $HELLO_MINISIGN_KEY, which is not there"
  # The key's second line is base64: its signature algorithm, then its key derivation, "Sc" (scrypt)
  # for a key with a password and two zero bytes for one without.
  password=/dev/null
  if [ "$(sed -n 2p "$HELLO_MINISIGN_KEY" | base64 -d 2>/dev/null | head -c 4 | tail -c 2)" = Sc ]; then
    [ -n "${HELLO_MINISIGN_PASSWORD_FILE-}" ] ||
      fail "$HELLO_MINISIGN_KEY has a password, and HELLO_MINISIGN_PASSWORD_FILE, the file that holds it, is not set"
    [ -f "$HELLO_MINISIGN_PASSWORD_FILE" ] ||
      fail "HELLO_MINISIGN_PASSWORD_FILE names $HELLO_MINISIGN_PASSWORD_FILE, which is not there"
    password=$HELLO_MINISIGN_PASSWORD_FILE
  fi
  minisign -S -s "$HELLO_MINISIGN_KEY" -m "$work/SHA256SUMS" <"$password" >"$work/minisign.log" 2>&1 ||
    fail "minisign could not sign SHA256SUMS: $(tr '\n' ' ' <"$work/minisign.log")"
  rm "$work/minisign.log"
  echo "$out/SHA256SUMS.minisig signs it"
fi

chmod a=rx,u+w "$work"
[ ! -d "$out" ] || rmdir "$out"
mv "$work" "$out"
trap - EXIT
echo "$out/SHA256SUMS lists ${#packages[@]} packages"
