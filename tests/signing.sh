#!/usr/bin/env bash
# Checks signed releases, made with throwaway keys and a time-stamping authority of the test's own
# on 127.0.0.1 (time_stamp_authority.py):
# - cpack signs hello.exe and the MSI (where the build makes one) with Authenticode and a
#   time-stamp, so that they still verify 30 days later, past the certificate's three days, where
#   a signature without one fails; with its signature removed, hello.exe is the unsigned build;
# - the release step signs SHA256SUMS with minisign, and SHA256SUMS lists every file; each
#   signature fails once a byte has changed; files are 0644 and folders 0755 under any umask;
# - without keys nothing is signed, and cpack says so; the release step refuses to make a
#   release without them unless told --unsigned;
# - each setting that is missing, empty or unusable is refused before anything is made, and so are
#   packages signed by another certificate under the same CA, or without a time-stamp;
# - SIGINT, SIGTERM or SIGHUP to the release step, or to its process group, while it uses a key
#   leaves no key in TMPDIR, no gpg-agent and no release behind.
#
# usage: signing.sh WINE CMAKE CPACK BUILD_DIR CONFIG NAME OSSLSIGNCODE MINISIGN OPENSSL msi|none
# NAME is the packages' name without its extension; the last argument says whether the build makes
# an MSI beside the ZIP. Needs python3, faketime, gpg and dpkg-deb too.

# Wine runs with the TMPDIR that ctest gives it, deep in the build tree (tests/CMakeLists.txt says
# why), and so does the behaviour suite below. The rest works in a short TMPDIR of its own, as
# gpg-agent makes its sockets in its home and a socket's path has at most 107 bytes.
wine_tmpdir=${TMPDIR:-/tmp}
TMPDIR=$(mktemp -d /tmp/hello-signing.XXXXXX) || exit 1
export TMPDIR
. "$(dirname "$0")/lib.sh"
trap 'rm -rf "$scratch" "$TMPDIR"' EXIT

