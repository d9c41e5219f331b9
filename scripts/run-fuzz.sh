#!/usr/bin/env bash
# Builds the fuzz configuration and runs every fuzz target for a fixed time on a copy of its seeds;
# fails when a target finds a crash, a sanitizer report, a leak or an input that runs too long.
#   VUZAZUZ_FUZZ_SECONDS   seconds each target runs (default 60)
#   VUZAZUZ_FUZZ_BUILD_DIR the fuzz build tree (default build-fuzz)
# What a target finds is kept under <build tree>/fuzz-findings/<target>/, its log beside it; run the
# target on such a file alone (VUZAZUZ_FUZZ_TRACE=1 lists a data file input's operations).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${VUZAZUZ_FUZZ_SECONDS:-60}
build=${VUZAZUZ_FUZZ_BUILD_DIR:-$here/build-fuzz}
# Longest a single input may take before it counts as a hang; generous, since CI machines are shared.
unit_timeout=30

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$build" -DVUZAZUZ_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

rm -rf "$build/fuzz-findings"
failed=()
for seeds in "$here"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  target="$build/fuzz/fuzz_$name"
  [ -x "$target" ] || { echo "fuzz: no target fuzz_$name for $seeds" >&2; exit 1; }
  corpus="$work/$name"
  findings="$build/fuzz-findings/$name"
  log="$build/fuzz-findings/$name.log"
  mkdir -p "$corpus" "$findings"
  cp "$seeds"/* "$corpus"/
  echo "fuzz_$name: ${seconds}s on $(ls "$corpus" | wc -l) seeds"
  # libFuzzer stops taking new inputs after max_total_time; the outer limit only catches a run that
  # does not end at all.
  if timeout --kill-after=10 $((seconds + unit_timeout + 60)) "$target" -max_total_time="$seconds" \
      -timeout="$unit_timeout" -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    echo "fuzz_$name FAILED (log: $log)" >&2
    grep -E -A12 'ERROR: |==[0-9]+==|invariant broken|runtime error|Test unit written' "$log" | head -60 >&2 || true
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}; inputs under $build/fuzz-findings/" >&2
  exit 1
fi
