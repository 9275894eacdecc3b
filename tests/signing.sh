#!/usr/bin/env bash
# Checks signed releases, made with throwaway keys. With a certificate and key in the environment,
# cpack signs hello.exe and the MSI (where the build makes one) with Authenticode, and the release
# step signs SHA256SUMS with minisign. Each signature verifies, and fails once a byte has changed;
# the signed hello.exe still behaves, and with its signature removed it is the unsigned build,
# byte for byte. Without keys, nothing is signed and both steps say so, and hello.exe still has
# the right PE checksum.
#
# usage: signing.sh WINE CMAKE CPACK BUILD_DIR CONFIG NAME OSSLSIGNCODE MINISIGN OPENSSL msi|none
# NAME is the packages' name without its extension; the last argument says whether the build makes
# an MSI beside the ZIP.

. "$(dirname "$0")/lib.sh"

usage="usage: $0 WINE CMAKE CPACK BUILD_DIR CONFIG NAME OSSLSIGNCODE MINISIGN OPENSSL msi|none"
[ $# -eq 10 ] || { echo "$usage" >&2; exit 2; }
wine=$1 cmake=$2 cpack=$3 build=$4 config=$5 name=$6 osslsigncode=$7 minisign=$8 openssl=$9 installer=${10}
case $installer in
msi) packages=("$name.msi" "$name.zip") ;;
none) packages=("$name.zip") ;;
*) echo "$usage" >&2; exit 2 ;;
esac
release=$(dirname "$0")/../packaging/release.sh
keys=$scratch/keys
unset HELLO_AUTHENTICODE_CERT HELLO_AUTHENTICODE_KEY HELLO_AUTHENTICODE_PASSWORD_FILE HELLO_MINISIGN_KEY \
  HELLO_MINISIGN_PASSWORD_FILE

# pack DIR: cpack's packages in DIR, with hello.exe unpacked from the ZIP into DIR/zip, and the
# build's settings beside them, which the release step reads to tell what made them.
pack() {
  packs "$1"
  ln -s "$build/CMakeCache.txt" "$build/CMakeFiles" "$1/"
  mkdir "$1/zip"
  (cd "$1/zip" && "$cmake" -E tar xf "../$name.zip") || exit 1
}
authenticode() { "$osslsigncode" verify -CAfile "$keys/cert.pem" -in "$1"; }

# Without keys.
unsigned=$scratch/unsigned
pack "$unsigned"
matches 'without keys, cpack says that hello.exe is not signed' "$(cat "$unsigned/cpack.log")" 'hello\.exe is not signed'
if [ "$installer" = msi ]; then
  matches 'without keys, cpack says that the MSI is not signed' "$(cat "$unsigned/cpack.log")" "$name\\.msi is not signed"
fi
fails 'without keys, hello.exe carries no signature' authenticode "$unsigned/zip/hello.exe"
# lld leaves the PE checksum out and cpack's scripts set it. osslsigncode prints "PE checksum: X"
# when it is right, and the current and the calculated checksums when it is not.
checksum=$("$osslsigncode" verify -in "$unsigned/zip/hello.exe" 2>&1 | grep 'PE checksum')
matches 'without keys, hello.exe carries its right PE checksum' "$checksum" '^PE checksum *: [0-9A-F]{8}$'
"$release" "$unsigned/release" "$unsigned" >"$unsigned/release.log" 2>&1 || { cat "$unsigned/release.log"; exit 1; }
matches 'without a key, the release step says that SHA256SUMS is not signed' "$(cat "$unsigned/release.log")" \
  'SHA256SUMS is not signed'

