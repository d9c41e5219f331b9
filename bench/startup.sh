#!/usr/bin/env bash
# What a vuzazuz process costs before and around its work: wall time and peak memory of
# `vuzazuz --version` beside `sqlite3 --version`, and of `vuzazuz convert` of a 3 MB template (made
# of the corpus's text files by bench_ObjectStreamBench), both ways, beside the same conversion
# in-process (bench_ObjectStreamBench's figures), into a file (written in full, synced and renamed
# into place, as convert does) and onto standard output. Prints the medians of RUNS runs and the
# ratios, and says whether `vuzazuz --version` loads any Qt library.
#
#   bench/startup.sh [--build DIR] [--runs RUNS]
# Wall time is taken with the shell's microsecond clock around each run (the %e of /usr/bin/time
# counts in steps of 10 ms); peak memory is /usr/bin/time's %M (maximum resident set) of the same
# run. The in-process time is the median real time of bench_ObjectStreamBench over RUNS
# repetitions; its memory is the peak of heap bytes during one conversion, output included.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
runs=20
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$(cd "$2" && pwd); shift ;;
        --runs) runs=$2; shift ;;
        *) echo "usage: $0 [--build DIR] [--runs RUNS]" >&2; exit 2 ;;
    esac
    shift
done
vz=$build/vuzazuz
osb=$build/bench/bench_ObjectStreamBench
for program in "$vz" "$osb"; do
    [ -x "$program" ] || { echo "$program: not built (scripts/build.sh $build)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/vz-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT

# median FILE: the middle value of a column of numbers (the lower middle for an even count).
median() {
    sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# measure NAME CMD...: runs CMD RUNS times (output dropped, a failure stops the bench) and leaves
# the median milliseconds and the median peak in KB in $ms and $kb.
measure() {
    local name=$1
    shift
    : >"$work/$name.ms"
    : >"$work/$name.kb"
    "$@" >/dev/null 2>&1 || { echo "$*: failed" >&2; "$@" >/dev/null; exit 1; }  # warm the page cache
    for ((i = 0; i < runs; i++)); do
        local start=$EPOCHREALTIME
        /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
        local end=$EPOCHREALTIME
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }' >>"$work/$name.ms"
        tail -n 1 "$work/time" >>"$work/$name.kb"
    done
    ms=$(median "$work/$name.ms")
    kb=$(median "$work/$name.kb")
}

# row WORK MS KB BASIS BASIS-MS BASIS-KB
row() {
    awk -v w="$1" -v ms="$2" -v kb="$3" -v b="$4" -v bms="$5" -v bkb="$6" 'BEGIN {
        printf "%-32s %9.2f %8.1f   %-30s %9.2f %8.1f %7.1fx %7.1fx\n", w, ms, kb / 1024, b, bms, bkb / 1024,
            ms / bms, kb / bkb }'
}

echo "median of $runs runs; ms wall, MB peak"
printf '%-32s %9s %8s   %-30s %9s %8s %8s %8s\n' work ms MB "against" ms MB "time" memory

measure version "$vz" --version
vms=$ms vkb=$kb
if command -v sqlite3 >/dev/null; then
    measure sqlite sqlite3 --version
    row "vuzazuz --version" "$vms" "$vkb" "sqlite3 --version" "$ms" "$kb"
else
    printf '%-32s %9.2f %8.1f   %s\n' "vuzazuz --version" "$vms" "$(awk -v k="$vkb" 'BEGIN { print k / 1024 }')" \
        "(sqlite3 is not installed: no row to compare with; scripts/install-deps.sh installs it)"
fi

# The template both ways, and the in-process figures for the same bytes.
"$osb" --write-corpus-template="$work/template.txt"
"$vz" convert --to binary "$work/template.txt" "$work/template.bin"
"$osb" --benchmark_filter='^BM_(TextToBinary|BinaryToText)_Corpus$' --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/inprocess.csv"
# in_process NAME: median real time (ms) and peak heap (KB) of one conversion.
in_process() {
    awk -F, -v name="\"$1_median\"" '$1 == name { print $3 }' "$work/inprocess.csv"
}
in_process_kb() {  # peak_x_input times the input's size
    awk -F, -v name="\"$1_median\"" -v bytes="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"peak_x_input\"") c = i }
        $1 == name { print $c * bytes / 1024 }' "$work/inprocess.csv"
}
text_bytes=$(stat -c %s "$work/template.txt")
binary_bytes=$(stat -c %s "$work/template.bin")

measure tobinary "$vz" convert --to binary "$work/template.txt" "$work/out.bin"
row "vuzazuz convert --to binary" "$ms" "$kb" "in-process, heap peak" "$(in_process BM_TextToBinary_Corpus)" \
    "$(in_process_kb BM_TextToBinary_Corpus "$text_bytes")"
measure totext "$vz" convert --to text "$work/template.bin" "$work/out.txt"
row "vuzazuz convert --to text" "$ms" "$kb" "in-process, heap peak" "$(in_process BM_BinaryToText_Corpus)" \
    "$(in_process_kb BM_BinaryToText_Corpus "$binary_bytes")"
# The same with the result on standard output: without the synced write and rename of a file.
measure tobinary_stdout "$vz" convert --to binary "$work/template.txt" -
row "  the same, OUT -" "$ms" "$kb" "in-process, heap peak" "$(in_process BM_TextToBinary_Corpus)" \
    "$(in_process_kb BM_TextToBinary_Corpus "$text_bytes")"
measure totext_stdout "$vz" convert --to text "$work/template.bin" -
row "  the same, OUT -" "$ms" "$kb" "in-process, heap peak" "$(in_process BM_BinaryToText_Corpus)" \
    "$(in_process_kb BM_BinaryToText_Corpus "$binary_bytes")"
cmp -s "$work/out.txt" "$work/template.txt" || echo "note: the template does not come back byte for byte (layout of the corpus files)"
awk -v t="$text_bytes" -v b="$binary_bytes" 'BEGIN { printf "template: %.2f MB text, %.2f MB binary\n", t / 1e6, b / 1e6 }'

# Qt: the libraries the loader maps for `vuzazuz --version`, those it needs and those dlopen adds.
loaded=$(LD_DEBUG=files "$vz" --version 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u)
if grep -qi 'qt' <<<"$loaded"; then
    echo "vuzazuz --version maps Qt libraries: $(grep -i qt <<<"$loaded" | tr '\n' ' ')"
    exit 1
fi
echo "vuzazuz --version maps no Qt library (loaded: $(tr '\n' ' ' <<<"$loaded"))"
if [ -x "$build/vuzazuz-windows" ]; then
    echo "(for comparison, vuzazuz-windows needs: $(ldd "$build/vuzazuz-windows" | awk '/libQt/ { print $1 }' | tr '\n' ' '))"
fi
