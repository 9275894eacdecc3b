#!/usr/bin/env bash
# The container image: one OCI image layout (version 1.1 of the format), packed as OUT/hello-VERSION-oci.tar
# with its SHA-256 file, whose index lists one image for each static build given, by the CPU's
# platform from the table of targets and in its order. Each image is one layer that holds one
# file, /hello, the executable of that build's tarball, owned by root with mode 0755, and a config
# that has it as its entry point, with no shell, no environment and nothing else. The layout names
# the index hello:VERSION (org.opencontainers.image.ref.name) and docker.io/library/hello:VERSION
# (io.containerd.image.name), so that loading the archive gives a tagged image; beside it,
# Docker's manifest.json gives Docker's own image store the index's first image.
# OUT/hello-VERSION-oci.digest holds the index's digest, a line "sha256:HEX": a registry keeps it
# (packaging/publish-image.sh), and Docker users pull the image by it.
#
# Nothing of the packer shows: every entry is dated by the last commit (SOURCE_DATE_EPOCH, or git,
# or the source release's COMMIT),
# owned by root, with fixed modes and in sorted order, gzip stores no name or time, and the JSON
# is written in one fixed form; two clones, anywhere and whenever, give the same archive.
#
# usage: packaging/oci.sh OUT STATIC_BUILD_DIR...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OUT STATIC_BUILD_DIR..." >&2; exit 2; }
out=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
fail() { echo "$0: $*" >&2; exit 1; }

# The release's facts: its version and licence, and the commit's time and id.
facts=$(cmake -D "fields=VERSION LICENSE COMMIT_TIME COMMIT" -P "$source_dir/cmake/facts.cmake" 2>&1) ||
  fail "the release's facts are not known: $facts"
{ read -r version; read -r licence; read -r time; read -r revision; } <<<"$facts"
epoch=${SOURCE_DATE_EPOCH:-$time}
created=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
layout=$work/layout
mkdir -p "$layout/blobs/sha256"

# blob FILE: FILE stored in the layout by its digest; prints its descriptor's digest and size.
blob() {
  local digest
  digest=$(sha256sum "$1" | cut -d' ' -f1)
  cp "$1" "$layout/blobs/sha256/$digest"
  echo "sha256:$digest $(wc -c <"$1" | tr -d ' ')"
}

# cache_value DIR NAME: a setting of the build tree DIR.
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# The builds, by their CPU; the images follow the table's order, whatever the order given.
declare -A build_of=()
for build in "$@"; do
  [ -f "$build/CMakeCache.txt" ] || fail "$build is no build folder"
  [ "$(cache_value "$build" HELLO_STATIC)" = ON ] || fail "$build is no static build: its image would need shared libraries"
  cpu=$(cache_value "$build" HELLO_ARCH)
  [ -z "${build_of[$cpu]-}" ] || fail "$build and ${build_of[$cpu]} are both builds for $cpu"
  build_of[$cpu]=$build
done
# The names: the layout's own (org.opencontainers.image.ref.name), which podman, skopeo and
# containerd read, and the whole name, which Docker and Kubernetes give an image named hello:VERSION
# (docker.io/library/...), for containerd (io.containerd.image.name) and Docker's manifest.json.
name=hello:$version
full_name=docker.io/library/$name

