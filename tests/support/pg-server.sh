#!/bin/sh
# A throwaway PostgreSQL cluster for the tests: start | stop | url  [DIR] [PORT]
#
# The cluster lives in DIR (default ./pg-test), listens on 127.0.0.1:PORT only (default 15429) and
# has a test role with a password (scram-sha-256 over TCP), so that a wrong password really fails.
# PostgreSQL refuses to run as root; as root the server runs as the unprivileged user `postgres`
# (created when missing) through runuser. `url` prints the connection URL of the test database.
set -eu

cmd=${1:-}
dir=${2:-$(pwd)/pg-test}
port=${3:-${VUZAZUZ_TEST_PG_PORT:-15429}}
role=vuzazuz
password=vuzazuz-test
database=vuzazuz_test
admin=vzadmin

pg_bin() {
    if [ -n "${VUZAZUZ_PG_BIN:-}" ]; then
        echo "$VUZAZUZ_PG_BIN"
        return
    fi
    for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
        if [ -x "$d/initdb" ]; then
            echo "$d"
            return
        fi
    done
    if command -v pg_config >/dev/null 2>&1; then
        pg_config --bindir
        return
    fi
    echo "pg-server.sh: no PostgreSQL server binaries (install the package postgresql)" >&2
    exit 1
}

# Runs a command as the server's user.
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

url() {
    echo "postgresql://$role:$password@127.0.0.1:$port/$database"
}

stop() {
    bin=$(pg_bin)
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

start() {
    bin=$(pg_bin)
    stop
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin postgres
    fi
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    pwfile="$dir/admin.pw"
    as_server sh -c "umask 077; echo '$password' > '$pwfile'"
    as_server "$bin/initdb" -D "$dir/data" -U "$admin" --pwfile="$pwfile" --auth-local=trust \
        --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$dir' -c fsync=off -c synchronous_commit=off -c max_connections=200" \
        start >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    as_server "$bin/psql" -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U "$admin" -d postgres \
        -c "CREATE ROLE $role LOGIN PASSWORD '$password'" \
        -c "CREATE DATABASE $database OWNER $role" >/dev/null
    url
}

case "$cmd" in
    start) start ;;
    stop) stop ;;
    url) url ;;
    *)
        echo "usage: pg-server.sh start|stop|url [DIR] [PORT]" >&2
        exit 2
        ;;
esac
