#!/usr/bin/env bash
# Checks the release's container image as users pull it from a registry, published by
# packaging/publish-image.sh into a Distribution registry of the test's own, on 127.0.0.1 with TLS
# from a certificate authority that the test makes:
# - SHA256SUMS lists hello-VERSION-oci.digest, which holds the digest of the archive's index;
# - publish-image.sh refuses, before it pushes anything, a registry whose certificate it cannot
#   check (even one that registries.conf calls insecure), and each unusable key or setting;
# - it publishes, leaving no key material and no gpg-agent, and a signal while it holds the key
#   leaves none either;
# - the registry serves the archive's index and every blob of it, byte for byte, and the
#   signatures are laid out as a lookaside reads them, one for the index and one for each image;
# - podman, set up as doc/installing.md says (the release's keyring in a signedBy policy, the
#   signatures served over HTTP on 127.0.0.1), pulls and runs this machine's image with arguments,
#   and arm64's under QEMU; it refuses the repository with no signatures, signatures by another
#   key, another image pushed under the signed tag, and a signature copied to that image;
# - Docker pulls the image by that digest and runs it, as doc/installing.md says.
#
# usage: registry.sh RELEASE, with HELLO_OPENPGP_KEY naming the key that signed RELEASE/apt
# Needs root, docker-registry, openssl, python3, skopeo, podman, runc, dockerd and docker
# (Debian: docker-registry openssl python3 skopeo podman runc docker.io), gpg and what
# tests/release/isolated.sh needs.

# The test runs in network and mount namespaces of its own. Its registry and web server listen on
# 127.0.0.1 there, where no other program holds a port, and /etc/containers, /etc/docker, /run,
# /var/lib, /var/cache and /opt are folders of its own, which podman, skopeo and Docker read and
# write by paths that they take from nowhere else. Nothing of this machine changes.
if [ -z "${HELLO_REGISTRY_TEST_NAMESPACES-}" ]; then
  HELLO_REGISTRY_TEST_NAMESPACES=yes exec unshare --net --mount --propagation private "$BASH" "$0" "$@"
fi
unset HELLO_REGISTRY_TEST_NAMESPACES

