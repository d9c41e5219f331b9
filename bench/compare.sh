#!/usr/bin/env bash
# Whole runs of the vuzazuz commands side by side with a floor doing the same work through direct
# sqlite3/libpq/libmariadb/libfbclient calls and plain files (bench_Floor, bench_FloorMariaDb,
# bench_FloorFirebird): tree export over indexed tables and over tables with primary keys only,
# directory import, and the listing, on SQLite, on PostgreSQL and on MariaDB (throwaway servers on
# spare loopback ports) and on Firebird (files through the embedded engine, both sides under one
# configuration of their own: SuperClassic, lock files in the work directory), at 1,000 and 10,000
# reports (--large adds 100,000), a directory import of 3,000 reports into one folder, and a sync of
# an unchanged tree (its templates stored as text, and as binary) beside a plain listing of both
# sides: `vuzazuz ls` and a listing of the directory that reads every file (bench_Floor read).
# odbc-pg: the PostgreSQL server through the ODBC engine and psqlodbc (package odbc-postgresql),
# its floor direct unixODBC calls (bench_OdbcFloor); tree export and the directory imports.
# Prints seconds, the ratio to the floor, reports per second and peak memory of each side.
#
#   bench/compare.sh [--large] [--build DIR] [--floor PATH] [--port PORT] [--mariadb-port PORT]
#                    [--sqlite-only] [--engines "sqlite pg mariadb firebird odbc-pg"]
# The vuzazuz under test is DIR/vuzazuz (default: build); the floor is bench_Floor of the same
# build unless --floor names another (so that an older build can be measured against one floor);
# MariaDB's and Firebird's floors are bench_FloorMariaDb and bench_FloorFirebird beside it, their
# data sets made by bench_Floor.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
floor=
port=54395
myport=54396
sizes=(1000 10000)
engines=(sqlite pg mariadb firebird odbc-pg)
while [ $# -gt 0 ]; do
    case "$1" in
        --large) sizes+=(100000) ;;
        --build) build=$(cd "$2" && pwd); shift ;;
        --floor) floor=$2; shift ;;
        --port) port=$2; shift ;;
        --mariadb-port) myport=$2; shift ;;
        --sqlite-only) engines=(sqlite) ;;
        --engines) read -r -a engines <<<"$2"; shift ;;
        *) echo "usage: $0 [--large] [--build DIR] [--floor PATH] [--port PORT] [--mariadb-port PORT] [--sqlite-only] [--engines LIST]" >&2; exit 2 ;;
    esac
    shift
