#!/usr/bin/env bash
# Signed releases, with throwaway keys: with a certificate and a key in the environment, cpack signs
# hello.exe and the MSI (where the build makes one) with Authenticode, and the release step lists
# the packages in SHA256SUMS and signs that with minisign. Each signature verifies, and fails once a byte has changed; the
# signed hello.exe still behaves, and without its signature it is the unsigned build byte for byte.
# Without keys, nothing is signed and both steps say so.
#
# usage: signing.sh WINE CMAKE CPACK BUILD_DIR CONFIG NAME OSSLSIGNCODE MINISIGN OPENSSL
# NAME is the packages' name without its extension.

. "$(dirname "$0")/lib.sh"

[ $# -eq 9 ] ||
  { echo "usage: $0 WINE CMAKE CPACK BUILD_DIR CONFIG NAME OSSLSIGNCODE MINISIGN OPENSSL" >&2; exit 2; }
wine=$1 cmake=$2 cpack=$3 build=$4 config=$5 name=$6 osslsigncode=$7 minisign=$8 openssl=$9
release=$(dirname "$0")/../packaging/release.sh
keys=$scratch/keys
unset HELLO_AUTHENTICODE_CERT HELLO_AUTHENTICODE_KEY HELLO_MINISIGN_KEY

# pack DIR: cpack's packages in DIR, with hello.exe unpacked from the ZIP into DIR/zip.
pack() {
  packs "$1"
  mkdir "$1/zip"
  (cd "$1/zip" && "$cmake" -E tar xf "../$name.zip") || exit 1
}
# verifies SENTENCE COMMAND...: COMMAND, a check of a signature, succeeds.
verifies() {
  local sentence=$1
  shift
  if "$@" >"$scratch/verify.log" 2>&1; then
    report "$sentence"
  else
    report "$sentence" "$* failed: $(tr '\n' ' ' <"$scratch/verify.log")"
  fi
}
# refuses SENTENCE COMMAND...: COMMAND, a check of a signature, fails.
refuses() {
  if "${@:2}" >"$scratch/verify.log" 2>&1; then
    report "$1" "${*:2} succeeded"
  else
    report "$1"
  fi
}
# changed FILE OFFSET: a copy of FILE with the byte at OFFSET inverted.
changed() {
  local copy=$scratch/changed-${1##*/} byte
  cp "$1" "$copy"
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf %03o $((255 - byte)))" | dd of="$copy" bs=1 seek="$2" conv=notrunc status=none
  printf '%s\n' "$copy"
}
authenticode() { "$osslsigncode" verify -CAfile "$keys/cert.pem" -in "$1"; }

# Without keys.
unsigned=$scratch/unsigned
pack "$unsigned"
matches 'without keys, cpack says that hello.exe is not signed' "$(cat "$unsigned/cpack.log")" 'hello\.exe is not signed'
packages=("$name.zip")
if [ -e "$unsigned/$name.msi" ]; then
  packages=("$name.msi" "$name.zip")
  matches 'without keys, cpack says that the MSI is not signed' "$(cat "$unsigned/cpack.log")" "$name\\.msi is not signed"
fi
refuses 'without keys, hello.exe carries no signature' authenticode "$unsigned/zip/hello.exe"
"$release" "$unsigned/release" "$unsigned" >"$unsigned/release.log" 2>&1 || { cat "$unsigned/release.log"; exit 1; }
matches 'without a key, the release step says that SHA256SUMS is not signed' "$(cat "$unsigned/release.log")" \
  'SHA256SUMS is not signed'

# Throwaway keys: a self-signed code-signing certificate and a minisign key pair without a password.
mkdir "$keys"
"$openssl" req -x509 -newkey rsa:2048 -nodes -days 1 -subj '/CN=hello test signer' \
  -addext extendedKeyUsage=codeSigning -keyout "$keys/key.pem" -out "$keys/cert.pem" >"$keys/log" 2>&1 &&
  "$minisign" -G -W -p "$keys/minisign.pub" -s "$keys/minisign.key" >>"$keys/log" 2>&1 ||
  { cat "$keys/log"; exit 1; }

signed=$scratch/signed
HELLO_AUTHENTICODE_CERT=$keys/cert.pem HELLO_AUTHENTICODE_KEY=$keys/key.pem pack "$signed"
HELLO_MINISIGN_KEY=$keys/minisign.key "$release" "$signed/release" "$signed" >"$signed/release.log" 2>&1 ||
  { cat "$signed/release.log"; exit 1; }
sums=$signed/release/SHA256SUMS

verifies 'the signed hello.exe verifies against the certificate' authenticode "$signed/zip/hello.exe"
[ ${#packages[@]} -eq 1 ] || verifies 'the signed MSI verifies against the certificate' authenticode "$signed/$name.msi"
equals "SHA256SUMS lists ${packages[*]}" "$(sed 's/^[0-9a-f]*  //' "$sums")" "$(printf '%s\n' "${packages[@]}")"
verifies 'every package verifies against SHA256SUMS' sh -c 'cd "$1" && sha256sum -c SHA256SUMS' sh "$signed/release"
verifies 'SHA256SUMS verifies against its minisign signature' "$minisign" -V -p "$keys/minisign.pub" -m "$sums"

# One changed byte: in the program's code (its first section starts at 0x400), in the cabinet
# that holds the MSI's files (its header starts "MSCF"), in the list of sums.
refuses 'a hello.exe with one byte changed fails its signature' authenticode "$(changed "$signed/zip/hello.exe" 1024)"
if [ ${#packages[@]} -eq 2 ]; then
  cabinet=$(grep -obaF MSCF "$signed/$name.msi" | head -1 | cut -d: -f1)
  refuses 'an MSI with one byte changed fails its signature' authenticode "$(changed "$signed/$name.msi" $((cabinet + 100)))"
fi
cp "$sums.minisig" "$scratch/changed-SHA256SUMS.minisig"
refuses 'a SHA256SUMS with one byte changed fails its signature' \
  "$minisign" -V -p "$keys/minisign.pub" -m "$(changed "$sums" 0)"

# The signed program still does its job, and its signature is all that signing added.
if bash "$(dirname "$0")/hello.sh" --wine "$wine" "$signed/zip/hello.exe" >"$scratch/behaviour.log" 2>&1; then
  report 'the signed hello.exe passes the behaviour suite under Wine'
else
  report 'the signed hello.exe passes the behaviour suite under Wine' "$(grep -A1 FAILED "$scratch/behaviour.log" | tr '\n' ' ')"
fi
"$osslsigncode" remove-signature -in "$signed/zip/hello.exe" -out "$scratch/removed.exe" >/dev/null 2>&1
if cmp -s "$scratch/removed.exe" "$unsigned/zip/hello.exe"; then
  report 'without its signature, the signed hello.exe is the unsigned one byte for byte'
else
  report 'without its signature, the signed hello.exe is the unsigned one byte for byte' \
    "$(cmp "$scratch/removed.exe" "$unsigned/zip/hello.exe" 2>&1)"
fi

finish
