#!/usr/bin/env bash
# CycloneDX's JavaScript library, and ajv for its validator, as package-lock.json pins them (each
# by its integrity hash): fetched with npm once, into the cache (XDG_CACHE_HOME, or ~/.cache,
# then hello/cyclonedx/) in a folder named by the lock's digest, which every clone then finds;
# npm runs none of their install scripts. Prints the folder's node_modules, NODE_PATH for bom.js.
#
# usage: packaging/sbom/library.sh
set -euo pipefail
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/hello/cyclonedx
folder=$cache/$(sha256sum "$here/package-lock.json" | cut -c1-16)
if [ ! -d "$folder/node_modules" ]; then
  # Fetched beside it and then renamed, so that another clone never sees half of it.
  mkdir -p "$cache"
  work=$(mktemp -d "$folder.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  npm ci --prefix "$work" --ignore-scripts --no-audit --no-fund >"$work/npm.log" 2>&1 ||
    { echo "$0: npm could not fetch CycloneDX's library: $(tail -n 5 "$work/npm.log")" >&2; exit 1; }
  # Another clone may have fetched it meanwhile: its folder stays.
  mv -T "$work" "$folder" 2>/dev/null || [ -d "$folder/node_modules" ]
fi
echo "$folder/node_modules"
