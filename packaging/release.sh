#!/usr/bin/env bash
# The release step, after cpack: gathers this version's packages from the given build folders into
# OUT, which must be new or empty, and adds the source (packaging/source.sh), the container image
# of the static builds and its index's digest (packaging/oci.sh), an APT repository of the .deb
# packages (packaging/apt-repository.sh) and the bill of materials (packaging/sbom/bom.sh).
# SHA256SUMS lists every file of the release with its SHA-256 sum, in the format of
# `sha256sum -c`. The release is made beside OUT and becomes OUT only once it is whole: a step that
# fails leaves nothing that looks like a release. Files are 0644 and folders 0755, whatever the
# umask.
#
# A release is signed, or not made. Each key that the release needs is checked before anything is
# made (packaging/keys.sh), and a setting that is missing, empty or unusable stops the step:
# - HELLO_MINISIGN_KEY signs SHA256SUMS, with a trusted comment that names the program, the
#   version and the release date; a key with a password takes it from the file that
#   HELLO_MINISIGN_PASSWORD_FILE names.
# - HELLO_OPENPGP_KEY signs the APT repository, where the release has .deb packages.
# - HELLO_AUTHENTICODE_CERT is the certificate that cpack signed the Windows packages with
#   (packaging/windows/authenticode.cmake), first in its file, before its chain. hello.exe in
#   each ZIP and each MSI must carry a signature by that very certificate, with a time-stamp.
#   HELLO_AUTHENTICODE_TIMESTAMP_CA names the certificate authorities of the time-stamp server,
#   where the system's do not include them.
# `--unsigned` makes a release for tests instead: nothing is signed or checked, and the step says
# so.
#
# A build folder may still hold an earlier version's packages: they are left out, and counted.
# A release dated ahead of now is refused: apt would refuse its repository until that date.
#
# usage: packaging/release.sh [--unsigned] OUT BUILD_DIR...
set -euo pipefail
signed=yes
[ "${1-}" != --unsigned ] || { signed=no; shift; }
[ $# -ge 2 ] || { echo "usage: $0 [--unsigned] OUT BUILD_DIR..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
out=${1%/}
shift
fail() { echo "$0: $*" >&2; exit 1; }

. "$here/keys.sh"
# checks: a folder of this step's own, for what it checks; work: the release while it is made.
checks='' work=''
trap 'trap "" HUP INT TERM; openpgp_close; rm -rf ${checks:+"$checks"} ${work:+"$work"}' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

facts=$(cmake -D "fields=NAME VERSION RELEASE_EPOCH" -P "$here/../cmake/facts.cmake" 2>&1) ||
  fail "the release's facts are not known: $facts"
{ read -r program; read -r version; read -r epoch; } <<<"$facts"
[ "$epoch" -le "$(date +%s)" ] ||
  fail "the release is dated $(date -u -d "@$epoch" '+%F %T UTC') (RELEASE_EPOCH of cmake/facts.cmake), ahead of now:" \
    "users' apt would refuse its repository as not valid yet until then; make the release on that day, or date it today"
[ ! -e "$out" ] || [ -z "$(ls -A "$out")" ] ||
  fail "$out is not empty: a release is made into a new or empty folder, so that nothing of an earlier one stays"
checks=$(mktemp -d)

# This version's packages, by their absolute paths, and what they need signed.
builds=() packages=() static=() others=0 debs=no windows=no
for build in "$@"; do
  [ -d "$build" ] || fail "$build: no such folder"
  build=$(cd "$build" && pwd)
  builds+=("$build")
  found=0
  for package in "$build/$program"[-_]*; do
    case $package in
    *.zip | *.msi | *.tar.gz | *.deb | *.wasm) ;;
    *) continue ;;
    esac
    name=${package##*/}
    case $name in
    "$program-$version-"* | *_"$version"-[0-9]*_*.deb) ;;
    *)
      others=$((others + 1))
      continue
      ;;
    esac
    (cd "$build" && sha256sum --status -c "$name.sha256" 2>/dev/null) ||
      fail "$package does not match its SHA-256 file, $name.sha256: pack it again"
    case $name in
    *.deb) debs=yes ;;
    *.msi | *windows*.zip) windows=yes ;;
    *-linux-*-static.tar.gz) static+=("$build") ;;
    esac
    packages+=("$package")
    found=$((found + 1))
  done
  [ "$found" -gt 0 ] || fail "$build holds no packages of $version: run cpack for it first"
done

