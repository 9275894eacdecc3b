#!/usr/bin/env bash
# Publishes the release's container image to a registry, signed, for users who pull it rather
# than download the archive. Copies every platform of ARCHIVE (made by packaging/oci.sh) to
# REPOSITORY:VERSION, VERSION being the archive's own, with skopeo. The registry keeps the index
# as it is, so its digest is the one that the release lists in hello-VERSION-oci.digest.
#
# The index and each image are signed with containers' simple signing, which Debian's podman and
# skopeo check (their sigstore support is switched off). The key is the OpenPGP key that signs
# the APT repository, so that users trust one keyring: HELLO_OPENPGP_KEY names it, and
# HELLO_OPENPGP_PASSWORD_FILE its passphrase, if it has one. The signatures are written into the
# folder SIGNATURES, laid out as a registries.d `lookaside` reads them:
# SIGNATURES/PATH@sha256=HEX/signature-1, PATH being REPOSITORY without its host. Serve that folder
# from the web address that users name in their registries.d (doc/installing.md); it may hold
# the signatures of earlier releases, which stay.
#
# The registry's certificate is checked as podman checks it: against the system's authorities
# and /etc/containers/certs.d/HOST:PORT/. TLS checking stays on whatever registries.conf says.
# Credentials are those of `skopeo login`.
#
# usage: packaging/publish-image.sh ARCHIVE REPOSITORY SIGNATURES
#   REPOSITORY  the image's name, with the registry's host first: registry.example/hello
# Needs skopeo and gpg (Debian: skopeo gpg gpg-agent).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 ARCHIVE REPOSITORY SIGNATURES" >&2; exit 2; }
archive=$1 repository=$2 signatures=$3
fail() { echo "$0: $*" >&2; exit 1; }

# The key is checked and held as the release step holds it (packaging/keys.sh): in a gpg home of
# its own under TMPDIR. However the script ends, a signal included, skopeo is stopped, the home's
# gpg-agent too, and the home and the work folder are removed.
. "$(dirname "$0")/keys.sh"
work="" child=""
clean_up() {
  trap "" HUP INT TERM
  set +e
  if [ -n "$child" ]; then
    kill -TERM -- "-$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  openpgp_close
  [ -z "$work" ] || rm -rf "$work"
}
# bash runs the EXIT trap also when a signal ends it. The traps below make SIGINT end it too when
# it comes while a command runs in the foreground, which bash would take as handled by the command.
trap 'clean_up' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# run COMMAND...: COMMAND in a process group of its own, which a signal to this script stops
# at once rather than after COMMAND has ended.
run() {
  local status=0
  setsid "$@" </dev/null &
  child=$!
  wait "$child" || status=$?
  child=""
  return "$status"
}

[ -f "$archive" ] || fail "$archive: no such file"
# The name goes into skopeo's configuration below, so it must be a plain image name: a host, a
# path, and no tag or digest, which the version takes.
[[ $repository =~ ^([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)*[a-z0-9]([a-z0-9-]*[a-z0-9])?(:[0-9]+)?(/[a-z0-9]+([._-]+[a-z0-9]+)*)*$ ]] ||
  fail "REPOSITORY is $repository, not an image name such as registry.example/hello (lower case, with no tag or digest)"
host=${repository%%/*} path=${repository#*/}
[[ $repository == */* && ($host == *[.:]* || $host == localhost) ]] ||
  fail "REPOSITORY is $repository, which does not start with a registry's host and go on with a path, such as registry.example/hello"
# The version and the index's digest, from the layout's own index.json, as oci.sh writes it.
top=$(tar -xOf "$archive" index.json 2>/dev/null) || fail "$archive is no OCI image archive: it has no index.json"
version=$(sed -n 's/.*"org\.opencontainers\.image\.ref\.name":"hello:\([A-Za-z0-9_][A-Za-z0-9_.-]*\)".*/\1/p' <<<"$top")
digest=$(sed -n 's/.*"digest":"\(sha256:[0-9a-f]\{64\}\)".*/\1/p' <<<"$top")
[ -n "$version" ] && [ -n "$digest" ] || fail "$archive names no index hello:VERSION: is it made by packaging/oci.sh?"

[ -n "${HELLO_OPENPGP_KEY+set}" ] || fail "HELLO_OPENPGP_KEY is not set: it names the OpenPGP key that signs the image"
openpgp_open
openpgp_try "$(date +%s)"
# skopeo finds the key through GNUPGHOME, and runs in another folder, so it is given the
# passphrase file by its full path.
export GNUPGHOME=$openpgp_home
fingerprint=$openpgp_fingerprint
password=$openpgp_password
[ "$password" = /dev/null ] || password=$(cd "$(dirname "$password")" && pwd)/${password##*/}
work=$(mktemp -d)

# url_path PATH: PATH percent-encoded, byte by byte, as a file: URL holds it.
url_path() {
  local LC_ALL=C i c encoded=""
  for ((i = 0; i < ${#1}; i++)); do
    c=${1:i:1}
    case $c in
    [A-Za-z0-9/._~-]) encoded+=$c ;;
    *) encoded+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$encoded"
}
# skopeo's own settings, not this machine's: the archive is the only source it may read, and the
# signatures go into SIGNATURES.
mkdir -p "$signatures"
signatures=$(cd "$signatures" && pwd)
printf '{"default":[{"type":"reject"}],"transports":{"oci-archive":{"":[{"type":"insecureAcceptAnything"}]}}}\n' \
  >"$work/policy.json"
mkdir "$work/registries.d"
printf 'docker:\n  %s:\n    lookaside-staging: file://%s\n' "$repository" "$(url_path "$signatures")" \
  >"$work/registries.d/publish.yaml"
ln -s "$(cd "$(dirname "$archive")" && pwd)/${archive##*/}" "$work/image.tar"
skopeo=(skopeo --policy "$work/policy.json" --registries.d "$work/registries.d")
sign=(--sign-by "$fingerprint")
[ "$password" = /dev/null ] || sign+=(--sign-passphrase-file "$password")

# --preserve-digests: skopeo fails rather than convert the index or an image, which would change
# its digest. oci-archive: takes a path up to its first colon, so the archive goes by a link.
run env -C "$work" "${skopeo[@]}" copy --quiet --all --preserve-digests --dest-tls-verify=true "${sign[@]}" \
  "oci-archive:image.tar:hello:$version" "docker://$repository:$version" >"$work/log" 2>&1 ||
  fail "skopeo could not publish $repository:$version: $(tr '\n' ' ' <"$work/log")"

# What the registry now serves for the tag must be the archive's index, and its signature good.
run "${skopeo[@]}" inspect --raw --tls-verify=true "docker://$repository:$version" >"$work/index.json" 2>"$work/log" ||
  fail "skopeo could not read $repository:$version back: $(tr '\n' ' ' <"$work/log")"
served=sha256:$(sha256sum "$work/index.json" | cut -d' ' -f1)
[ "$served" = "$digest" ] || fail "the registry serves $repository:$version as $served, not as the archive's index $digest"
signature=$signatures/$path@sha256=${digest#sha256:}/signature-1
run skopeo standalone-verify "$work/index.json" "$repository:$version" "$fingerprint" "$signature" >"$work/log" 2>&1 ||
  fail "the signature $signature does not verify: $(tr '\n' ' ' <"$work/log")"
# A web server serves SIGNATURES: whatever the umask, all may read it.
chmod -R u=rwX,go=rX "$signatures"
echo "$repository:$version is $repository@$digest, signed by $fingerprint; the signatures are in $signatures/$path@sha256=*"
