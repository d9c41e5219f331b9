#!/bin/sh
# Compares the shared library of the build tree with the ABI of the last release (abi/, written by
# scripts/abi-baseline.sh from its tag): a function or variable removed, or a type of the interface
# changed, fails; what is added is fine. abi/vuzazuz.suppr says which changes leave hosts as they were.
# abi-test.sh SOURCE_DIR LIBRARY WORK_DIR
set -eu
src=$1 library=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
gzip -dc "$src/abi/libvuzazuz.so.0.abi.gz" > "$work/baseline.abi"
if abidiff --no-added-syms --suppressions "$src/abi/vuzazuz.suppr" "$work/baseline.abi" "$library" \
    > "$work/abidiff.txt" 2>&1; then
    echo "abi-test: ok ($(basename "$library") keeps the ABI of the last release)"
    exit 0
fi
cat "$work/abidiff.txt"
echo "abi-test: $(basename "$library") breaks the ABI of the last release: keep the interface, or raise the" \
    "library's major version (SOVERSION) and write a new baseline with scripts/abi-baseline.sh" >&2
exit 1