# needs SETTING WHAT: the release needs the key that SETTING names.
needs() {
  [ -n "${!1+set}" ] ||
    fail "$1 is not set: it names $2 (packaging/release.sh --unsigned makes a release for tests, which is signed by nothing)"
}
# authenticode FILE WHAT: FILE carries a signature by the certificate of HELLO_AUTHENTICODE_CERT,
# and a time-stamp, without which the signature fails once the certificate expires. osslsigncode
# reports a time-stamp that does not verify, or none, and succeeds all the same.
authenticode() {
  osslsigncode verify -CAfile "$chain" ${timestamp_ca[@]+"${timestamp_ca[@]}"} -require-leaf-hash "sha256:$leaf_hash" \
    -in "$1" >"$checks/verify.log" 2>&1 </dev/null ||
    fail "$2 is not signed by the certificate of HELLO_AUTHENTICODE_CERT ($leaf_subject):" \
      "$(grep -iE 'error|failed|mismatch' "$checks/verify.log" | tr '\n' ' ')"
  grep -q '^Timestamp Server Signature verification: ok' "$checks/verify.log" ||
    fail "$2 carries no time-stamp that verifies, so its signature would fail once the certificate expires:" \
      "$(grep -i 'timestamp' "$checks/verify.log" | tr '\n' ' ')(sign it with HELLO_AUTHENTICODE_TIMESTAMP_URL set;" \
      "HELLO_AUTHENTICODE_TIMESTAMP_CA names the server's certificate authorities where the system's lack them)"
}
# certificate_time WHEN: the certificate's notBefore or notAfter, in seconds since 1970.
certificate_time() { date -d "$(openssl x509 -in "$checks/leaf.pem" -noout "-$1" | cut -d= -f2)" +%s; }

if [ "$signed" = yes ]; then
  # SHA256SUMS is always signed. The key's second line is base64: its signature algorithm, then
  # its key derivation, "Sc" (scrypt) for a key with a password and two zero bytes for one without.
  needs HELLO_MINISIGN_KEY "the minisign secret key that signs SHA256SUMS"
  secret_file HELLO_MINISIGN_KEY
  minisign_password=/dev/null
  if [ "$(sed -n 2p "$HELLO_MINISIGN_KEY" | base64 -d 2>/dev/null | head -c 4 | tail -c 2 | od -An -tx1 | tr -d ' ')" = 5363 ]; then
    [ -n "${HELLO_MINISIGN_PASSWORD_FILE+set}" ] ||
      fail "$HELLO_MINISIGN_KEY has a password, and HELLO_MINISIGN_PASSWORD_FILE, the file that holds it, is not set"
    secret_file HELLO_MINISIGN_PASSWORD_FILE
    minisign_password=$HELLO_MINISIGN_PASSWORD_FILE
  fi
  # minisign_sign FILE: signs FILE, saying which release it belongs to.
  minisign_sign() {
    minisign -S -s "$HELLO_MINISIGN_KEY" -t "$program $version, released $(date -u -d "@$epoch" +%F)" -m "$1" \
      <"$minisign_password" >"$checks/minisign.log" 2>&1 ||
      fail "minisign could not sign with HELLO_MINISIGN_KEY: $(tr '\n' ' ' <"$checks/minisign.log")"
  }
  printf 'a signature that nobody sees\n' >"$checks/try"
  minisign_sign "$checks/try"

  if [ "$debs" = yes ]; then
    needs HELLO_OPENPGP_KEY "the OpenPGP secret key that signs the APT repository of the .deb packages"
    openpgp_open
    openpgp_try "$(openpgp_signed_at "$epoch")"
    openpgp_close
  fi

  if [ "$windows" = yes ]; then
    needs HELLO_AUTHENTICODE_CERT "the certificate that the Windows packages are signed with, first in its file"
    [ -n "$HELLO_AUTHENTICODE_CERT" ] || fail "HELLO_AUTHENTICODE_CERT is set but empty: it must name a file"
    [ -f "$HELLO_AUTHENTICODE_CERT" ] || fail "HELLO_AUTHENTICODE_CERT names $HELLO_AUTHENTICODE_CERT, which is not there"
    # The first certificate of a PEM file, or the one of a DER file, is the signer's.
    chain=$HELLO_AUTHENTICODE_CERT
    if ! openssl x509 -in "$chain" -out "$checks/leaf.pem" 2>/dev/null; then
      openssl x509 -inform DER -in "$chain" -out "$checks/leaf.pem" 2>/dev/null ||
        fail "HELLO_AUTHENTICODE_CERT names $chain, which holds no certificate (PEM or DER)"
      chain=$checks/leaf.pem
    fi
    leaf_subject=$(openssl x509 -in "$checks/leaf.pem" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
    leaf_hash=$(openssl x509 -in "$checks/leaf.pem" -outform DER | sha256sum | cut -d' ' -f1)
    now=$(date +%s)
    [ "$(certificate_time enddate)" -gt "$now" ] ||
      fail "the certificate of HELLO_AUTHENTICODE_CERT ($leaf_subject) expired on $(date -u -d "@$(certificate_time enddate)" '+%F %T UTC')"
    [ "$(certificate_time startdate)" -le "$now" ] ||
      fail "the certificate of HELLO_AUTHENTICODE_CERT ($leaf_subject) is not valid before $(date -u -d "@$(certificate_time startdate)" '+%F %T UTC')"
    timestamp_ca=()
    if [ -n "${HELLO_AUTHENTICODE_TIMESTAMP_CA+set}" ]; then
      [ -f "$HELLO_AUTHENTICODE_TIMESTAMP_CA" ] ||
        fail "HELLO_AUTHENTICODE_TIMESTAMP_CA names ${HELLO_AUTHENTICODE_TIMESTAMP_CA:-nothing}, which is not there"
      timestamp_ca=(-TSA-CAfile "$HELLO_AUTHENTICODE_TIMESTAMP_CA")
    fi
  fi
fi

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.XXXXXX")
work=$(cd "$work" && pwd)
for package in "${packages[@]}"; do
  name=${package##*/}
  if [ "$signed" = yes ]; then
    case $name in
    *.msi) authenticode "$package" "$package" ;;
    *windows*.zip)
      rm -rf "$checks/zip" && mkdir "$checks/zip"
      (cd "$checks/zip" && cmake -E tar xf "$package" hello.exe)
      authenticode "$checks/zip/hello.exe" "hello.exe in $package"
      ;;
    esac
  fi
  if [ -e "$work/$name" ]; then
    cmp -s "$package" "$work/$name" || fail "two different packages are named $name; one is $package"
  else
    cp "$package" "$work/"
  fi
