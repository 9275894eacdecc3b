#!/usr/bin/env bash
# The container image as container users get it, read and run by real container tools: its
# layout holds every blob that its descriptors name, with their digests and sizes, and its index,
# manifests and configs are valid against the OCI image format's own JSON schemas; skopeo reads
# each platform's image by its name; each image, unpacked by umoci into a runtime bundle and
# started by crun, writes the greeting and nothing else and exits with status 0 (another CPU's
# under QEMU); and podman loads and runs it where podman can run containers here.
#
# usage: container_image.sh ARCHIVE
# Needs python3 with jsonschema and the OCI image format's schemas, skopeo, umoci and crun (Debian:
# python3-jsonschema golang-github-opencontainers-image-spec-dev skopeo umoci crun), podman for its
# cases, and what tests/isolated.sh needs.

. "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 ARCHIVE" >&2; exit 2; }
archive=$(cd "$(dirname "$1")" && pwd)/${1##*/}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/isolated.sh"
version=${archive##*/hello-}
version=${version%-oci.tar}
schemas=/usr/share/gocode/src/github.com/opencontainers/image-spec/schema
# The Python that has jsonschema: the first on PATH, or Debian's own.
for python in python3 /usr/bin/python3; do
  "$python" -c 'import jsonschema' 2>/dev/null && break
done

layout=$scratch/layout
mkdir "$layout" && tar -xf "$archive" -C "$layout" || exit 1

# The layout, read as the format has it: every descriptor from index.json down, each blob's digest
# and size, and each document against its schema; each image's config runs /hello and sets
# nothing else but its labels, and its one layer holds /hello alone. Leaves in $scratch/platforms each image's
# platform, "architecture variant" (- for none), a line each.
"$python" - "$layout" "$schemas" "$scratch/platforms" >"$scratch/layout.log" 2>&1 <<'EOF_PYTHON'
import hashlib, io, json, os, sys, tarfile, urllib.parse, warnings
import jsonschema

# RefResolver serves every version of jsonschema that Debian has had; later ones call it old.
warnings.simplefilter("ignore", DeprecationWarning)

layout, schemas, platforms = sys.argv[1:4]
problems = []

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
found = []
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
        if sorted(run) != ["Cmd", "Labels"] or run["Cmd"] != ["/hello"]:
            problems.append(f"{name}'s config sets {sorted(run)}, Cmd {run.get('Cmd')}: it should run /hello and no more")
        labels = run.get("Labels", {})
        for label, wanted in (("licenses", "MIT"), ("title", "hello")):
            if labels.get("org.opencontainers.image." + label) != wanted:
                problems.append(f"{name}'s config does not label its {label} {wanted}")
        for label in ("version", "revision", "created"):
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
open(platforms, "w").write("".join(line + "\n" for line in found))
print("\n".join(problems))
EOF_PYTHON
equals 'its layout, index, manifests and configs hold as the OCI image format and its schemas say' \
  "$(cat "$scratch/layout.log")" ''

# Each platform: skopeo reads it by the tag, and crun runs it.
# for_platform ARCH VARIANT: skopeo's options that choose it.
for_platform() {
  echo --override-arch "$1"
  [ "$2" = - ] || echo --override-variant "$2"
}
# in_bundle ARCH VARIANT: the platform's image, copied out of the archive by skopeo and unpacked
# by umoci, started by crun without cgroups (cgroup2 mounted in its own namespace) or a terminal.
in_bundle() {
  local dir=$scratch/$1-$2
  rm -rf "$dir" && mkdir "$dir"
  {
    skopeo $(for_platform "$1" "$2") copy -q \
      "oci-archive:$archive:hello:$version" "oci:$dir/image:hello" &&
      umoci unpack --image "$dir/image:hello" "$dir/bundle" &&
      "$python" -c 'import json, sys
config = json.load(open(sys.argv[1])); config["process"]["terminal"] = False
json.dump(config, open(sys.argv[1], "w"))' "$dir/bundle/config.json"
  } >"$dir/unpack.log" 2>&1 || { echo "unpacking failed: $(tr '\n' ' ' <"$dir/unpack.log")" >"$err"; return 1; }
  isolated "$(debian_of "$1" "$2")" sh -c 'mount -t cgroup2 cgroup2 /sys/fs/cgroup && exec crun --cgroup-manager=disabled run -b "$1" hello' \
    sh "$dir/bundle" >"$out" 2>"$err"
}
# debian_of ARCH VARIANT: Debian's name for the platform's CPU, from the table of targets.
debian_of() {
  cmake -D "fields=OCI_ARCH OCI_VARIANT DEBIAN" -P "$here/../cmake/linux/targets.cmake" |
    awk -v arch="$1" -v variant="$2" '$2 == arch && $3 == variant { print $4 }'
}

while read -r arch variant; do
  name=$arch
  [ "$variant" = - ] || name+=/$variant
  config=$(skopeo $(for_platform "$arch" "$variant") inspect --config "oci-archive:$archive:hello:$version" 2>&1)
  platform=$("$python" -c 'import json, sys; c = json.loads(sys.argv[1]); print(c["architecture"], c.get("variant", "-"), c["config"]["Cmd"])' \
    "$config" 2>&1)
  equals "skopeo reads the $name image by its name, hello:$version" "$platform" "$arch $variant ['/hello']"
  expect "crun runs the $name image: it writes the greeting" "$greeting" in_bundle "$arch" "$variant"
done <"$scratch/platforms"

# podman, with a store of its own: it loads the image by its name, and runs this machine's.
podman=(podman --root "$scratch/podman" --runroot "$scratch/podman-run" --storage-driver vfs
  --cgroup-manager cgroupfs --events-backend none)
if ! command -v podman >/dev/null; then
  skip 'podman loads the image and runs it' 'no podman'
else
  succeeds "podman loads the archive" "${podman[@]}" load -i "$archive"
  equals "  as the image localhost/hello:$version" \
    "$("${podman[@]}" images --format '{{.Repository}}:{{.Tag}}' 2>&1)" "localhost/hello:$version"
  run_by_podman() {
    "${podman[@]}" run --rm --network=none --pull=never "localhost/hello:$version" >"$out" 2>"$err"
  }
  status=0
  run_by_podman || status=$?
  if [ "$status" -ne 0 ] && grep -qE 'OCI (permission denied|runtime error)' "$err"; then
    skip 'podman runs it' "podman cannot run containers on this machine: $(tr '\n' ' ' <"$err")"
  else
    expect 'podman runs it: it writes the greeting' "$greeting" run_by_podman
  fi
fi

finish
