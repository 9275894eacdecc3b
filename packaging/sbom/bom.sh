#!/usr/bin/env bash
# The release's bill of materials: runs bom.js with CycloneDX's library (library.sh fetches it
# once). The library sorts by the locale's collation, which the C locale fixes, so that the
# document repeats byte for byte wherever it is made.
#
# usage: packaging/sbom/bom.sh OUT BUILD_DIR...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
modules=$("$here/library.sh")
LC_ALL=C NODE_PATH=$modules exec node "$here/bom.js" "$@"