done

said=$("$here/source.sh" "$work/source" 2>&1) || fail "the source release could not be made: $said"
mv "$work"/source/*.tar.gz "$work/"
rm -r "$work/source"

if [ ${#static[@]} -gt 0 ]; then
  said=$("$here/oci.sh" "$work/oci" "${static[@]}" 2>&1) || fail "the container image could not be made: $said"
  mv "$work"/oci/*.tar "$work"/oci/*.digest "$work/"
  rm -r "$work/oci"
fi

# The APT repository of the .deb packages, signed with HELLO_OPENPGP_KEY, and its keyring.
unsigned=()
[ "$signed" = yes ] || unsigned=(-u HELLO_OPENPGP_KEY -u HELLO_OPENPGP_PASSWORD_FILE)
if [ "$debs" = yes ]; then
  said=$(env ${unsigned[@]+"${unsigned[@]}"} "$here/apt-repository.sh" "$work" "$work"/*.deb 2>&1) ||
    fail "the APT repository could not be made: $said"
  echo "${said//$work/$out}"
fi

# The bill of materials names the signers that were used.
tools=(-u HELLO_MINISIGN_KEY -u HELLO_AUTHENTICODE_CERT)
[ "$signed" = no ] || tools=()
[ "$signed" = no ] || [ "$windows" = yes ] || tools=(-u HELLO_AUTHENTICODE_CERT)
said=$(env ${tools[@]+"${tools[@]}"} "$here/sbom/bom.sh" "$work" "${builds[@]}" 2>&1) ||
  fail "the bill of materials could not be made: $said"

(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$checks/SHA256SUMS"
mv "$checks/SHA256SUMS" "$work/"
files=$(wc -l <"$work/SHA256SUMS")
if [ "$signed" = yes ]; then
  minisign_sign "$work/SHA256SUMS"
  echo "$out/SHA256SUMS.minisig signs it"
else
  echo "$out is not signed (--unsigned): SHA256SUMS has no minisign signature, apt/ no OpenPGP signature," \
    "and no Windows package was checked for its Authenticode signature"
fi

find "$work" -type d -exec chmod 0755 {} +
find "$work" -type f -exec chmod 0644 {} +
[ ! -d "$out" ] || rmdir "$out"
mv "$work" "$out"
work=''
[ "$others" -eq 0 ] || echo "left out, as the build folders hold them for other versions than $version: $others packages"
echo "$out/SHA256SUMS lists $files files"
