#!/usr/bin/env bash
# Writes abi/libvuzazuz.so.0.abi.gz, the ABI that the shared library keeps, from the release TAG
# (default: the newest tag v*): its tree is built, shared and without Qt, in a temporary directory,
# and abidw describes the library. Run it when a release is tagged, and commit the file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tag=${1:-$(git -C "$here" describe --tags --abbrev=0 --match 'v*')}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$here" archive "$tag" | tar -x -C "$work"
cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUZAZUZ_SHARED=ON \
  -DVUZAZUZ_TESTS=OFF -DVUZAZUZ_BENCH=OFF -DVUZAZUZ_WITH_QT=OFF > "$work/configure.log"
cmake --build "$work/build" --target vuzazuz_shared > "$work/build.log"
library=$(find "$work/build" -maxdepth 1 -name 'libvuzazuz.so.*.*' | head -n 1)
abidw --no-corpus-path --no-show-locs "$library" | gzip -9n > "$here/abi/libvuzazuz.so.0.abi.gz"
echo "abi-baseline.sh: abi/libvuzazuz.so.0.abi.gz from $tag ($(basename "$library"))"
