#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; prints ctest's summary.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${VUZAZUZ_BUILD_DIR:-$here/build}
"$here/scripts/build.sh" "$build" "$@"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