usage="usage: $0 WINE CMAKE CPACK BUILD_DIR CONFIG NAME OSSLSIGNCODE MINISIGN OPENSSL msi|none"
[ $# -eq 10 ] || { echo "$usage" >&2; exit 2; }
wine=$1 cmake=$2 cpack=$3 build=$4 config=$5 name=$6 osslsigncode=$7 minisign=$8 openssl=$9 installer=${10}
case $installer in
msi) packages=("$name.msi" "$name.zip") ;;
none) packages=("$name.zip") ;;
*) echo "$usage" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
release=$here/../packaging/release.sh
keys=$scratch/keys
version=${name#hello-}
version=${version%%-*}
for variable in $(env | sed -n 's/^\(HELLO_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done

# The time-stamping authority, which ends with this script.
mkdir "$scratch/tsa"
coproc authority { python3 "$here/time_stamp_authority.py" "$scratch/tsa" 2>"$scratch/tsa.log"; }
read -r port <&"${authority[0]}" || { echo "$0: the time-stamping authority did not start: $(cat "$scratch/tsa.log")" >&2; exit 1; }
timestamps=http://127.0.0.1:$port

# Throwaway keys: a code-signing CA, and under it the signer's certificate, valid for three days,
# another signer's, one that has expired and one that is not valid yet; the signer's key once in
# the clear and once encrypted; two minisign key pairs, one without a password and one with.
mkdir "$keys"
(umask 077 && echo 'a passphrase' >"$keys/passphrase")
printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning \
  subjectKeyIdentifier=hash authorityKeyIdentifier=keyid >"$keys/signer.cnf"
# certificate NAME [FAKETIME]: NAME.pem, for three days from now (or from FAKETIME's now), with
# NAME.key, and NAME-chain.pem, the certificate and the CA's, as HELLO_AUTHENTICODE_CERT wants.
certificate() {
  "$openssl" req -new -newkey rsa:2048 -nodes -subj "/CN=hello test $1" -keyout "$keys/$1.key" \
    -out "$keys/$1.csr" >>"$keys/log" 2>&1 &&
    ${2:+faketime -f "$2"} "$openssl" x509 -req -in "$keys/$1.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
      -CAcreateserial -days 3 -extfile "$keys/signer.cnf" -out "$keys/$1.pem" >>"$keys/log" 2>&1 &&
    cat "$keys/$1.pem" "$keys/ca.pem" >"$keys/$1-chain.pem"
}
"$openssl" req -x509 -newkey rsa:2048 -nodes -days 3650 -subj '/CN=hello test code-signing CA' \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
  -keyout "$keys/ca.key" -out "$keys/ca.pem" >"$keys/log" 2>&1 &&
  certificate signer && certificate other && certificate expired '-10d' && certificate future '+10d' &&
  "$openssl" pkey -in "$keys/signer.key" -aes256 -passout "file:$keys/passphrase" -out "$keys/encrypted.pem" \
    >>"$keys/log" 2>&1 &&
  "$minisign" -G -W -p "$keys/minisign.pub" -s "$keys/minisign.key" >>"$keys/log" 2>&1 &&
  printf '%s\n%s\n' "$(cat "$keys/passphrase")" "$(cat "$keys/passphrase")" |
  "$minisign" -G -p "$keys/locked.pub" -s "$keys/locked.key" >>"$keys/log" 2>&1 ||
  { cat "$keys/log"; exit 1; }
chmod 600 "$keys"/*.key "$keys"/*.pem
cert=$keys/signer-chain.pem key=$keys/signer.key
tsa_ca=$keys/../tsa/ca.pem

# pack DIR [SETTING...]: cpack's packages in DIR, with the SETTINGs in its environment, with
# hello.exe unpacked from the ZIP into DIR/zip, and the build's settings beside them, which the
# release step reads to tell what made them.
pack() {
  local dir=$1
  shift
  mkdir -p "$dir"
  env "$@" "$cpack" --config "$build/CPackConfig.cmake" -C "$config" -B "$dir" </dev/null >"$dir/cpack.log" 2>&1 ||
    { cat "$dir/cpack.log"; exit 1; }
  ln -s "$build/CMakeCache.txt" "$build/CMakeFiles" "$dir/"
  mkdir "$dir/zip"
  (cd "$dir/zip" && "$cmake" -E tar xf "../$name.zip") || exit 1
}
signing=("HELLO_AUTHENTICODE_CERT=$cert" "HELLO_AUTHENTICODE_KEY=$key" "HELLO_AUTHENTICODE_TIMESTAMP_URL=$timestamps")
# later COMMAND...: COMMAND 30 days from now, past every signer's certificate's end.
later() { faketime -f +30d "$@"; }
# authenticode FILE [later]: FILE verifies as signed under the CA, with a time-stamp that verifies
# too (osslsigncode reports a failed time-stamp and succeeds all the same); now, or 30 days later.
authenticode() {
  local clock=()
  [ "${2-}" != later ] || clock=(faketime -f +30d)
  "${clock[@]}" "$osslsigncode" verify -CAfile "$keys/ca.pem" -TSA-CAfile "$tsa_ca" -in "$1" >"$scratch/verify.log" 2>&1 &&
    grep -q '^Timestamp Server Signature verification: ok' "$scratch/verify.log" ||
    { cat "$scratch/verify.log"; return 1; }
}
# The release step, with no standard input and only the settings given.
releases() { env "$@" </dev/null; }

# Without keys.
unsigned=$scratch/unsigned
pack "$unsigned"
matches 'without keys, cpack says that hello.exe is not signed' "$(cat "$unsigned/cpack.log")" 'hello\.exe is not signed'
if [ "$installer" = msi ]; then
  matches 'without keys, cpack says that the MSI is not signed' "$(cat "$unsigned/cpack.log")" "$name\\.msi is not signed"
fi
fails 'without keys, hello.exe carries no signature' "$osslsigncode" verify -CAfile "$keys/ca.pem" -in "$unsigned/zip/hello.exe"
# lld leaves the PE checksum out and cpack's scripts set it. osslsigncode prints "PE checksum: X"
# when it is right, and the current and the calculated checksums when it is not.
checksum=$("$osslsigncode" verify -in "$unsigned/zip/hello.exe" 2>&1 | grep 'PE checksum')
matches 'without keys, hello.exe carries its right PE checksum' "$checksum" '^PE checksum *: [0-9A-F]{8}$'
succeeds 'with --unsigned, the release step makes a release without keys' \
  releases "$release" --unsigned "$unsigned/release" "$unsigned"
matches '  and says that it is not signed' "$(cat "$said")" 'is not signed \(--unsigned\)'
nothing '  and holds no signature' "$(ls "$unsigned/release" | grep -i 'minisig\|\.gpg$')"

# cpack's settings: each that would sign nothing, sign without a time-stamp, use a key that others
# can read, or wait for a person, fails at once and says why.
cp "$key" "$keys/shared.key" && chmod 644 "$keys/shared.key"
cp "$keys/passphrase" "$keys/shared-passphrase" && chmod 644 "$keys/shared-passphrase"
cert_setting=HELLO_AUTHENTICODE_CERT=$cert key_setting=HELLO_AUTHENTICODE_KEY=$key
url_setting=HELLO_AUTHENTICODE_TIMESTAMP_URL=$timestamps
encrypted=("HELLO_AUTHENTICODE_KEY=$keys/encrypted.pem" "HELLO_AUTHENTICODE_PASSWORD_FILE=$keys/passphrase")
while IFS='|' read -r case pattern settings; do
  eval "settings=($settings)"
  env "${settings[@]}" timeout 60 "$cpack" --config "$build/CPackConfig.cmake" -C "$config" -B "$scratch/refused" \
    </dev/null >"$scratch/refused.log" 2>&1
  status=$?
  equals "cpack refuses $case" "$([ "$status" -ne 0 ] && echo refused || echo "made packages, status $status")" refused
  # CMake wraps its messages.
  matches '  and says why' "$(tr -s '\n ' '  ' <"$scratch/refused.log")" "$pattern"
done <<EOF
a certificate without a key|HELLO_AUTHENTICODE_KEY is not set|${cert_setting@Q} ${url_setting@Q}
a key without a certificate|HELLO_AUTHENTICODE_CERT is not set|${key_setting@Q} ${url_setting@Q}
to sign without a time-stamp server|HELLO_AUTHENTICODE_TIMESTAMP_URL.* is not set|${cert_setting@Q} ${key_setting@Q}
an empty setting|HELLO_AUTHENTICODE_CERT is set but empty|HELLO_AUTHENTICODE_CERT= ${key_setting@Q} ${url_setting@Q}
a time-stamp server that is no web address|no http:// or https:// address|${cert_setting@Q} ${key_setting@Q} HELLO_AUTHENTICODE_TIMESTAMP_URL=-ts
an encrypted key without its passphrase|HELLO_AUTHENTICODE_PASSWORD_FILE|${cert_setting@Q} ${encrypted[0]@Q} ${url_setting@Q}
a key that others can read|HELLO_AUTHENTICODE_KEY names .*, which others can read|${cert_setting@Q} 'HELLO_AUTHENTICODE_KEY=$keys/shared.key' ${url_setting@Q}
a passphrase file that others can read|HELLO_AUTHENTICODE_PASSWORD_FILE names .*, which others can read|${cert_setting@Q} ${encrypted[0]@Q} 'HELLO_AUTHENTICODE_PASSWORD_FILE=$keys/shared-passphrase' ${url_setting@Q}
an expired certificate|HELLO_AUTHENTICODE_CERT \(CN=hello test expired\) expired on|'HELLO_AUTHENTICODE_CERT=$keys/expired-chain.pem' 'HELLO_AUTHENTICODE_KEY=$keys/expired.key' ${url_setting@Q}
a certificate that is not valid yet|HELLO_AUTHENTICODE_CERT \(CN=hello test future\) is not valid before|'HELLO_AUTHENTICODE_CERT=$keys/future-chain.pem' 'HELLO_AUTHENTICODE_KEY=$keys/future.key' ${url_setting@Q}
EOF

# Signed, with the release made from relative paths, as the documents write it, and under umask
# 000, which must not show.
signed=$scratch/signed
pack "$signed" "${signing[@]}"
matches 'cpack says that hello.exe is signed and time-stamped' "$(cat "$signed/cpack.log")" \
  'hello\.exe is signed with CN=hello test signer, time-stamped by http://127\.0\.0\.1:'
succeeds 'the release step makes a signed release from relative paths, under umask 000' \
  sh -c 'cd "$1" && umask 000 && shift && exec env "$@" </dev/null' sh "$scratch" \
  "HELLO_AUTHENTICODE_CERT=$cert" "HELLO_AUTHENTICODE_TIMESTAMP_CA=$tsa_ca" "HELLO_MINISIGN_KEY=$keys/minisign.key" \
  "$release" signed/release signed
sums=$signed/release/SHA256SUMS
nothing '  and warns of nothing' "$(grep -i warning "$said")"

succeeds 'the signed hello.exe verifies, with its time-stamp' authenticode "$signed/zip/hello.exe"
succeeds '  and still does 30 days later, once the certificate has expired' authenticode "$signed/zip/hello.exe" later
"$osslsigncode" sign -certs "$cert" -key "$key" -h sha256 -in "$unsigned/zip/hello.exe" -out "$scratch/no-time-stamp.exe" \
  >"$scratch/sign.log" 2>&1 || { cat "$scratch/sign.log"; exit 1; }
succeeds 'a hello.exe signed without a time-stamp verifies today' \
  "$osslsigncode" verify -CAfile "$keys/ca.pem" -in "$scratch/no-time-stamp.exe"
fails '  but not 30 days later' later "$osslsigncode" verify -CAfile "$keys/ca.pem" -in "$scratch/no-time-stamp.exe"
if [ "$installer" = msi ]; then
  succeeds 'the signed MSI verifies, with its time-stamp' authenticode "$signed/$name.msi"
  succeeds '  and still does 30 days later' authenticode "$signed/$name.msi" later
fi
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$sums")
equals "SHA256SUMS lists every file of the release: ${packages[*]}, the bill of materials and the source" \
  "$listed" "$(cd "$signed/release" && find . -type f ! -name 'SHA256SUMS*' | sed 's|^\./||' | LC_ALL=C sort)"
equals '  which are those' "$listed" \
  "$(printf '%s\n' "${packages[@]}" "hello-$version.cdx.json" "hello-$version.tar.gz" | LC_ALL=C sort)"
succeeds 'every file verifies against SHA256SUMS' sh -c 'cd "$1" && sha256sum -c SHA256SUMS' sh "$signed/release"
succeeds 'SHA256SUMS verifies against its minisign signature' "$minisign" -V -p "$keys/minisign.pub" -m "$sums"
matches '  whose trusted comment names the program, the version and the release date' "$(cat "$said")" \
  "^Trusted comment: hello $version, released $(cmake -D fields=RELEASE_DATE -P "$here/../cmake/facts.cmake")\$"
only 'files are 0644 and folders 0755' "$(find "$signed/release" -printf '%m %y\n' | LC_ALL=C sort -u)" '^(644 f|755 d)$'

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

# The signed program still does its job, and its signature is all that signing added.
behaves() { TMPDIR=$wine_tmpdir bash "$here/behaviour.sh" --wine "$wine" "$1" | grep -A1 FAILED; [ "${PIPESTATUS[0]}" -eq 0 ]; }
succeeds 'the signed hello.exe passes the behaviour suite under Wine' behaves "$signed/zip/hello.exe"
"$osslsigncode" remove-signature -in "$signed/zip/hello.exe" -out "$scratch/removed.exe" >/dev/null 2>&1
succeeds 'without its signature, the signed hello.exe is the unsigned one byte for byte' \
  cmp "$scratch/removed.exe" "$unsigned/zip/hello.exe"

# Another signer's packages, signed with its key encrypted and the passphrase from a file.
"$openssl" pkey -in "$keys/other.key" -aes256 -passout "file:$keys/passphrase" -out "$keys/other-encrypted.pem" \
  >>"$keys/log" 2>&1 || { cat "$keys/log"; exit 1; }
pack "$scratch/other" "HELLO_AUTHENTICODE_CERT=$keys/other-chain.pem" "HELLO_AUTHENTICODE_KEY=$keys/other-encrypted.pem" \
  "HELLO_AUTHENTICODE_PASSWORD_FILE=$keys/passphrase" "$url_setting"
succeeds 'an encrypted key signs hello.exe with its passphrase from a file' authenticode "$scratch/other/zip/hello.exe"

# Fixtures for the release step: packages signed by another certificate under the same CA; a ZIP
# whose hello.exe is signed without a time-stamp; a .deb, which asks for the OpenPGP key; a
# folder with an earlier version's package beside this version's; one that does not match its
# SHA-256 file; an empty folder; and a copy of the tree whose release is dated two days ahead.
mkdir -p "$scratch/no-time-stamp/files" "$scratch/deb/package/DEBIAN" "$scratch/earlier" "$scratch/tampered" \
  "$scratch/no-packages"
cp "$unsigned/zip"/* "$scratch/no-time-stamp/files/" && cp "$scratch/no-time-stamp.exe" "$scratch/no-time-stamp/files/hello.exe" &&
  (cd "$scratch/no-time-stamp/files" && "$cmake" -E tar cf "../$name.zip" --format=zip -- *) &&
  (cd "$scratch/no-time-stamp" && sha256sum "$name.zip" >"$name.zip.sha256") || exit 1
printf '%s\n' 'Package: hello-vorn' "Version: $version-1" 'Architecture: amd64' 'Maintainer: nobody <nobody@hello.example>' \
  'Description: a stand-in' >"$scratch/deb/package/DEBIAN/control"
deb=hello-vorn_$version-1_amd64.deb
# dpkg-deb wants the modes that a package's files have, whatever the umask.
chmod 0755 "$scratch/deb/package" "$scratch/deb/package/DEBIAN" && chmod 0644 "$scratch/deb/package/DEBIAN/control" &&
  dpkg-deb --root-owner-group -b "$scratch/deb/package" "$scratch/deb/$deb" >/dev/null &&
  (cd "$scratch/deb" && sha256sum "$deb" >"$deb.sha256") || exit 1
cp -P "$signed"/hello-* "$signed"/CMake* "$scratch/earlier/"
earlier=hello-0.9.0-${name#hello-"$version"-}.zip
echo 'an earlier release' >"$scratch/earlier/$earlier" && echo '0  nothing' >"$scratch/earlier/$earlier.sha256"
cp "$signed/$name.zip" "$signed/$name.zip.sha256" "$scratch/tampered/"
printf 'x' >>"$scratch/tampered/$name.zip"
mkdir "$scratch/ahead" && cp -r "$here/../cmake" "$here/../packaging" "$here/../LICENSE" "$scratch/ahead/" &&
  sed "0,/^## [^ ]* ([0-9-]*)\$/s//## $version ($(date -u -d '+2 days' +%F))/" "$here/../NEWS.md" >"$scratch/ahead/NEWS.md" ||
  exit 1
cp "$keys/minisign.key" "$keys/shared-minisign.key" && chmod 644 "$keys/shared-minisign.key"
openpgp_key "$keys/openpgp.asc"
cp "$keys/openpgp.asc" "$keys/shared-openpgp.asc" && chmod 644 "$keys/shared-openpgp.asc"

succeeds 'a minisign key with a password signs, with its password from a file, this version'"'"'s packages alone' releases \
  "HELLO_AUTHENTICODE_CERT=$cert" "HELLO_AUTHENTICODE_TIMESTAMP_CA=$tsa_ca" "HELLO_MINISIGN_KEY=$keys/locked.key" \
  "HELLO_MINISIGN_PASSWORD_FILE=$keys/passphrase" "$release" "$scratch/mixed" "$scratch/earlier"
matches '  of a folder that also holds an earlier version'"'"'s, saying how many it left out' "$(cat "$said")" \
  '^left out, as the build folders hold them for other versions than .*: 1 packages$'
nothing '  and listing none of them' "$(grep -F "$earlier" "$scratch/mixed/SHA256SUMS")"
succeeds '  and SHA256SUMS verifies against the key' "$minisign" -V -p "$keys/locked.pub" -m "$scratch/mixed/SHA256SUMS"

# Each refusal: what the settings and folders lack, and what the step must say. Then no release,
# nor its folder in the making, is left.
minisign_settings=("HELLO_MINISIGN_KEY=$keys/minisign.key")
authenticode_settings=("HELLO_AUTHENTICODE_CERT=$cert" "HELLO_AUTHENTICODE_TIMESTAMP_CA=$tsa_ca")
while IFS='|' read -r case pattern settings folders; do
  eval "settings=($settings) folders=($folders)"
  rm -rf "$scratch/out"
  fails "the release step refuses $case" releases "${settings[@]}" "$release" "$scratch/out" "${folders[@]}"
  matches '  and says why' "$(cat "$said")" "$pattern"
  nothing '  and leaves no release' "$(ls -d "$scratch"/out* 2>/dev/null)"
done <<EOF
a release without keys|HELLO_MINISIGN_KEY is not set.*--unsigned||"$signed"
an empty minisign key setting|HELLO_MINISIGN_KEY is set but empty|HELLO_MINISIGN_KEY= ${authenticode_settings[*]@Q}|"$signed"
a minisign key that others can read|HELLO_MINISIGN_KEY names .*, which others can read|"HELLO_MINISIGN_KEY=$keys/shared-minisign.key" ${authenticode_settings[*]@Q}|"$signed"
a minisign key with a password but no password file|HELLO_MINISIGN_PASSWORD_FILE.* is not set|"HELLO_MINISIGN_KEY=$keys/locked.key" ${authenticode_settings[*]@Q}|"$signed"
a minisign password file that others can read|HELLO_MINISIGN_PASSWORD_FILE names .*, which others can read|"HELLO_MINISIGN_KEY=$keys/locked.key" "HELLO_MINISIGN_PASSWORD_FILE=$keys/shared-passphrase" ${authenticode_settings[*]@Q}|"$signed"
Windows packages without HELLO_AUTHENTICODE_CERT|HELLO_AUTHENTICODE_CERT is not set|${minisign_settings[*]@Q}|"$signed"
an empty HELLO_AUTHENTICODE_CERT|HELLO_AUTHENTICODE_CERT is set but empty|${minisign_settings[*]@Q} HELLO_AUTHENTICODE_CERT=|"$signed"
an expired certificate|\(CN=hello test expired\) expired on|${minisign_settings[*]@Q} "HELLO_AUTHENTICODE_CERT=$keys/expired-chain.pem"|"$signed"
a certificate that is not valid yet|\(CN=hello test future\) is not valid before|${minisign_settings[*]@Q} "HELLO_AUTHENTICODE_CERT=$keys/future-chain.pem"|"$signed"
unsigned Windows packages|is not signed by the certificate of HELLO_AUTHENTICODE_CERT|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q}|"$unsigned"
packages signed by another certificate under the same CA|is not signed by the certificate of HELLO_AUTHENTICODE_CERT \(CN=hello test signer\)|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q}|"$scratch/other"
a hello.exe signed without a time-stamp|hello\.exe in .* carries no time-stamp that verifies|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q}|"$scratch/no-time-stamp"
a time-stamp that it cannot verify|carries no time-stamp that verifies|${minisign_settings[*]@Q} "HELLO_AUTHENTICODE_CERT=$cert"|"$signed"
.deb packages without HELLO_OPENPGP_KEY|HELLO_OPENPGP_KEY is not set|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q}|"$signed" "$scratch/deb"
an OpenPGP key that others can read|HELLO_OPENPGP_KEY names .*, which others can read|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q} "HELLO_OPENPGP_KEY=$keys/shared-openpgp.asc"|"$signed" "$scratch/deb"
a folder that does not exist|mistyped: no such folder|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q}|"$signed" "$scratch/mistyped"
a folder without packages|no-packages holds no packages of $version|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q}|"$signed" "$scratch/no-packages"
a package that does not match its SHA-256 file|$name\\.zip does not match its SHA-256 file|${minisign_settings[*]@Q} ${authenticode_settings[*]@Q}|"$scratch/tampered"
EOF
refuses_ahead() { releases "${minisign_settings[@]}" "${authenticode_settings[@]}" "$scratch/ahead/packaging/release.sh" "$scratch/out" "$signed"; }
fails 'the release step refuses a release dated ahead of now' refuses_ahead
matches '  and says why' "$(cat "$said")" 'ahead of now'
fails 'the release step refuses a folder that holds an earlier release' \
  releases "${minisign_settings[@]}" "${authenticode_settings[@]}" "$release" "$signed/release" "$signed"
matches '  and says why' "$(cat "$said")" 'is not empty'
succeeds '  and that earlier release still verifies' "$minisign" -V -p "$keys/minisign.pub" -m "$sums"

# Interrupted while a key is in use: the release step in a process group of its own, and a
# stand-in for gpg or minisign that, when it is to sign what the case names, sends the signal to
# the step or to its whole group and then runs the real one (unless the signal ended it).
# However the step ends, it must leave its TMPDIR empty, no gpg-agent of it running and no
# release.
mkdir "$scratch/interrupt"
for tool in gpg minisign; do
  real=$(command -v "$tool") || { echo "$0: no $tool" >&2; exit 1; }
  printf '%s\n' '#!/bin/bash' \
    "[[ \" \$* \" == *\$INTERRUPT_WHEN* ]] || exec $(printf %q "$real") \"\$@\"" \
    'group=$(ps -o pgid= $$ | tr -d " ")' \
    'if [ "$INTERRUPT_WHOM" = group ]; then kill -s "$INTERRUPT_SIGNAL" -- "-$group"; else kill -s "$INTERRUPT_SIGNAL" "$group"; fi' \
    "exec $(printf %q "$real") \"\$@\"" >"$scratch/interrupt/$tool"
  chmod +x "$scratch/interrupt/$tool"
done
interrupted=0
while read -r signal whom when folders; do
  interrupted=$((interrupted + 1))
  eval "folders=($folders)"
  tmp=$scratch/tmp-$interrupted
  mkdir "$tmp"
  rm -rf "$scratch/out"
  releases "${minisign_settings[@]}" "${authenticode_settings[@]}" "HELLO_OPENPGP_KEY=$keys/openpgp.asc" "PATH=$scratch/interrupt:$PATH" \
    "TMPDIR=$tmp" "INTERRUPT_SIGNAL=$signal" "INTERRUPT_WHOM=$whom" "INTERRUPT_WHEN=$when" \
    setsid -w "$release" "$scratch/out" "${folders[@]}" >"$scratch/interrupted.log" 2>&1
  status=$?
  case $when in
  try.sig) doing='checks the OpenPGP key' ;;
  /try) doing='checks the minisign key' ;;
  --clearsign) doing='signs the APT repository' ;;
  *) doing='signs SHA256SUMS' ;;
  esac
  sentence="SIG$signal to the release step's $whom while it $doing"
  # The step exits as its trap for the signal says, 128 and the signal's number.
  equals "$sentence ends it, with status $((128 + $(kill -l "$signal")))" "$status" $((128 + $(kill -l "$signal")))
  nothing '  and leaves nothing in TMPDIR' "$(ls -A "$tmp")"
  ps -eo stat=,args= >"$scratch/processes"
  nothing '  nor a gpg-agent' "$(grep -F -- "$tmp" "$scratch/processes" | grep -v '^Z')"
  nothing '  nor a release' "$(ls -d "$scratch"/out* 2>/dev/null)"
done <<EOF
INT process try.sig "$signed" "$scratch/deb"
HUP group try.sig "$signed" "$scratch/deb"
TERM process --clearsign "$signed" "$scratch/deb"
INT group --clearsign "$signed" "$scratch/deb"
HUP process /try "$signed"
TERM group SHA256SUMS "$signed"
EOF

finish