manifests=()
docker_manifest=""
while read -r cpu arch variant; do
  build=${build_of[$cpu]-}
  [ -n "$build" ] || continue
  unset "build_of[$cpu]"
  tarball=$build/hello-$version-linux-$cpu-static.tar.gz
  [ -f "$tarball" ] || fail "$build has no $(basename "$tarball"): run cpack for it first"

  # The layer: /hello, from the tarball, in a tar of its own.
  rm -rf "$work/rootfs" && mkdir "$work/rootfs"
  tar -xzf "$tarball" -C "$work" "hello-$version-linux-$cpu-static/bin/hello"
  mv "$work/hello-$version-linux-$cpu-static/bin/hello" "$work/rootfs/hello"
  tar --format=ustar --blocking-factor=1 --owner=0 --group=0 --numeric-owner --mode=0755 --mtime="@$epoch" \
    -C "$work/rootfs" -cf "$work/layer.tar" hello
  diff_id=sha256:$(sha256sum "$work/layer.tar" | cut -d' ' -f1)
  gzip -9n <"$work/layer.tar" >"$work/layer.tar.gz"
  read -r layer_digest layer_size < <(blob "$work/layer.tar.gz")

  platform="\"architecture\":\"$arch\",\"os\":\"linux\""
  [ "$variant" = - ] || platform+=",\"variant\":\"$variant\""
  labels="\"org.opencontainers.image.created\":\"$created\",\"org.opencontainers.image.licenses\":\"$licence\","
  labels+="\"org.opencontainers.image.revision\":\"$revision\",\"org.opencontainers.image.title\":\"hello\","
  labels+="\"org.opencontainers.image.version\":\"$version\""
  # /hello is the entry point, so that a container's arguments go to the program, which ignores
  # them, rather than replace it. The history says where /hello came from, as users see it.
  printf '{"created":"%s",%s,"config":{"Entrypoint":["/hello"],"Labels":{%s}},"rootfs":{"type":"layers","diff_ids":["%s"]},"history":[{"created":"%s","created_by":"hello %s: /hello is bin/hello of %s"}]}' \
    "$created" "$platform" "$labels" "$diff_id" "$created" "$version" "${tarball##*/}" >"$work/config.json"
  read -r config_digest config_size < <(blob "$work/config.json")
  printf '{"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json","config":{"mediaType":"application/vnd.oci.image.config.v1+json","digest":"%s","size":%s},"layers":[{"mediaType":"application/vnd.oci.image.layer.v1.tar+gzip","digest":"%s","size":%s}],"annotations":{%s}}' \
    "$config_digest" "$config_size" "$layer_digest" "$layer_size" "$labels" >"$work/manifest.json"
  read -r manifest_digest manifest_size < <(blob "$work/manifest.json")
  manifests+=("{\"mediaType\":\"application/vnd.oci.image.manifest.v1+json\",\"digest\":\"$manifest_digest\",\"size\":$manifest_size,\"platform\":{$platform}}")
  # Docker's own archive format, which a Docker that keeps its own image store reads (it has no
  # index): the first image, the table's first CPU's, by the paths of its blobs in the layout.
  [ -n "$docker_manifest" ] ||
    docker_manifest="[{\"Config\":\"blobs/${config_digest/://}\",\"RepoTags\":[\"$full_name\"],\"Layers\":[\"blobs/${layer_digest/://}\"]}]"
done < <(cmake -D "fields=CPU OCI_ARCH OCI_VARIANT" -P "$source_dir/cmake/targets.cmake" | cut -d' ' -f2-)
[ ${#build_of[@]} -eq 0 ] || fail "${!build_of[*]}: not in the table of targets"

# The index of the images, and the layout's own index, which names it by the version.
printf '{"schemaVersion":2,"mediaType":"application/vnd.oci.image.index.v1+json","manifests":[%s]}' \
  "$(IFS=,; echo "${manifests[*]}")" >"$work/index.json"
read -r index_digest index_size < <(blob "$work/index.json")
printf '{"schemaVersion":2,"mediaType":"application/vnd.oci.image.index.v1+json","manifests":[{"mediaType":"application/vnd.oci.image.index.v1+json","digest":"%s","size":%s,"annotations":{"io.containerd.image.name":"%s","org.opencontainers.image.ref.name":"%s"}}]}' \
  "$index_digest" "$index_size" "$full_name" "$name" >"$layout/index.json"
printf '%s' "$docker_manifest" >"$layout/manifest.json"
printf '{"imageLayoutVersion":"1.0.0"}' >"$layout/oci-layout"

archive=hello-$version-oci.tar
mkdir -p "$out"
find "$layout" -exec touch -h -d "@$epoch" {} +
(cd "$layout" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort |
  tar --format=ustar --blocking-factor=1 --owner=0 --group=0 --numeric-owner --mode=a=rX,u+w --no-recursion \
    --mtime="@$epoch" -cf "$work/$archive" -T -)
mv "$work/$archive" "$out/$archive"
(cd "$out" && sha256sum "$archive" >"$archive.sha256")
echo "$index_digest" >"$out/hello-$version-oci.digest"
echo "$out/$archive holds ${#manifests[@]} images"
