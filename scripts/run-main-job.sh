#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the embedded default (SQLite).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${VUZAZUZ_BUILD_DIR:-$here/build}
"$here/scripts/build.sh" "$build" -DVUZAZUZ_TESTS=OFF -DVUZAZUZ_BENCH=OFF > /dev/null
"$here/scripts/main-job.sh" "$build/vuzazuz"