done
vz=$build/vuzazuz
floor=${floor:-$build/bench/bench_Floor}
myfloor=$(dirname "$floor")/bench_FloorMariaDb
fbfloor=$(dirname "$floor")/bench_FloorFirebird
odbcfloor=$(dirname "$floor")/bench_OdbcFloor
psqlodbc=$(ls /usr/lib/*/odbc/psqlodbcw.so /usr/lib64/psqlodbcw.so 2>/dev/null | head -n 1 || true)
work=$(mktemp -d "${TMPDIR:-/tmp}/vz-bench.XXXXXX")
pgdir=$work/pg
mydir=$work/mariadb
cleanup() {
    if [ -d "$pgdir" ]; then sh "$here/tests/support/pg-server.sh" stop "$pgdir" "$port" >/dev/null 2>&1 || true; fi
    if [ -d "$mydir" ]; then sh "$here/tests/support/mariadb-server.sh" stop "$mydir" "$myport" >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
[ "$(id -u)" -eq 0 ] && chmod 755 "$work"

# measure OUT CMD...: runs CMD, leaves "seconds peak-KB" in OUT; its output is dropped (hints
# included) unless it fails.
measure() {
    local out=$1
    shift
    /usr/bin/time -f "%e %M" -o "$out" "$@" >/dev/null 2>"$out.err" || { cat "$out.err" >&2; exit 1; }
}

printf '%-34s %-7s %7s %9s %9s %7s %10s %9s %9s\n' work engine reports "vuzazuz s" "floor s" ratio "reports/s" "peak MB" "floor MB"
row() {  # row WORK ENGINE N VZFILE FLOORFILE
    read -r vs vk <"$4"
    read -r fs fk <"$5"
    awk -v w="$1" -v e="$2" -v n="$3" -v vs="$vs" -v fs="$fs" -v vk="$vk" -v fk="$fk" 'BEGIN {
        f = fs > 0 ? fs : 0.01; v = vs > 0 ? vs : 0.01
        printf "%-34s %-7s %7d %9.2f %9.2f %6.1fx %10.0f %9.1f %9.1f\n", w, e, n, vs, fs, v / f, n / v, vk / 1024, fk / 1024 }'
}

init() {  # init URL: the explorer tables, its closing line kept out of the table unless it fails
    "$vz" init --db "$1" >/dev/null 2>"$work/init.err" || { cat "$work/init.err" >&2; exit 1; }
}

url_for() {  # url_for ENGINE NAME
    case "$1" in
        sqlite) echo "sqlite:$work/$2.db" ;;
        pg)
            "$floor" sql "$pgurl" "CREATE SCHEMA $2"
            echo "$pgurl?options=-csearch_path%3D$2"
            ;;
        odbc-pg)
            "$floor" sql "$pgurl" "CREATE SCHEMA $2"
            echo "odbc:Driver=$psqlodbc;Server=127.0.0.1;Port=$port;Database=vuzazuz_test;UID=vuzazuz;PWD=vuzazuz-test;pqopt={options=-csearch_path=$2}"
            ;;
        mariadb)
            "$floor" sql "$myurl" "CREATE DATABASE $2"
            echo "${myurl%/*}/$2"
            ;;
        firebird) echo "firebird:$work/$2.fdb" ;;
    esac
}

floor_of() {  # floor_of ENGINE: the program that does the floor's export, list and import
    case "$1" in
        mariadb) echo "$myfloor" ;;
        firebird) echo "$fbfloor" ;;
        odbc-pg) echo "$odbcfloor" ;;
        *) echo "$floor" ;;
    esac
}

drop_indexes() {  # drop_indexes ENGINE URL: the explorer tables as many databases have them: primary keys only
    for index in RBITEM_FOLDER:RBITEM RBITEM_FOLDER_NAME:RBITEM RBFOLDER_PARENT:RBFOLDER RBFOLDER_PARENT_NAME:RBFOLDER; do
        if [ "$1" = mariadb ]; then
            "$floor" sql "$2" "DROP INDEX IF EXISTS ${index%:*} ON ${index#*:}"
        elif [ "$1" = firebird ]; then
            "$floor" sql "$2" "DROP INDEX ${index%:*}"  # no IF EXISTS there
        else
            "$floor" sql "$2" "DROP INDEX IF EXISTS ${index%:*}"
        fi
    done
}

# One Firebird configuration for both sides (the driver leaves a FIREBIRD that is set as it is).
mkdir -p "$work/fbroot" "$work/fblock"
{
    [ -f /etc/firebird/3.0/firebird.conf ] && echo "include /etc/firebird/3.0/firebird.conf"
    echo "ServerMode = SuperClassic"
} >"$work/fbroot/firebird.conf"
export FIREBIRD=$work/fbroot FIREBIRD_LOCK=$work/fblock

for engine in "${engines[@]}"; do
    if [ "$engine" = odbc-pg ] && [ -z "$psqlodbc" ]; then
        echo "compare.sh: odbc-pg left out: no psqlodbcw.so (package odbc-postgresql)" >&2
        continue
    fi
    if [ "$engine" = pg ] || [ "$engine" = odbc-pg ]; then
        pgurl=$(sh "$here/tests/support/pg-server.sh" start "$pgdir" "$port")
    fi
    if [ "$engine" = mariadb ]; then
        myurl=$(sh "$here/tests/support/mariadb-server.sh" start "$mydir" "$myport")
    fi
    efloor=$(floor_of "$engine")
    for n in "${sizes[@]}"; do
        folders=$((n / 50 < 10 ? 10 : n / 50))
        src=$(url_for "$engine" "src$n")
        init "$src"
        "$floor" gen "$src" "$n" "$folders"

        rm -rf "$work/out" "$work/floor-out"
        measure "$work/v" "$vz" export --db "$src" --folder 0 --tree --out "$work/out" --quiet
        measure "$work/f" "$efloor" export "$src" "$work/floor-out"
        row "tree export, tables from init" "$engine" "$n" "$work/v" "$work/f"

        if [ "$engine" != odbc-pg ]; then  # its floor does no listing
            measure "$work/v" "$vz" ls --db "$src"
            measure "$work/f" "$efloor" list "$src"
            row "ls" "$engine" "$n" "$work/v" "$work/f"
            # The listing shows each template's form, from its first bytes: the floor reads them too.
            measure "$work/f" "$efloor" list "$src" --heads
            row "ls, floor reading template heads" "$engine" "$n" "$work/v" "$work/f"
        fi

        dst=$(url_for "$engine" "dst$n")
        init "$dst"
        fdst=$(url_for "$engine" "fdst$n")
        init "$fdst"
        measure "$work/v" "$vz" import --db "$dst" --dir "$work/out" --quiet
        measure "$work/f" "$efloor" import "$fdst" "$work/out"
        row "directory import, tables from init" "$engine" "$n" "$work/v" "$work/f"

        # An unchanged tree: the second of two syncs writes nothing.
        "$vz" sync --db "$src" --dir "$work/synced" --folder 0 --tree --to dir --quiet
        measure "$work/v" "$vz" sync --db "$src" --dir "$work/synced" --folder 0 --tree --to dir --quiet
        measure "$work/f" sh -c '"$1" ls --db "$2" && "$3" read "$4"' sh "$vz" "$src" "$floor" "$work/synced"
        row "sync of an unchanged tree, text" "$engine" "$n" "$work/v" "$work/f"
        bin=$(url_for "$engine" "bin$n")
        init "$bin"
        "$vz" import --db "$bin" --dir "$work/synced" --template-format binary --quiet
        measure "$work/v" "$vz" sync --db "$bin" --dir "$work/synced" --folder 0 --tree --to dir --quiet
        measure "$work/f" sh -c '"$1" ls --db "$2" && "$3" read "$4"' sh "$vz" "$bin" "$floor" "$work/synced"
        row "sync of an unchanged tree, binary" "$engine" "$n" "$work/v" "$work/f"
        rm -rf "$work/synced"

        drop_indexes "$engine" "$src"
        rm -rf "$work/out" "$work/floor-out"
        measure "$work/v" "$vz" export --db "$src" --folder 0 --tree --out "$work/out" --quiet
        measure "$work/f" "$efloor" export "$src" "$work/floor-out"
        row "tree export, primary keys only" "$engine" "$n" "$work/v" "$work/f"
        rm -rf "$work/out" "$work/floor-out"
        [ "$engine" = sqlite ] && rm -f "$work"/*.db
        [ "$engine" = firebird ] && rm -f "$work"/*.fdb
    done
    # Every report into one folder: the folder's reports are looked up by name as it fills.
    one=3000
    src=$(url_for "$engine" "onesrc")
    init "$src"
    "$floor" gen "$src" "$one" 1
    "$vz" export --db "$src" --folder 0 --tree --out "$work/out" --quiet >/dev/null 2>&1
    dst=$(url_for "$engine" "onedst")
    init "$dst"
    fdst=$(url_for "$engine" "onefdst")
    init "$fdst"
    measure "$work/v" "$vz" import --db "$dst" --dir "$work/out" --quiet
    measure "$work/f" "$efloor" import "$fdst" "$work/out"
    row "directory import into one folder" "$engine" "$one" "$work/v" "$work/f"
    rm -rf "$work/out"
    [ "$engine" = sqlite ] && rm -f "$work"/*.db
    [ "$engine" = firebird ] && rm -f "$work"/*.fdb
    if [ "$engine" = pg ] || [ "$engine" = odbc-pg ]; then
        sh "$here/tests/support/pg-server.sh" stop "$pgdir" "$port" >/dev/null
    fi
    if [ "$engine" = mariadb ]; then
        sh "$here/tests/support/mariadb-server.sh" stop "$mydir" "$myport" >/dev/null
    fi
done