# Throwaway keys: a self-signed code-signing certificate, its key once in the clear and once
# encrypted with a passphrase, and two minisign key pairs, one without a password and one with.
mkdir "$keys"
echo 'a passphrase' >"$keys/passphrase"
"$openssl" req -x509 -newkey rsa:2048 -nodes -days 1 -subj '/CN=hello test signer' \
  -addext extendedKeyUsage=codeSigning -keyout "$keys/key.pem" -out "$keys/cert.pem" >"$keys/log" 2>&1 &&
  "$openssl" pkey -in "$keys/key.pem" -aes256 -passout "file:$keys/passphrase" -out "$keys/encrypted.pem" \
    >>"$keys/log" 2>&1 &&
  "$minisign" -G -W -p "$keys/minisign.pub" -s "$keys/minisign.key" >>"$keys/log" 2>&1 &&
  printf '%s\n%s\n' "$(cat "$keys/passphrase")" "$(cat "$keys/passphrase")" |
  "$minisign" -G -p "$keys/locked.pub" -s "$keys/locked.key" >>"$keys/log" 2>&1 ||
  { cat "$keys/log"; exit 1; }

signed=$scratch/signed
HELLO_AUTHENTICODE_CERT=$keys/cert.pem HELLO_AUTHENTICODE_KEY=$keys/key.pem pack "$signed"
HELLO_MINISIGN_KEY=$keys/minisign.key "$release" "$signed/release" "$signed" >"$signed/release.log" 2>&1 ||
  { cat "$signed/release.log"; exit 1; }
sums=$signed/release/SHA256SUMS

