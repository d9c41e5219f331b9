#!/usr/bin/env bash
# grep and uses over many reports side by side with their floor (bench_SearchFloor scan): every
# template read with the engine's client library in one streamed select and converted into its
# other form. On SQLite and on PostgreSQL (a throwaway cluster on a spare loopback port), at 100,000
# reports of 5-50 KB (a third of them in the binary form) unless --reports says otherwise.
# Prints seconds, the ratio to the floor, reports per second and peak memory of each side.
#
#   bench/search.sh [--reports N] [--build DIR] [--port PORT] [--sqlite-only|--pg-only]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
port=54396
reports=100000
engines=(sqlite pg)
while [ $# -gt 0 ]; do
    case "$1" in
        --reports) reports=$2; shift ;;
        --build) build=$(cd "$2" && pwd); shift ;;
        --port) port=$2; shift ;;
        --sqlite-only) engines=(sqlite) ;;
        --pg-only) engines=(pg) ;;
        *) echo "usage: $0 [--reports N] [--build DIR] [--port PORT] [--sqlite-only|--pg-only]" >&2; exit 2 ;;
    esac
    shift
done
vz=$build/vuzazuz
floor=$build/bench/bench_SearchFloor
work=$(mktemp -d "${TMPDIR:-/tmp}/vz-search-bench.XXXXXX")
pgdir=$work/pg
cleanup() {
    if [ -d "$pgdir" ]; then sh "$here/tests/support/pg-server.sh" stop "$pgdir" "$port" >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
[ "$(id -u)" -eq 0 ] && chmod 755 "$work"
# No configuration file of the user's comes into the runs.
export VUZAZUZ_CONFIG=

# measure OUT CMD...: runs CMD with its output dropped, leaves "seconds peak-KB" in OUT; a status
# of 1 (a template that could not be read) counts as a run, others fail the benchmark.
measure() {
    local out=$1
    shift
    local status=0
    /usr/bin/time -f "%e %M" -o "$out" "$@" >/dev/null 2>"$out.err" || status=$?
    if [ "$status" -gt 1 ]; then cat "$out.err" >&2; exit 1; fi
}

printf '%-36s %-7s %7s %9s %9s %7s %10s %9s %9s\n' work engine reports "vuzazuz s" "floor s" ratio "reports/s" "peak MB" "floor MB"
row() {  # row WORK ENGINE N VZFILE FLOORFILE
    read -r vs vk <"$4"
    read -r fs fk <"$5"
    awk -v w="$1" -v e="$2" -v n="$3" -v vs="$vs" -v fs="$fs" -v vk="$vk" -v fk="$fk" 'BEGIN {
        f = fs > 0 ? fs : 0.01; v = vs > 0 ? vs : 0.01
        printf "%-36s %-7s %7d %9.2f %9.2f %6.1fx %10.0f %9.1f %9.1f\n", w, e, n, vs, fs, v / f, n / v, vk / 1024, fk / 1024 }'
}

for engine in "${engines[@]}"; do
    if [ "$engine" = sqlite ]; then
        url="sqlite:$work/search.db"
    else
        pgurl=$(sh "$here/tests/support/pg-server.sh" start "$pgdir" "$port")
        url=$pgurl
    fi
    "$vz" init --db "$url" >/dev/null 2>&1
    "$floor" gen "$url" "$reports" $((reports / 50 < 10 ? 10 : reports / 50))
    measure "$work/f" "$floor" scan "$url"
    measure "$work/v" "$vz" grep -q --db "$url" CustNo
    row "grep (lines)" "$engine" "$reports" "$work/v" "$work/f"
    measure "$work/v" "$vz" grep -q --db "$url" -i -E 'cust(no|omer)'
    row "grep -i -E (lines)" "$engine" "$reports" "$work/v" "$work/f"
    # One line in eight of every template matches: millions of hits printed.
    measure "$work/v" "$vz" grep -q --db "$url" -i -E 'field1[0-9]+'
    row "grep -i -E (lines), a hit in 8 lines" "$engine" "$reports" "$work/v" "$work/f"
    measure "$work/v" "$vz" grep -q --db "$url" --property DataField CustNo
    row "grep --property DataField" "$engine" "$reports" "$work/v" "$work/f"
    measure "$work/v" "$vz" uses -q --db "$url"
    row "uses (every report)" "$engine" "$reports" "$work/v" "$work/f"
    measure "$work/v" "$vz" uses -q --db "$url" --pipeline plLines --field CustNo
    row "uses --pipeline --field" "$engine" "$reports" "$work/v" "$work/f"
    if [ "$engine" = sqlite ]; then
        rm -f "$work"/search.db*
    else
        sh "$here/tests/support/pg-server.sh" stop "$pgdir" "$port" >/dev/null
    fi
done
