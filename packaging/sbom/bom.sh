#!/usr/bin/env bash
# The release's bill of materials: runs bom.js with CycloneDX's library, which cmake/npm-cache.sh
# fetches once as package.json and package-lock.json pin it. The library sorts by the locale's
# collation, which the C locale fixes, so that the document repeats byte for byte wherever it is
# made.
#
# usage: packaging/sbom/bom.sh OUT BUILD_DIR...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
modules=$("$here/../../cmake/npm-cache.sh" "$here" cyclonedx)
LC_ALL=C NODE_PATH=$modules exec node "$here/bom.js" "$@"
