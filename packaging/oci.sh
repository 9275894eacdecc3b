#!/usr/bin/env bash
# The container image: one OCI image layout (version 1.1 of the format), packed as OUT/hello-VERSION-oci.tar
# with its SHA-256 file, whose index lists one image for each static build given, by the CPU's
# platform from the table of targets. Each image is one layer that holds one file, /hello, the
# executable of that build's tarball, owned by root with mode 0755, and a config that runs it
# with no shell, no environment and nothing else. The layout names the index hello:VERSION
# (org.opencontainers.image.ref.name), so that loading the archive gives a tagged image.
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

# The commit: its time and its id, from the source release's COMMIT or from git.
if [ -f "$source_dir/COMMIT" ]; then
  read -r time revision <"$source_dir/COMMIT"
else
  time=$(git -C "$source_dir" log -1 --format=%ct) && revision=$(git -C "$source_dir" rev-parse HEAD) ||
    fail "$source_dir is neither a git checkout nor a source release with its COMMIT"
fi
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

version=""
manifests=()
for build in "$@"; do
  [ -f "$build/CMakeCache.txt" ] || fail "$build is no build folder"
  [ "$(cache_value "$build" HELLO_STATIC)" = ON ] || fail "$build is no static build: its image would need shared libraries"
  cpu=$(cache_value "$build" HELLO_ARCH)
  version=$(cache_value "$build" CMAKE_PROJECT_VERSION)
  tarball=$build/hello-$version-linux-$cpu-static.tar.gz
  [ -f "$tarball" ] || fail "$build has no $(basename "$tarball"): run cpack for it first"
  platform=$(cmake -D "fields=CPU OCI_ARCH OCI_VARIANT" -P "$source_dir/cmake/linux/targets.cmake" |
    awk -v cpu="$cpu" '$2 == cpu { print $3, $4 }')
  [ -n "$platform" ] || fail "$cpu is not in the table of targets"
  read -r arch variant <<<"$platform"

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
  labels="\"org.opencontainers.image.created\":\"$created\",\"org.opencontainers.image.licenses\":\"MIT\","
  labels+="\"org.opencontainers.image.revision\":\"$revision\",\"org.opencontainers.image.title\":\"hello\","
  labels+="\"org.opencontainers.image.version\":\"$version\""
  printf '{"created":"%s",%s,"config":{"Cmd":["/hello"],"Labels":{%s}},"rootfs":{"type":"layers","diff_ids":["%s"]},"history":[{"created":"%s","created_by":"packaging/oci.sh"}]}' \
    "$created" "$platform" "$labels" "$diff_id" "$created" >"$work/config.json"
  read -r config_digest config_size < <(blob "$work/config.json")
  printf '{"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json","config":{"mediaType":"application/vnd.oci.image.config.v1+json","digest":"%s","size":%s},"layers":[{"mediaType":"application/vnd.oci.image.layer.v1.tar+gzip","digest":"%s","size":%s}],"annotations":{%s}}' \
    "$config_digest" "$config_size" "$layer_digest" "$layer_size" "$labels" >"$work/manifest.json"
  read -r manifest_digest manifest_size < <(blob "$work/manifest.json")
  manifests+=("{\"mediaType\":\"application/vnd.oci.image.manifest.v1+json\",\"digest\":\"$manifest_digest\",\"size\":$manifest_size,\"platform\":{$platform}}")
done

# The index of the images, and the layout's own index, which names it by the version.
printf '{"schemaVersion":2,"mediaType":"application/vnd.oci.image.index.v1+json","manifests":[%s]}' \
  "$(IFS=,; echo "${manifests[*]}")" >"$work/index.json"
read -r index_digest index_size < <(blob "$work/index.json")
printf '{"schemaVersion":2,"mediaType":"application/vnd.oci.image.index.v1+json","manifests":[{"mediaType":"application/vnd.oci.image.index.v1+json","digest":"%s","size":%s,"annotations":{"org.opencontainers.image.ref.name":"hello:%s"}}]}' \
  "$index_digest" "$index_size" "$version" >"$layout/index.json"
printf '{"imageLayoutVersion":"1.0.0"}' >"$layout/oci-layout"

name=hello-$version-oci.tar
mkdir -p "$out"
find "$layout" -exec touch -h -d "@$epoch" {} +
(cd "$layout" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort |
  tar --format=ustar --blocking-factor=1 --owner=0 --group=0 --numeric-owner --mode=a=rX,u+w --no-recursion \
    --mtime="@$epoch" -cf "$work/$name" -T -)
mv "$work/$name" "$out/$name"
(cd "$out" && sha256sum "$name" >"$name.sha256")
echo "$out/$name holds ${#manifests[@]} images"