succeeds 'the signed hello.exe verifies against the certificate' authenticode "$signed/zip/hello.exe"
[ "$installer" != msi ] || succeeds 'the signed MSI verifies against the certificate' authenticode "$signed/$name.msi"
version=${name#hello-}
version=${version%%-*}
equals "SHA256SUMS lists ${packages[*]}, the bill of materials and the source release" \
  "$(sed 's/^[0-9a-f]*  //' "$sums")" "$(printf '%s\n' "${packages[@]}" "hello-$version.cdx.json" "hello-$version.tar.gz")"
succeeds 'every package verifies against SHA256SUMS' sh -c 'cd "$1" && sha256sum -c SHA256SUMS' sh "$signed/release"
succeeds 'SHA256SUMS verifies against its minisign signature' "$minisign" -V -p "$keys/minisign.pub" -m "$sums"

# One changed byte: in the program's code (its first section starts at 0x400), in the cabinet
# that holds the MSI's files (its header starts "MSCF"), in the list of sums.
changed "$signed/zip/hello.exe" 1024
fails 'a hello.exe with one byte changed fails its signature' authenticode "$changed"
if [ "$installer" = msi ]; then
  cabinet=$(grep -obaF MSCF "$signed/$name.msi" | head -1 | cut -d: -f1)
  changed "$signed/$name.msi" $((cabinet + 100))
  fails 'an MSI with one byte changed fails its signature' authenticode "$changed"
fi
cp "$sums.minisig" "$scratch/changed-SHA256SUMS.minisig"
changed "$sums" 0
fails 'a SHA256SUMS with one byte changed fails its signature' "$minisign" -V -p "$keys/minisign.pub" -m "$changed"

# refuses SENTENCE PATTERN COMMAND...: COMMAND fails, with nothing to read on its standard input,
# saying what matches PATTERN.
refuses() {
  local sentence=$1 pattern=$2
  shift 2
  fails "$sentence" "$@" </dev/null
  matches "  and says why" "$(cat "$said")" "$pattern"
}
# cpack_into DIR: the build's packages made in DIR, whatever comes.
cpack_into() { timeout 60 "$cpack" --config "$build/CPackConfig.cmake" -C "$config" -B "$1"; }
cert=$keys/cert.pem key=$keys/key.pem encrypted=$keys/encrypted.pem

# Settings that would sign nothing, or wait for a person, fail at once.
HELLO_AUTHENTICODE_CERT=$cert refuses 'cpack refuses to pack with a certificate but no key' \
  'HELLO_AUTHENTICODE_KEY is not set' cpack_into "$scratch/half"
HELLO_AUTHENTICODE_KEY=$key refuses 'cpack refuses to pack with a key but no certificate' \
  'HELLO_AUTHENTICODE_CERT is not set' cpack_into "$scratch/half"
HELLO_AUTHENTICODE_CERT=$cert HELLO_AUTHENTICODE_KEY=$encrypted refuses \
  'cpack refuses an encrypted key without its passphrase' 'HELLO_AUTHENTICODE_PASSWORD_FILE' \
  cpack_into "$scratch/half"
HELLO_MINISIGN_KEY=$keys/locked.key refuses 'the release step refuses a minisign key with a password but no password file' \
  'HELLO_MINISIGN_PASSWORD_FILE.* is not set' timeout 60 "$release" "$scratch/locked" "$signed"
equals '  and leaves no release behind' "$(ls -A "$scratch" | grep -c '^locked')" 0

# With the passphrases in files, both sign.
encrypted_signed=$scratch/encrypted
HELLO_AUTHENTICODE_CERT=$cert HELLO_AUTHENTICODE_KEY=$encrypted HELLO_AUTHENTICODE_PASSWORD_FILE=$keys/passphrase \
  pack "$encrypted_signed"
succeeds 'an encrypted key signs hello.exe with its passphrase from a file' authenticode "$encrypted_signed/zip/hello.exe"
HELLO_MINISIGN_KEY=$keys/locked.key HELLO_MINISIGN_PASSWORD_FILE=$keys/passphrase \
  succeeds 'a minisign key with a password signs SHA256SUMS with its password from a file' \
  "$release" "$scratch/locked" "$signed"
succeeds '  and SHA256SUMS verifies against it' "$minisign" -V -p "$keys/locked.pub" -m "$scratch/locked/SHA256SUMS"

# What the release step gathers: every folder holds packages that match their SHA-256 files, and,
# with the certificate given, are signed by it; the release is made into a new folder.
mkdir "$scratch/no-packages" "$scratch/tampered"
cp "$signed/$name.zip" "$signed/$name.zip.sha256" "$scratch/tampered/"
printf 'x' >>"$scratch/tampered/$name.zip"
refuses 'the release step refuses a folder that does not exist' "$scratch/mistyped: no such folder" \
  "$release" "$scratch/out" "$signed" "$scratch/mistyped"
refuses 'the release step refuses a folder without packages' "no-packages holds no packages" \
  "$release" "$scratch/out" "$signed" "$scratch/no-packages"
refuses 'the release step refuses a package that does not match its SHA-256 file' \
  "$name\\.zip does not match its SHA-256 file" "$release" "$scratch/out" "$scratch/tampered"
HELLO_AUTHENTICODE_CERT=$cert refuses 'with the certificate given, the release step refuses unsigned packages' \
  'is not signed by' "$release" "$scratch/out" "$unsigned"
refuses 'the release step refuses a folder that holds an earlier release' 'is not empty' \
  "$release" "$signed/release" "$signed"
equals '  and no refused release leaves a folder behind' "$(ls -A "$scratch" | grep -c '^out')" 0
succeeds '  and that earlier release still verifies' "$minisign" -V -p "$keys/minisign.pub" -m "$sums"

# The signed program still does its job, and its signature is all that signing added.
behaves() { bash "$(dirname "$0")/behaviour.sh" --wine "$wine" "$1" | grep -A1 FAILED; [ "${PIPESTATUS[0]}" -eq 0 ]; }
succeeds 'the signed hello.exe passes the behaviour suite under Wine' behaves "$signed/zip/hello.exe"
"$osslsigncode" remove-signature -in "$signed/zip/hello.exe" -out "$scratch/removed.exe" >/dev/null 2>&1
succeeds 'without its signature, the signed hello.exe is the unsigned one byte for byte' \
  cmp "$scratch/removed.exe" "$unsigned/zip/hello.exe"

finish