. "$(dirname "$0")/../lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 RELEASE" >&2; exit 2; }
release=$(cd "$1" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
publish=$here/../../packaging/publish-image.sh
. "$here/isolated.sh"
[ -f "${HELLO_OPENPGP_KEY-}" ] || { echo "$0: HELLO_OPENPGP_KEY names no key file" >&2; exit 1; }
version=$(cmake -D fields=VERSION -P "$here/../../cmake/facts.cmake") || exit 1
# The table of targets' platforms, "WHERE ARCH VARIANT DEBIAN" a line each.
targets=$(cmake -D "fields=OCI_ARCH OCI_VARIANT DEBIAN" -P "$here/../../cmake/targets.cmake") || exit 1
# Debian's Python, which starts faster than one that a version manager puts first on PATH.
python=python3
[ ! -x /usr/bin/python3 ] || python=/usr/bin/python3
archive=$release/hello-$version-oci.tar
keyring=$release/hello-archive-keyring.gpg
for file in "$archive" "$release/hello-$version-oci.digest" "$keyring"; do
  [ -f "$file" ] || { echo "$0: the release has no ${file##*/}" >&2; exit 1; }
done

ip link set lo up || exit 1
for dir in run etc-containers etc-docker home tmp docker; do mkdir "$scratch/$dir"; done
{ mount --bind "$scratch/run" /run && mount --bind "$scratch/etc-containers" /etc/containers &&
  mount --bind "$scratch/etc-docker" /etc/docker && mount -t tmpfs tmpfs /var/lib &&
  mount -t tmpfs tmpfs /var/cache && mount -t tmpfs tmpfs /opt; } || exit 1
# The clients read the user's configuration first, from HOME and the XDG folders.
export HOME=$scratch/home
unset XDG_RUNTIME_DIR XDG_CONFIG_HOME DOCKER_HOST DOCKER_CONFIG REGISTRY_AUTH_FILE CONTAINERS_CONF \
  CONTAINERS_STORAGE_CONF CONTAINERS_REGISTRIES_CONF GNUPGHOME

# The key files, which publish-image.sh wants readable by their owner alone, whatever the umask.
# keep_key FILE NAME: a copy of the key FILE as $scratch/NAME.asc, mode 0600.
keep_key() { install -m 600 "$1" "$scratch/$2.asc" || exit 1; }
keep_key "$HELLO_OPENPGP_KEY" release

# The archive's layout, its index's digest, and its images: "DIGEST ARCH VARIANT" a line each.
mkdir "$scratch/layout" && tar -xf "$archive" -C "$scratch/layout" || exit 1
read -r index < <(sed -n 's/.*"digest":"\(sha256:[0-9a-f]*\)".*/\1/p' "$scratch/layout/index.json")
images=$("$python" -c 'import json, sys
for m in json.load(open(sys.argv[1]))["manifests"]:
    p = m["platform"]
    print(m["digest"], p["architecture"], p.get("variant", "-"))' "$scratch/layout/blobs/sha256/${index#sha256:}")
matches "SHA256SUMS lists hello-$version-oci.digest" "$(cat "$release/SHA256SUMS")" \
  "^[0-9a-f]{64}  hello-$version-oci\\.digest\$"
equals "  which holds the digest of the archive's index" "$(cat "$release/hello-$version-oci.digest")" \
  "sha256:$(sha256sum "$scratch/layout/blobs/sha256/${index#sha256:}" | cut -d' ' -f1)"

# A certificate authority, and the registry's certificate for 127.0.0.1 that it signs.
tls=$scratch/tls
mkdir "$tls"
{ openssl req -x509 -newkey ed25519 -nodes -keyout "$tls/ca.key" -out "$tls/ca.crt" -days 2 -subj '/CN=hello test CA' &&
  openssl req -newkey ed25519 -nodes -keyout "$tls/registry.key" -out "$tls/registry.csr" -subj /CN=127.0.0.1 &&
  openssl x509 -req -in "$tls/registry.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
    -extfile <(echo subjectAltName=IP:127.0.0.1) -out "$tls/registry.crt"; } >"$tls/log" 2>&1 ||
  { echo "$0: no certificates could be made: $(cat "$tls/log")" >&2; exit 1; }
host=127.0.0.1:5000
repository=$host/hello
signatures=$scratch/signatures
mkdir "$signatures"

# The daemons: the registry, a web server for the signatures, and Docker, each stopped at the end
# by its pid and waited for. Docker and the containerd that it starts are in a PID namespace of
# their own, which ends with dockerd.
declare -A daemon=()
cat >"$scratch/registry.yml" <<EOF_YAML
version: 0.1
log:
  level: warn
storage:
  filesystem:
    rootdirectory: $scratch/registry
http:
  addr: $host
  tls:
    certificate: $tls/registry.crt
    key: $tls/registry.key
EOF_YAML
# stop NAME: the daemon stopped; the launcher of dockerd by stopping dockerd, its one child.
stop() {
  local pid=${daemon[$1]} child waited=0
  unset "daemon[$1]"
  child=$(cat "/proc/$pid/task/$pid/children" 2>/dev/null)
  kill -TERM ${child:-$pid} 2>/dev/null
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
# The cgroups that the runtimes make for their containers outlive them: each that was not there
# before is removed at the end, once empty.
cgroups_before=$(find /sys/fs/cgroup -mindepth 2 -type d 2>/dev/null | LC_ALL=C sort)
remove_new_cgroups() {
  find /sys/fs/cgroup -mindepth 2 -type d 2>/dev/null | LC_ALL=C sort | comm -13 <(echo "$cgroups_before") - |
    LC_ALL=C sort -r | xargs -r rmdir 2>/dev/null
}
trap 'for name in "${!daemon[@]}"; do stop "$name"; done; remove_new_cgroups
  [ ! -d "$scratch/keys" ] || GNUPGHOME=$scratch/keys gpgconf --kill all; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM HUP
docker-registry serve "$scratch/registry.yml" >"$scratch/registry.log" 2>&1 &
daemon[registry]=$!
"$python" -m http.server --bind 127.0.0.1 --directory "$signatures" 8080 >"$scratch/web.log" 2>&1 &
daemon[web]=$!
unshare --pid --fork --kill-child --mount-proc dockerd --iptables=false --bridge=none \
  --data-root "$scratch/docker/data" >"$scratch/docker/log" 2>&1 &
daemon[docker]=$!
# ready NAME COMMAND...: waits until COMMAND succeeds; fails when the daemon NAME has ended
# first, or COMMAND has not succeeded in two minutes, so that a daemon that hangs cannot hold the
# release step.
ready() {
  local name=$1 waited=0
  shift
  until "$@" >/dev/null 2>&1; do
    kill -0 "${daemon[$name]}" 2>/dev/null && [ "$waited" -lt 1200 ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}
# listens PORT: something accepts connections on 127.0.0.1:PORT.
listens() { (exec 3<>"/dev/tcp/127.0.0.1/$1"); }
ready registry listens 5000 || { echo "$0: the registry did not start: $(cat "$scratch/registry.log")" >&2; exit 1; }
ready web listens 8080 || { echo "$0: the web server did not start: $(cat "$scratch/web.log")" >&2; exit 1; }

# podman's and skopeo's configuration, in the test's /etc/containers: Debian's policy, which
# accepts any image, no registry to search, storage in $scratch, and what container_image.sh says
# a container needs here. A container can open no more files than this machine's hard limit
# allows, nor start more processes than podman itself may.
nofile=$(ulimit -Hn)
[ "$nofile" != unlimited ] || nofile=$(cat /proc/sys/fs/nr_open)
nproc=$(ulimit -Hu)
pid_max=$(cat /proc/sys/kernel/pid_max)
[ "$nproc" != unlimited ] && [ "$nproc" -le "$pid_max" ] || nproc=$pid_max
cat >/etc/containers/containers.conf <<EOF_CONF
[containers]
default_ulimits = ["nofile=$nofile:$nofile", "nproc=$nproc:$nproc"]
netns = "none"
[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "none"
tmp_dir = "$scratch/podman/tmp"
[network]
network_config_dir = "$scratch/podman/networks"
EOF_CONF
printf '[storage]\ndriver = "vfs"\ngraphroot = "%s/podman/storage"\nrunroot = "%s/podman/run"\n' "$scratch" "$scratch" \
  >/etc/containers/storage.conf
printf 'unqualified-search-registries = []\n' >/etc/containers/registries.conf
printf '{"default": [{"type": "insecureAcceptAnything"}]}\n' >/etc/containers/policy.json

# Keys for the refusals, in one GNUPGHOME: one made three days ago that expired a day later, one
# that expires in ten days, a revoked one, and another key for signatures. And the release's key
# under a passphrase, as a maintainer's key is (doc/packaging.md), which publishes.
keys=$scratch/keys
mkdir -m 700 "$keys"
declare -A fingerprint=()
# make_key NAME EXPIRY [GPG_OPTION...]: a new Ed25519 key, protected by the passphrase in
# $scratch/passphrase, that expires after EXPIRY (gpg's "never", "10d" ...). Its fingerprint is
# ${fingerprint[NAME]}.
make_key() {
  local name=$1 expiry=$2
  shift 2
  GNUPGHOME=$keys gpg --batch --quiet --pinentry-mode loopback --passphrase-file "$scratch/passphrase" "$@" \
    --quick-generate-key "hello test key $name" ed25519 sign "$expiry" 2>>"$keys/log" &&
    fingerprint[$name]=$(GNUPGHOME=$keys gpg --batch --with-colons --list-secret-keys "=hello test key $name" 2>>"$keys/log" |
      awk -F: '/^fpr:/ { print $10; exit }') && [ -n "${fingerprint[$name]}" ] ||
    { echo "$0: the key $name could not be made: $(cat "$keys/log")" >&2; exit 1; }
}
# export_key NAME: the key's secret part as $scratch/NAME.asc, mode 0600.
export_key() {
  (umask 077 && GNUPGHOME=$keys gpg --batch --quiet --pinentry-mode loopback --passphrase-file "$scratch/passphrase" \
    --armor --export-secret-keys "${fingerprint[$1]}" >"$scratch/$1.asc") 2>>"$keys/log" ||
    { echo "$0: the key $1 could not be exported: $(cat "$keys/log")" >&2; exit 1; }
}
: >"$scratch/passphrase"
make_key other never
make_key expired 1d --faked-system-time "$(($(date +%s) - 3 * 86400))!"
make_key soon 10d
make_key revoked never
sed 's/^:-----BEGIN/-----BEGIN/' "$keys/openpgp-revocs.d/${fingerprint[revoked]}.rev" |
  GNUPGHOME=$keys gpg --batch --quiet --import 2>>"$keys/log" || exit 1
echo 'a passphrase' >"$scratch/passphrase"
chmod 600 "$scratch/passphrase"
GNUPGHOME=$keys gpg --batch --quiet --import "$scratch/release.asc" 2>>"$keys/log" &&
  fingerprint[locked]=$(GNUPGHOME=$keys gpg --batch --with-colons --show-keys "$keyring" | awk -F: '/^fpr:/ { print $10; exit }') &&
  GNUPGHOME=$keys gpg --batch --pinentry-mode loopback --passphrase-file "$scratch/passphrase" \
    --passwd "${fingerprint[locked]}" 2>>"$keys/log" ||
  { echo "$0: the release's key could not be given a passphrase: $(cat "$keys/log")" >&2; exit 1; }
for name in expired soon revoked locked; do export_key "$name"; done
GNUPGHOME=$keys gpgconf --kill all
keep_key "$scratch/release.asc" open
chmod 644 "$scratch/open.asc"
install -m 644 "$scratch/passphrase" "$scratch/open-passphrase"

# publishes NAME KEY PASSPHRASE REPOSITORY: publish-image.sh publishes the archive to REPOSITORY
# with the key $scratch/KEY.asc (none for -) and the passphrase file PASSPHRASE (none for -),
# into $scratch/NAME, saying what it did in $scratch/NAME.log. Its TMPDIR is $scratch/tmp.
publishes() {
  local name=$1 settings=()
  [ "$2" = - ] || settings+=("HELLO_OPENPGP_KEY=$scratch/$2.asc")
  [ "$3" = - ] || settings+=("HELLO_OPENPGP_PASSWORD_FILE=$3")
  env -u HELLO_OPENPGP_KEY -u HELLO_OPENPGP_PASSWORD_FILE TMPDIR="$scratch/tmp" "${settings[@]}" \
    "$publish" "$archive" "$4" "$scratch/$name" >"$scratch/$name.log" 2>&1
}
# leaves_nothing SENTENCE: publish-image.sh left nothing in its TMPDIR and no gpg-agent running
# that was started there.
leaves_nothing() {
  nothing "$1 leaves nothing in TMPDIR" "$(ls -A "$scratch/tmp")"
  nothing "$1 leaves no gpg-agent running" \
    "$(ps -C gpg-agent -o stat=,args= | awk -v tmp="$scratch/tmp/" '$1 !~ /^Z/ && index($0, tmp)')"
}

# The registry's certificate is checked, also where registries.conf says that the registry is
# insecure: here its authority is not trusted yet.
printf 'unqualified-search-registries = []\n[[registry]]\nlocation = "%s"\ninsecure = true\n' "$host" \
  >/etc/containers/registries.conf
fails "publish-image.sh refuses a registry whose certificate no trusted authority signed, which registries.conf calls insecure" \
  publishes untrusted release - "$repository"
matches "  saying why" "$(cat "$scratch/untrusted.log")" 'could not publish .*certificate signed by unknown authority'
printf 'unqualified-search-registries = []\n' >/etc/containers/registries.conf
mkdir -p "/etc/containers/certs.d/$host"
cp "$tls/ca.crt" "/etc/containers/certs.d/$host/ca.crt"
# nothing_pushed SENTENCE: the registry has no image under the version, now that the test trusts
# its authority.
nothing_pushed() {
  matches "$1" "$(skopeo inspect --raw "docker://$repository:$version" 2>&1)" 'manifest unknown'
}
nothing_pushed "  and pushes nothing"

# The settings that publish-image.sh refuses before it pushes anything: SENTENCE|KEY|PASSPHRASE|
# REPOSITORY|what it says.
while IFS='|' read -r sentence key passphrase name says <&3; do
  fails "publish-image.sh refuses $sentence" publishes refused "$key" "$passphrase" "$name"
  matches "  saying so" "$(cat "$scratch/refused.log")" "$says"
  succeeds "  and writes no signature" test ! -e "$scratch/refused"
done 3<<EOF_CASES
no HELLO_OPENPGP_KEY|-|-|$repository|HELLO_OPENPGP_KEY is not set
a key file that others can read|open|-|$repository|open\\.asc, which others can read or change \\(mode 644\\)
an expired key|expired|-|$repository|expired on [0-9]{4}-[0-9]{2}-[0-9]{2}
a revoked key|revoked|-|$repository|was revoked on [0-9]{4}-[0-9]{2}-[0-9]{2}
a key that expires within 30 days|soon|-|$repository|expires on [0-9]{4}-[0-9]{2}-[0-9]{2}, within 30 days
a key with a passphrase and no passphrase file|locked|-|$repository|needs HELLO_OPENPGP_PASSWORD_FILE
a passphrase file that others can read|locked|$scratch/open-passphrase|$repository|open-passphrase, which others can read or change \\(mode 644\\)
a REPOSITORY with a tag|release|-|$repository:latest|not an image name
a REPOSITORY with no registry's host|release|-|hello|does not start with a registry's host
EOF_CASES
nothing_pushed "  and nothing was pushed"
leaves_nothing "  publish-image.sh, refusing,"

succeeds "publish-image.sh publishes the release's image to $repository:$version, signed by its key with a passphrase" \
  publishes signatures locked "$scratch/passphrase" "$repository"
leaves_nothing "  it"
# The signatures, as a lookaside has them: one for the index, one for each image.
equals "  the signatures: one for the index, one for each image, as a lookaside reads them" \
  "$(cd "$signatures" && find . -type f | LC_ALL=C sort)" \
  "$(printf '%s\n' "$index" $(cut -d' ' -f1 <<<"$images") | sed 's|^sha256:\(.*\)|./hello@sha256=\1/signature-1|' | LC_ALL=C sort)"
nothing "  which all may read" "$(find "$signatures" ! -perm -a+r)"
equals "  the registry serves the archive's index under $version" \
  "sha256:$(skopeo inspect --raw "docker://$repository:$version" | sha256sum | cut -d' ' -f1)" "$index"

# podman and skopeo as doc/installing.md sets them up, with the test's registry and web server.
setup=$(awk '/^#+ / { section = ($0 == "### From a registry") } section && /^```/ { code = !code; n += code; next }
  section && code { print n, $0 }' "$here/../../doc/installing.md")
# documented N: the Nth block of the section, with the test's names for the document's.
documented() {
  sed -n "s/^$1 //p" <<<"$setup" |
    sed "s|REPOSITORY|$repository|g; s|LOOKASIDE|http://127.0.0.1:8080|g; s|VERSION|$version|g"
}
succeeds "doc/installing.md's set-up for podman runs as written" sh -ec "cd \"\$1\" && $(documented 1)" sh "$release"
equals "  and gives policy.json the entry for $repository that the document shows" \
  "$("$python" -c 'import json, sys
print(json.load(open("/etc/containers/policy.json"))["transports"]["docker"] == json.loads("{" + sys.argv[1] + "}")["docker"])' \
    "$(documented 2)" 2>&1)" True

# Every platform, through the policy: the index is signed, and every blob is the archive's.
succeeds "skopeo copies every platform from $repository:$version, through the policy" \
  skopeo copy -q --all --remove-signatures "docker://$repository:$version" "oci:$scratch/pulled:hello"
succeeds "  the archive's blobs, byte for byte" diff -r "$scratch/layout/blobs" "$scratch/pulled/blobs"

# as_documented COMMAND: COMMAND as written, in the release's folder.
as_documented() { (cd "$release" && sh -c "$1") >"$out" 2>"$err"; }
# run_documented N: the lines of the Nth block, each checked: one that says what it prints
# prints just that, and nothing on stderr; any other line succeeds.
run_documented() {
  local line command prints
  while read -r line <&3; do
    command=$(sed 's/ *#.*//' <<<"$line")
    prints=$(sed -n 's/.*# prints: //p' <<<"$line")
    if [ -n "$prints" ]; then
      expect "the documented $command prints: $prints" "$prints" as_documented "$command"
    else
      succeeds "the documented $command succeeds" as_documented "$command"
    fi
  done 3< <(documented "$1")
}
run_documented 3
podman_run() { podman run --rm "$@" >"$out" 2>"$err"; }
expect "  and runs it, given arguments: it writes the greeting" "$greeting" podman_run "$repository:$version" a b c

# arm64's image, by its own signature, run under QEMU in the isolated namespace.
read -r arch variant debian < <(awk '$4 == "arm64" { print $2, $3, $4 }' <<<"$targets")
if [ "$variant" = - ]; then platform=linux/$arch; else platform=linux/$arch/$variant; fi
id=$(podman pull -q --platform "$platform" "$repository:$version" 2>"$err")
equals "podman pulls the $platform image through the policy" \
  "$(podman image inspect -f '{{.Os}}/{{.Architecture}}' "${id:-(none: $(one_line "$(cat "$err")"))}" 2>&1)" "linux/$arch"
if ! refused=$(isolated "$debian" true 2>&1); then
  skip "  and runs it under QEMU" "$refused"
else
  on_qemu() { isolated "$debian" podman run --rm "$@" >"$out" 2>"$err"; }
  expect "  and runs it, given arguments, under QEMU: it writes the greeting" "$greeting" on_qemu "$id" a b c
fi

# Docker, by the digest, as doc/installing.md says.
mkdir -p "/etc/docker/certs.d/$host"
cp "$tls/ca.crt" "/etc/docker/certs.d/$host/ca.crt"
if ready docker docker version; then
  run_documented 4
  docker_run() { docker run --rm "$@" >"$out" 2>"$err"; }
  expect "  and runs it, given arguments: it writes the greeting" "$greeting" docker_run "$repository@$index" a b c
else
  report "Docker starts" "dockerd ended, or did not answer: $(tail -n 3 "$scratch/docker/log" | tr '\n' ' ')"
fi

# What podman refuses. Each case changes what the registry and the web server serve, starting
# from the published state. The other image is this machine's, pushed in Docker's manifest
# format, which gives it another digest; it runs as well as the release's.
cp -a "$signatures" "$scratch/published"
read -r host_arch host_variant < <(awk '$1 == "host" { print $2, $3 }' <<<"$targets")
host_digest=$(awk -v arch="$host_arch" -v variant="$host_variant" '$2 == arch && $3 == variant { print $1 }' <<<"$images")
other_image() {
  skopeo copy -q --format v2s2 "oci-archive:$archive:hello:$version" "docker://$repository:$version" &&
    other=$(skopeo inspect --raw "docker://$repository:$version" | sha256sum | cut -d' ' -f1) && [ -n "$other" ]
}
# This machine's image signed by the other key, for the same name: podman checks that image's
# signature when it pulls the tag here.
signed_by_other_key() {
  local dir=$signatures/hello@sha256=${host_digest#sha256:}
  rm -f "$dir/signature-1" &&
    GNUPGHOME=$keys skopeo standalone-sign "$scratch/layout/blobs/sha256/${host_digest#sha256:}" \
      "$repository:$version" "${fingerprint[other]}" -o "$dir/signature-1"
}
no_signatures() { rm -rf "$signatures"/*; }
# The signature of this machine's image, copied to the other image's digest.
copied_signature() {
  other_image && mkdir "$signatures/hello@sha256=$other" &&
    cp "$signatures/hello@sha256=${host_digest#sha256:}/signature-1" "$signatures/hello@sha256=$other/"
}
podman rmi -a -f >/dev/null 2>&1
# Each case starts from the published signatures; those that push another image come last.
while IFS='|' read -r sentence change says <&3; do
  rm -rf "$signatures"/* && cp -a "$scratch/published"/. "$signatures"/ && "$change" ||
    { report "podman refuses $sentence" "the case could not be set up"; continue; }
  fails "podman refuses $sentence" podman pull -q "$repository:$version"
  matches "  saying why" "$(cat "$said")" "Source image rejected: $says"
  nothing "  and keeps no image" "$(podman images -q)"
done 3<<EOF_CASES
a repository with no signatures|no_signatures|A signature was required, but no signature exists
signatures by another key|signed_by_other_key|Invalid GPG signature
another image pushed under the signed tag|other_image|A signature was required, but no signature exists
a signature copied to another image|copied_signature|Signature for digest .* does not match
EOF_CASES

# A signal while publish-image.sh holds the key: the run is stopped where skopeo would sign, by a
# skopeo that says so and waits. Then the signal goes to the script's process group, as Ctrl-C,
# CI stopping a leg and a closed terminal send it, or to the script alone, as `kill PID` does.
# Job control gives the run a process group of its own. SIGINT is set back to its default for
# it: a shell without job control ignores SIGINT in what it starts in the background, and so does
# everything started from there, as CI's legs are, and bash cannot trap a signal ignored from the
# start.
mkdir "$scratch/stub"
mkfifo "$scratch/stub/ready"
printf '#!/bin/sh\necho "$$" >%q\nexec sleep 600\n' "$scratch/stub/ready" >"$scratch/stub/skopeo"
chmod +x "$scratch/stub/skopeo"
exec {ready}<>"$scratch/stub/ready"
while read -r signal to <&3; do
  # What a failed case left must not fail the next one. Removing a gpg-agent's home ends it.
  rm -rf "${scratch:?}"/tmp/*
  sentence="SIG$signal to publish-image.sh's $to while it signs"
  set -m
  PATH=$scratch/stub:$PATH TMPDIR=$scratch/tmp HELLO_OPENPGP_KEY=$scratch/release.asc env --default-signal=INT \
    "$publish" "$archive" "$repository" "$scratch/interrupted" >"$scratch/interrupted.log" 2>&1 &
  pid=$!
  set +m
  if ! read -r -t 60 stub <&"$ready"; then
    report "$sentence" "it never reached skopeo: $(one_line "$(cat "$scratch/interrupted.log")")"
    kill -KILL -- "-$pid"
    wait "$pid"
    continue
  fi
  if [ "$to" = group ]; then kill "-$signal" -- "-$pid"; else kill "-$signal" "$pid"; fi
  # A script that ignored the signal is stopped after a minute, and fails the case.
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL -- "-$pid" 2>/dev/null
  status=0
  wait "$pid" || status=$?
  case $status in
  0) report "$sentence ends it with a failure" "it exited 0" ;;
  137) report "$sentence ends it with a failure" "it was still running a minute later" ;;
  *) report "$sentence ends it with a failure" ;;
  esac
  running=$(ps -o stat= -p "$stub" | grep -v '^Z')
  nothing "  and stops its skopeo" "$running"
  [ -z "$running" ] || kill -KILL "$stub"
  leaves_nothing "  and"
done 3<<EOF_CASES
INT group
TERM group
HUP group
TERM script
EOF_CASES
exec {ready}<&-

finish
