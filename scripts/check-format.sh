#!/usr/bin/env bash
# Checks that every tracked C++ file is laid out as clang-format lays it out (.clang-format); changes
# nothing. Lists the files that are not and fails; `clang-format -i FILE...` formats them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
command -v clang-format >/dev/null 2>&1 || {
  echo "check-format.sh: clang-format is not installed (install the package clang-format)" >&2
  exit 1
}
# One clang-format per file, as many at a time as there are processors; each prints its file when
# it would change it.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 1 -P "$(nproc)" sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' check |
  sort)
if [ -n "$unformatted" ]; then
  echo "check-format.sh: not formatted as .clang-format says (run clang-format -i on them):" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  exit 1
fi
echo "check-format.sh: $(git ls-files -- '*.cpp' '*.h' | wc -l) files formatted"
