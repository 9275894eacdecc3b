#!/usr/bin/env bash
# What DIR's package-lock.json pins, each package by its integrity hash: fetched with npm once,
# into the cache (XDG_CACHE_HOME, or ~/.cache, then hello/NAME/) in a folder named by the lock's
# digest, which every clone and build tree then finds; npm runs none of their install scripts.
# Prints the folder's node_modules.
#
# usage: cmake/npm-cache.sh [--where] DIR NAME
#   DIR      holds package.json and the package-lock.json made from it
#   NAME     the cache's folder for it, hello/NAME
#   --where  fetches nothing: prints where the node_modules is, or will be once fetched
set -euo pipefail
usage() { echo "usage: $0 [--where] DIR NAME" >&2; exit 2; }
where=no
[ "${1-}" != --where ] || { where=yes; shift; }
[ $# -eq 2 ] || usage
dir=$1 name=$2
case $name in '' | */* | .*) usage ;; esac
lock=$dir/package-lock.json
[ -f "$dir/package.json" ] && [ -f "$lock" ] ||
  { echo "$0: $dir holds no package.json and package-lock.json" >&2; exit 1; }
cache=${XDG_CACHE_HOME:-$HOME/.cache}/hello/$name
folder=$cache/$(sha256sum "$lock" | cut -c1-16)
if [ "$where" = no ] && [ ! -d "$folder/node_modules" ]; then
  # Fetched beside it and then renamed, so that another clone never sees half of it.
  mkdir -p "$cache"
  work=$(mktemp -d "$folder.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cp "$dir/package.json" "$lock" "$work/"
  npm ci --prefix "$work" --ignore-scripts --no-audit --no-fund >"$work/npm.log" 2>&1 ||
    { echo "$0: npm could not fetch what $lock pins: $(tail -n 5 "$work/npm.log")" >&2; exit 1; }
  # Another clone may have fetched it meanwhile: its folder stays.
  mv -T "$work" "$folder" 2>/dev/null || [ -d "$folder/node_modules" ]
fi
echo "$folder/node_modules"
