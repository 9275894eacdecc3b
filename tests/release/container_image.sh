#!/usr/bin/env bash
# Checks the release's OCI image archive the way users run it:
# - every blob that a descriptor names is present, with the right digest and size;
# - the index, manifests and configs validate against the OCI JSON schemas, offline;
# - Docker's manifest names the first image, and skopeo reads each platform's image by name;
# - each platform's image, unpacked with umoci and run by crun, writes the greeting alone and
#   exits 0 (other CPUs under QEMU);
# - podman, containerd and Docker, each a private instance, run the commands of
#   doc/installing.md as written and the image with arguments; podman and containerd also run two
#   other CPUs' images under QEMU.
#
# usage: container_image.sh ARCHIVE
# Needs python3 with jsonschema and the OCI schemas, skopeo, umoci and crun (Debian:
# python3-jsonschema golang-github-opencontainers-image-spec-dev skopeo umoci crun), and for
# their cases podman, runc, containerd and Docker (podman runc containerd docker.io), and what
# tests/release/isolated.sh needs.

. "$(dirname "$0")/../lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 ARCHIVE" >&2; exit 2; }
archive=$(cd "$(dirname "$1")" && pwd)/${1##*/}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/isolated.sh"
# The version is the tree's, so that an archive of another release fails the checks of its names.
{ read -r version; read -r licence; } < <(cmake -D "fields=VERSION LICENSE" -P "$here/../../cmake/facts.cmake") ||
  exit 1
schemas=/usr/share/gocode/src/github.com/opencontainers/image-spec/schema
# The Python that has jsonschema: the first on PATH, or Debian's own.
for python in python3 /usr/bin/python3; do
  "$python" -c 'import jsonschema' 2>/dev/null && break
done

layout=$scratch/layout
equals "the archive is named after the release, version $version" "${archive##*/}" "hello-$version-oci.tar"
mkdir "$layout" && tar -xf "$archive" -C "$layout" || exit 1

# The files of the tree, which no history entry, label or annotation names: a user of the image
# has none of them.
tree=$here/../..
{ git -C "$tree" ls-files 2>/dev/null || (cd "$tree" && find . -path ./build -prune -o -type f -printf '%P\n'); } \
  >"$scratch/tree-files"

# The layout, read as the format has it: every descriptor from index.json down, each blob's digest
# and size, and each document against its schema; the layout names its index hello:VERSION, and
# docker.io/library/hello:VERSION for containerd; Docker's manifest.json names the first image by
# that whole name; each image's config has /hello as its entry point and sets nothing else but its
# labels, its history's one entry names no file of the tree, and its one layer holds /hello alone.
# Leaves in $scratch/platforms each image's platform, "architecture variant" (- for none), a line
# each.
"$python" - "$layout" "$schemas" "$scratch/platforms" "$version" "$scratch/tree-files" "$licence" >"$scratch/layout.log" 2>&1 <<'EOF_PYTHON'
import hashlib, io, json, os, sys, tarfile, urllib.parse, warnings
import jsonschema

# RefResolver serves every version of jsonschema that Debian has had; later ones call it old.
warnings.simplefilter("ignore", DeprecationWarning)

layout, schemas, platforms, version, tree_files, licence = sys.argv[1:7]
tree = [line.strip() for line in open(tree_files) if line.strip()]
problems = []
if not tree:
    problems.append("the list of the tree's files is empty: neither git nor find listed them")

def names_no_file_of_the_tree(values, what):
    for value in values:
        for path in tree:
            if path in value:
                problems.append(f"{what} names {path}, a file of the source tree: {value!r}")

def schema_file(uri):
    return json.load(open(os.path.join(schemas, os.path.basename(urllib.parse.urlparse(uri).path))))

def check(document, schema, what):
    schema = json.load(open(os.path.join(schemas, schema)))
    resolver = jsonschema.RefResolver("", schema, handlers={"https": schema_file, "http": schema_file})
    for error in jsonschema.Draft4Validator(schema, resolver=resolver).iter_errors(document):
        problems.append(f"{what} is not valid: {error.message}")

def blob(descriptor, what):
    algorithm, digest = descriptor["digest"].split(":")
    path = os.path.join(layout, "blobs", algorithm, digest)
    data = open(path, "rb").read()
    if hashlib.sha256(data).hexdigest() != digest:
        problems.append(f"{what}: its blob's digest is not {descriptor['digest']}")
    if len(data) != descriptor["size"]:
        problems.append(f"{what}: its blob holds {len(data)} bytes, its descriptor says {descriptor['size']}")
    return data

if json.load(open(os.path.join(layout, "oci-layout"))) != {"imageLayoutVersion": "1.0.0"}:
    problems.append("oci-layout is not the layout's version 1.0.0")
check(json.load(open(os.path.join(layout, "oci-layout"))), "image-layout-schema.json", "oci-layout")
top = json.load(open(os.path.join(layout, "index.json")))
check(top, "image-index-schema.json", "index.json")
names = [entry.get("annotations", {}) for entry in top["manifests"]]
wanted = {"org.opencontainers.image.ref.name": f"hello:{version}", "io.containerd.image.name": f"docker.io/library/hello:{version}"}
if names != [wanted]:
    problems.append(f"index.json names {names}, not the one index {wanted}")
found = []
firsts = []
for entry in top["manifests"]:
    index = json.loads(blob(entry, "the index"))
    check(index, "image-index-schema.json", "the index")
    for descriptor in index["manifests"]:
        platform = descriptor.get("platform", {})
        name = platform.get("architecture", "?") + "/" + platform.get("variant", "-")
        manifest = json.loads(blob(descriptor, f"{name}'s manifest"))
        check(manifest, "image-manifest-schema.json", f"{name}'s manifest")
        config = json.loads(blob(manifest["config"], f"{name}'s config"))
        check(config, "config-schema.json", f"{name}'s config")
        for key in ("architecture", "variant", "os"):
            if config.get(key) != platform.get(key):
                problems.append(f"{name}'s config gives {key} {config.get(key)}, the index {platform.get(key)}")
        run = config.get("config", {})
        if sorted(run) != ["Entrypoint", "Labels"] or run["Entrypoint"] != ["/hello"]:
            problems.append(f"{name}'s config sets {sorted(run)}, Entrypoint {run.get('Entrypoint')}: it should have /hello as its entry point and no more")
        history = config.get("history", [])
        if [sorted(h) for h in history] != [["created", "created_by"]] or history[0]["created"] != config["created"] or not history[0]["created_by"]:
            problems.append(f"{name}'s history is {history}, not one entry that says, when the image was made, what made it")
        names_no_file_of_the_tree([h.get("created_by", "") for h in history], f"{name}'s history")
        names_no_file_of_the_tree(list(run.get("Labels", {}).values()) + list(manifest.get("annotations", {}).values()), f"{name}'s labels")
        labels = run.get("Labels", {})
        for label, wanted in (("licenses", licence), ("title", "hello"), ("version", version)):
            if labels.get("org.opencontainers.image." + label) != wanted:
                problems.append(f"{name}'s config does not label its {label} {wanted}")
        for label in ("revision", "created"):
            if not labels.get("org.opencontainers.image." + label):
                problems.append(f"{name}'s config gives no {label}")
        if len(manifest["layers"]) != 1:
            problems.append(f"{name} has {len(manifest['layers'])} layers, not one")
        for number, layer in enumerate(manifest["layers"]):
            entries = tarfile.open(fileobj=io.BytesIO(blob(layer, f"{name}'s layer {number}")), mode="r:gz").getmembers()
            files = [(e.name, e.isfile(), oct(e.mode), e.uid, e.gid) for e in entries]
            if files != [("hello", True, "0o755", 0, 0)]:
                problems.append(f"{name}'s layer holds {files}, not the one file hello, mode 0755, owned by root")
        found.append(f"{platform.get('architecture')} {platform.get('variant', '-')}")
        firsts.append((manifest["config"]["digest"], [layer["digest"] for layer in manifest["layers"]]))
# Docker's manifest.json: the first image of the index, by its blobs' paths, tagged by the whole name.
if firsts:
    config, layers = firsts[0]
    path = lambda digest: "blobs/" + digest.replace(":", "/")
    wanted = [{"Config": path(config), "RepoTags": [f"docker.io/library/hello:{version}"], "Layers": [path(d) for d in layers]}]
    try:
        docker = json.load(open(os.path.join(layout, "manifest.json")))
    except (OSError, ValueError) as error:
        docker = f"unreadable: {error}"
    if docker != wanted:
        problems.append(f"Docker's manifest.json is {docker}, not {wanted}, the index's first image")
open(platforms, "w").write("".join(line + "\n" for line in found))
print("\n".join(problems))
EOF_PYTHON
equals "its layout, index, manifests, configs and Docker's manifest hold as the OCI image format, its schemas and Docker say" \
  "$(cat "$scratch/layout.log")" ''

# with_run RUNTIME COMMAND...: COMMAND in a mount namespace of its own whose /run is
# $scratch/RUNTIME/run, and whose /var/lib and /var/cache are empty: runc, containerd's shims, ctr,
# podman and skopeo keep sockets, FIFOs, state and caches there, by paths that no option moves.
# private_run: the shell commands that make them so, given the run folder and COMMAND.
private_run='mount --bind "$1" /run && mount -t tmpfs tmpfs /var/lib && mount -t tmpfs tmpfs /var/cache && shift && exec "$@"'
with_run() {
  local run=$scratch/$1/run
  shift
  unshare --mount --propagation private sh -c "$private_run" sh "$run" "$@"
}
for runtime in podman containerd docker; do
  mkdir -p "$scratch/$runtime/run"
done

# Each platform: skopeo reads it by the tag, and crun runs it.
# for_platform ARCH VARIANT: skopeo's options that choose it.
for_platform() {
  echo --override-arch "$1"
  [ "$2" = - ] || echo --override-variant "$2"
}
# in_bundle ARCH VARIANT: the platform's image, copied out of the archive by skopeo and unpacked
# by umoci, started by crun without cgroups (cgroup2 mounted in its own namespace) or a terminal,
# with arguments after those of the image's entry point.
in_bundle() {
  local dir=$scratch/$1-$2
  rm -rf "$dir" && mkdir "$dir"
  {
    with_run podman skopeo $(for_platform "$1" "$2") copy -q \
      "oci-archive:$archive:hello:$version" "oci:$dir/image:hello" &&
      umoci unpack --image "$dir/image:hello" "$dir/bundle" &&
      "$python" -c 'import json, sys
config = json.load(open(sys.argv[1])); config["process"]["terminal"] = False; config["process"]["args"] += ["a", "b", "c"]
json.dump(config, open(sys.argv[1], "w"))' "$dir/bundle/config.json"
  } >"$dir/unpack.log" 2>&1 || { echo "unpacking failed: $(tr '\n' ' ' <"$dir/unpack.log")" >"$err"; return 1; }
  isolated "$(debian_of "$1" "$2")" sh -c 'mount -t cgroup2 cgroup2 /sys/fs/cgroup && exec crun --cgroup-manager=disabled --root "$1/crun" run -b "$1/bundle" hello' \
    sh "$dir" >"$out" 2>"$err"
}
# debian_of ARCH VARIANT: Debian's name for the platform's CPU, from the table of targets.
debian_of() {
  cmake -D "fields=OCI_ARCH OCI_VARIANT DEBIAN" -P "$here/../../cmake/targets.cmake" |
    awk -v arch="$1" -v variant="$2" '$2 == arch && $3 == variant { print $4 }'
}

while read -r arch variant; do
  name=$arch
  [ "$variant" = - ] || name+=/$variant
  config=$(with_run podman skopeo $(for_platform "$arch" "$variant") inspect --config "oci-archive:$archive:hello:$version" 2>&1)
  platform=$("$python" -c 'import json, sys; c = json.loads(sys.argv[1]); print(c["architecture"], c.get("variant", "-"), c["config"]["Entrypoint"])' \
    "$config" 2>&1)
  equals "skopeo reads the $name image by its name, hello:$version" "$platform" "$arch $variant ['/hello']"
  expect "crun runs the $name image, given arguments: it writes the greeting" "$greeting" in_bundle "$arch" "$variant"
done <"$scratch/platforms"

# The runtimes as their users run them, each of the test's own, so that nothing of this machine
# changes: podman with a containers.conf, storage and registries of its own; a containerd and a
# Docker started here, each with its state in a folder of its own under $scratch and no network,
# stopped by its pid and removed at the end, whatever happens; each with its own /run (with_run).
read -r host_arch host_variant < <(cmake -D "fields=OCI_ARCH OCI_VARIANT" -P "$here/../../cmake/targets.cmake" |
  awk '$1 == "host" { print $2, $3 }')
# The image's other CPUs, "architecture variant" a line each; the first two run under QEMU.
others=$(grep -vx "$host_arch $host_variant" "$scratch/platforms")
# platform_of ARCH VARIANT: the platform as the runtimes' --platform takes it.
platform_of() { if [ "$2" = - ]; then echo "linux/$1"; else echo "linux/$1/$2"; fi; }

# start RUNTIME NAMESPACES COMMAND...: the daemon COMMAND in the background, its output in
# $scratch/RUNTIME/log, in mount and PID namespaces of its own (so that its end ends all that it
# started), with $scratch/RUNTIME/run as /run, and in the namespaces that unshare's options
# NAMESPACES add. In a user namespace of its own it is root, with ids mapped as isolated does, and
# its binfmt_misc hands the image's other CPUs to QEMU, or $scratch/RUNTIME/binfmt says why not.
declare -A daemon=()
start() {
  local runtime=$1 namespaces=$2 dir=$scratch/$1 gate="" held pid registry=""
  shift 2
  if [[ $namespaces == *--user* ]]; then
    gate=$dir/gate
    mkfifo "$gate"
    exec {held}<>"$gate"
    while read -r arch variant; do
      registry+=$(binfmt "$(debian_of "$arch" "$variant")")$'\n'
    done <<<"$others"
  fi
  unshare $namespaces --mount --propagation private --pid --fork --kill-child sh -c '
    [ -z "$1" ] || read go <"$1"
    mount -t proc proc /proc && mount --bind "$2/run" /run || exit 125
    if [ -n "$3" ]; then
      if mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
        printf "%s" "$3" | while read -r line; do printf "%s" "$line" >/proc/sys/fs/binfmt_misc/register || exit 125; done ||
          exit 125
      else
        echo "this kernel refuses a binfmt_misc of its own in a user namespace (Linux 6.7 or later has it)" >"$2/binfmt"
      fi
    fi
    shift 3
    exec "$@"' sh "$gate" "$dir" "$registry" "$@" >"$dir/log" 2>&1 &
  pid=$!
  daemon[$runtime]=$pid
  if [ -n "$gate" ]; then
    until [ "$(readlink "/proc/$pid/ns/user")" != "$(readlink /proc/self/ns/user)" ] || [ ! -e "/proc/$pid" ]; do
      sleep 0.01
    done
    echo '0 0 65536' >"/proc/$pid/uid_map" && echo '0 0 65536' >"/proc/$pid/gid_map" && echo go >&"$held"
    exec {held}<&-
  fi
}
# answers RUNTIME COMMAND...: waits until the daemon answers COMMAND, a call of its client; fails
# when the daemon has ended first, or has not answered in two minutes, so that a daemon that hangs
# cannot hold the release step.
answers() {
  local runtime=$1 waited=0
  shift
  until "$@" >/dev/null 2>&1; do
    kill -0 "${daemon[$runtime]}" 2>/dev/null && [ "$waited" -lt 1200 ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}
# stop RUNTIME: the daemon stopped by its pid, the first of its PID namespace, and waited for; its
# namespace, and all in it, end with it. One that has not ended after 30 s is killed.
stop() {
  local launcher=${daemon[$1]} pid waited=0
  unset "daemon[$1]"
  pid=$(cat "/proc/$launcher/task/$launcher/children" 2>/dev/null)
  [ -z "$pid" ] || kill -TERM $pid 2>/dev/null
  while kill -0 "$launcher" 2>/dev/null && [ "$waited" -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$launcher" 2>/dev/null
  wait "$launcher" 2>/dev/null
}
# The cgroups that the runtimes make for their containers, and the parents of those, outlive them:
# each that was not there before is removed at the end, once empty.
cgroups_before=$(find /sys/fs/cgroup -mindepth 2 -type d 2>/dev/null | LC_ALL=C sort)
remove_new_cgroups() {
  find /sys/fs/cgroup -mindepth 2 -type d 2>/dev/null | LC_ALL=C sort | comm -13 <(echo "$cgroups_before") - |
    LC_ALL=C sort -r | xargs -r rmdir 2>/dev/null
}
trap 'for runtime in "${!daemon[@]}"; do stop "$runtime"; done; remove_new_cgroups; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM HUP

# Why a runtime cannot run here, by its name; it has its cases skipped, saying so.
declare -A cannot=()
# needs RUNTIME TOOL...: RUNTIME cannot run without each of its TOOLs.
needs() {
  local runtime=$1 tool
  shift
  for tool; do
    command -v "$tool" >/dev/null || cannot[$runtime]+="no $tool; "
  done
}
needs podman podman runc
needs containerd containerd ctr runc
needs docker dockerd docker containerd runc
# podman: its defaults ask for more than this machine may give. A container can open no more files
# than this machine's hard limit allows, nor start more processes than podman itself may, which
# sets its own limit to the kernel's number of pids (kernel.pid_max) as it starts. crun refuses a
# machine whose cgroups are v1 and v2 at once; runc takes it.
dir=$scratch/podman
nofile=$(ulimit -Hn)
[ "$nofile" != unlimited ] || nofile=$(cat /proc/sys/fs/nr_open)
nproc=$(ulimit -Hu)
pid_max=$(cat /proc/sys/kernel/pid_max)
[ "$nproc" != unlimited ] && [ "$nproc" -le "$pid_max" ] || nproc=$pid_max
cat >"$dir/containers.conf" <<EOF_CONF
[containers]
default_ulimits = ["nofile=$nofile:$nofile", "nproc=$nproc:$nproc"]
netns = "none"
[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "none"
tmp_dir = "$dir/tmp"
[network]
network_config_dir = "$dir/networks"
EOF_CONF
printf '[storage]\ndriver = "vfs"\ngraphroot = "%s/storage"\nrunroot = "%s/storage-run"\n' "$dir" "$dir" >"$dir/storage.conf"
# No registry to search: a short name that is not in the store is never looked for elsewhere.
printf 'unqualified-search-registries = []\n' >"$dir/registries.conf"

# containerd_config DIR: a containerd's configuration, as a Kubernetes node's but for the CRI
# plugin, with its state (and what it would keep in /opt) in DIR and its socket in DIR/run, whose
# /run it is in its namespace.
containerd_config() {
  cat >"$1/config.toml" <<EOF_CONF
version = 2
root = "$1/root"
state = "$1/state"
disabled_plugins = ["io.containerd.grpc.v1.cri"]
[grpc]
  address = "$1/run/containerd/containerd.sock"
[plugins."io.containerd.internal.v1.opt"]
  path = "$1/opt"
EOF_CONF
}
containerd_config "$scratch/containerd"

# Docker: its own data, exec root, pid file, socket and key file (not /etc/docker's), no iptables
# and no bridge, in a network namespace of its own, with a containerd of its own beside it (the one
# that dockerd would start keeps files in /opt).
dir=$scratch/docker
printf '{"deprecated-key-path": "%s/key.json"}\n' "$dir" >"$dir/daemon.json"
mkdir "$dir/containerd" "$dir/containerd/run"
containerd_config "$dir/containerd"

# What the runtimes' clients are told of them, by the variables that each reads. The daemons'
# sockets are where their clients look by default in the daemons' /run, for a client that reads no
# variable (skopeo's docker-daemon:).
environment=(CONTAINERS_CONF="$scratch/podman/containers.conf" CONTAINERS_STORAGE_CONF="$scratch/podman/storage.conf"
  CONTAINERS_REGISTRIES_CONF="$scratch/podman/registries.conf" CONTAINERD_ADDRESS="$scratch/containerd/run/containerd/containerd.sock"
  DOCKER_HOST="unix://$scratch/docker/run/docker.sock" DOCKER_CONFIG="$scratch/docker/client")
export "${environment[@]}"
# An empty client configuration, which Docker's client and podman read: no credentials of the machine's.
mkdir "$DOCKER_CONFIG" && echo '{}' >"$DOCKER_CONFIG/config.json"

if [ -z "${cannot[containerd]-}" ]; then
  start containerd --user containerd --config "$scratch/containerd/config.toml"
  answers containerd ctr version ||
    cannot[containerd]="containerd ended, or did not answer: $(tail -n 3 "$scratch/containerd/log" | tr '\n' ' ')"
fi
if [ -z "${cannot[docker]-}" ]; then
  dir=$scratch/docker
  start docker --net sh -c 'containerd --config "$1/containerd/config.toml" >"$1/containerd/log" 2>&1 &
    exec dockerd --containerd "$1/containerd/run/containerd/containerd.sock" --config-file "$1/daemon.json" \
      --iptables=false --bridge=none --data-root "$1/data" --exec-root "$1/exec" --pidfile "$1/docker.pid" -H "$2"' \
    sh "$dir" "$DOCKER_HOST"
  answers docker docker version || cannot[docker]="dockerd ended, or did not answer: $(tail -n 3 "$dir/log" | tr '\n' ' ')"
fi

# The client's runtime: ctr's is containerd, skopeo's (into Docker) and docker's Docker's.
runtime_of() {
  case $1 in
  ctr) echo containerd ;;
  docker | skopeo) echo docker ;;
  *) echo podman ;;
  esac
}
# as_documented COMMAND: COMMAND as written, in the archive's folder, with the runtimes here.
as_documented() {
  (cd "$(dirname "$archive")" && with_run "$(runtime_of "${1%% *}")" sh -c "$1") >"$out" 2>"$err"
}

# The commands of doc/installing.md's Containers section, as written, in the order written: each
# that says what it prints prints just that (the greeting alone, with nothing on stderr), every
# other one succeeds. Its subsection From a registry is tests/release/registry.sh's.
documented=$(awk '/^##+ / { section = ($0 == "## Containers") } section && /^```/ { code = !code; next } section && code' \
  "$here/../../doc/installing.md")
for word in podman docker ctr; do
  matches "doc/installing.md's Containers section has a command of $word" "$documented" "^$word "
done
while read -r line <&3; do
  # The documents write the release's version as VERSION; here it is this tree's.
  line=${line//VERSION/$version}
  command=$(sed 's/ *#.*//' <<<"$line")
  [ -n "$command" ] || continue
  runtime=$(runtime_of "${command%% *}")
  prints=$(sed -n 's/.*# prints: //p' <<<"$line")
  if [ -n "${cannot[$runtime]-}" ]; then
    skip "the documented $command" "${cannot[$runtime]}"
  elif [ "$prints" = "$greeting" ]; then
    expect "the documented $command writes the greeting" "$greeting" as_documented "$command"
  else
    status=0
    as_documented "$command" || status=$?
    sentence="the documented $command succeeds"
    [ -z "$prints" ] || sentence="the documented $command prints: $prints"
    if [ "$status" -eq 0 ] && { [ -z "$prints" ] || [ "$(cat "$out")" = "$prints" ]; }; then
      report "$sentence"
    else
      report "$sentence" \
        "expected status 0${prints:+ and '$prints'}, got status $status and '$(cat "$out")'; stderr: $(one_line "$(cat "$err")")"
    fi
  fi
done 3<<<"$documented"
# The README's commands are among them.
readme=$(awk '/^- / { item = /^- \*\*Containers\*\*/ } /^($|[^ -])/ { item = 0 } item' "$here/../../README.md" | grep -o '`[^`]*`' | tr -d '`' |
  grep -E '^(podman|docker|ctr|skopeo) ')
only "the README's Containers line gives the documented commands" "${readme:-(none)}" \
  "^($(grep -v '^ *$' <<<"$documented" | sed 's/ *#.*//; s/[][().*+?^$|\\]/\\&/g' | paste -sd '|'))$"

# Each runtime, with arguments, and two other CPUs' images under QEMU.
if [ -n "${cannot[podman]-}" ]; then
  skip 'podman runs the image' "${cannot[podman]}"
else
  podman=(with_run podman podman)
  equals "podman loads the archive as docker.io/library/hello:$version" \
    "$("${podman[@]}" load -q -i "$archive" 2>&1)" "Loaded image: docker.io/library/hello:$version"
  equals "  the image of this machine's platform" \
    "$("${podman[@]}" image inspect -f '{{.Os}}/{{.Architecture}}' "hello:$version" 2>&1)" "linux/$host_arch"
  podman_run() { "${podman[@]}" run --rm "$@" >"$out" 2>"$err"; }
  expect "  which runs, given arguments: it writes the greeting" "$greeting" podman_run "hello:$version" a b c
  # on_qemu DEBIAN COMMAND...: COMMAND as podman's, in a namespace whose binfmt_misc hands
  # DEBIAN's programs to QEMU.
  on_qemu() {
    isolated "$1" sh -c "$private_run" sh "$scratch/podman/run" "${@:2}" >"$out" 2>"$err"
  }
  while read -r arch variant <&3; do
    platform=$(platform_of "$arch" "$variant")
    debian=$(debian_of "$arch" "$variant")
    id=$("${podman[@]}" pull -q --platform "$platform" "oci-archive:$archive" 2>"$err")
    equals "podman pulls the $platform image from the archive" \
      "$("${podman[@]}" image inspect -f '{{.Os}}/{{.Architecture}}' "${id:-(none: $(one_line "$(cat "$err")"))}" 2>&1)" "linux/$arch"
    if ! refused=$(isolated "$debian" true 2>&1); then
      skip "  and runs it under QEMU" "$refused"
    else
      expect "  and runs it, given arguments, under QEMU: it writes the greeting" "$greeting" \
        on_qemu "$debian" podman run --rm "$id" a b c
    fi
  done 3< <(head -n 2 <<<"$others")
fi

if [ -n "${cannot[containerd]-}" ]; then
  skip 'containerd runs the image' "${cannot[containerd]}"
else
  ctr=(with_run containerd ctr)
  # A pod's image: hello:VERSION is Docker's short name for docker.io/library/hello:VERSION, which
  # the node's containerd (its namespace k8s.io) must hold under that name.
  equals "ctr imports the archive, as a Kubernetes node does, as docker.io/library/hello:$version" \
    "$("${ctr[@]}" -n k8s.io images import "$archive" 2>&1 | sed 's/ (sha256:[0-9a-f]*)//')" \
    "unpacking docker.io/library/hello:$version...done"
  equals "  the one name that its namespace k8s.io holds" \
    "$("${ctr[@]}" -n k8s.io images ls -q 2>&1)" "docker.io/library/hello:$version"
  succeeds "ctr imports every platform of the archive" "${ctr[@]}" -n test images import --all-platforms "$archive"
  # ctr takes a container's arguments in place of the image's: its cases name /hello.
  ctr_run() {
    "${ctr[@]}" -n test run --rm --platform "$1" "docker.io/library/hello:$version" "hello-${1//\//-}" /hello a b c \
      >"$out" 2>"$err"
  }
  expect "  and runs this machine's image, given arguments: it writes the greeting" "$greeting" \
    ctr_run "$(platform_of "$host_arch" "$host_variant")"
  while read -r arch variant <&3; do
    platform=$(platform_of "$arch" "$variant")
    if [ -f "$scratch/containerd/binfmt" ]; then
      skip "  and runs the $platform image under QEMU" "$(cat "$scratch/containerd/binfmt")"
    else
      expect "  and runs the $platform image by --platform, given arguments, under QEMU: it writes the greeting" \
        "$greeting" ctr_run "$platform"
    fi
  done 3< <(head -n 2 <<<"$others")
fi

if [ -n "${cannot[docker]-}" ]; then
  skip 'Docker runs the image' "${cannot[docker]}"
else
  equals "Docker $(docker version -f '{{.Server.Version}}' 2>&1) loads the archive as hello:$version" \
    "$(docker load -q -i "$archive" 2>&1)" "Loaded image: hello:$version"
  equals "  the image of this machine's platform" \
    "$(docker image inspect -f '{{.Os}}/{{.Architecture}}' "hello:$version" 2>&1)" "linux/$host_arch"
  docker_run() { docker run --rm "$@" >"$out" 2>"$err"; }
  expect "  which runs, given arguments: it writes the greeting" "$greeting" docker_run "hello:$version" a b c
fi

finish
