#!/bin/sh
# A throwaway MariaDB server for the tests: start | stop | url  [DIR] [PORT]
#
# The server's data directory, socket, pid file and log live in DIR (default ./mariadb-test); it
# listens on 127.0.0.1:PORT only (default 15536) and on DIR/mysqld.sock. It has a test user with a
# password (so that a wrong password really fails) who may do everything, and a test database.
# As root the server runs as the unprivileged user `mysql` (created when missing). `start` prints
# the connection URL of the test database, as `url` does, and writes it into DIR/url once the server
# takes connections (the tests read it there):
#   mysql://vuzazuz:vuzazuz-test@127.0.0.1:PORT/vuzazuz_test
# The same database through the socket: mysql://vuzazuz:vuzazuz-test@localhost/vuzazuz_test?socket=DIR/mysqld.sock
# `stop` ends the server and removes DIR.
set -eu

cmd=${1:-}
dir=${2:-$(pwd)/mariadb-test}
port=${3:-${VUZAZUZ_TEST_MARIADB_PORT:-15536}}
user=vuzazuz
password=vuzazuz-test
database=vuzazuz_test

url() {
    echo "mysql://$user:$password@127.0.0.1:$port/$database"
}

need() {
    if ! command -v "$1" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$1" ]; then
        echo "mariadb-server.sh: no $1 (install the package mariadb-server)" >&2
        exit 1
    fi
}

server_binary() {
    if command -v mariadbd >/dev/null 2>&1; then
        command -v mariadbd
    else
        echo /usr/sbin/mariadbd
    fi
}

# The pid of the server this directory's pid file names, if it is still running.
running_pid() {
    if [ -f "$dir/mysqld.pid" ]; then
        pid=$(cat "$dir/mysqld.pid" 2>/dev/null || true)
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            echo "$pid"
        fi
    fi
}

stop() {
    pid=$(running_pid)
    if [ -n "$pid" ]; then
        kill -TERM "$pid" 2>/dev/null || true
        waited=0
        while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}

# The client as the server's administrator: through the socket, as the system user that
# mariadb-install-db let in without a password (root, or the user running this script).
admin() {
    if [ "$(id -u)" -eq 0 ]; then
        as=root
    else
        as=$(id -un)
    fi
    mariadb --no-defaults --protocol=socket -S "$dir/mysqld.sock" -u "$as" "$@"
}

start() {
    need mariadb-install-db
    need mariadb
    server=$(server_binary)
    stop
    mkdir -p "$dir"
    run_as=""
    if [ "$(id -u)" -eq 0 ]; then
        if ! id mysql >/dev/null 2>&1; then
            useradd --system --no-create-home --shell /usr/sbin/nologin mysql
        fi
        chown mysql "$dir"
        run_as="--user=mysql"
    fi
    # shellcheck disable=SC2086 # run_as is one word or none
    mariadb-install-db --no-defaults $run_as --datadir="$dir/data" --auth-root-authentication-method=socket \
        --skip-test-db --skip-name-resolve >"$dir/install.log" 2>&1 || {
        cat "$dir/install.log" >&2
        exit 1
    }
    # Durability is of no use to a server that is thrown away: commits do not wait for the disk.
    # shellcheck disable=SC2086
    "$server" --no-defaults $run_as --datadir="$dir/data" --bind-address=127.0.0.1 --port="$port" \
        --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" --log-error="$dir/server.log" \
        --skip-name-resolve --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 --sync-binlog=0 \
        --innodb-buffer-pool-size=128M --max-connections=500 --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_unicode_ci </dev/null >/dev/null 2>&1 &
    server_pid=$!
    waited=0
    until admin -e "SELECT 1" >/dev/null 2>&1; do
        waited=$((waited + 1))
        if [ "$waited" -gt 600 ] || ! kill -0 "$server_pid" 2>/dev/null; then
            echo "mariadb-server.sh: the server did not start" >&2
            cat "$dir/server.log" >&2 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
    admin -e "CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
              CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
              GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1';
              GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost';
              CREATE DATABASE $database;" || {
        cat "$dir/server.log" >&2
        exit 1
    }
    url >"$dir/url"
    url
}

case "$cmd" in
    start) start ;;
    stop) stop ;;
    url) url ;;
    *)
        echo "usage: mariadb-server.sh start|stop|url [DIR] [PORT]" >&2
        exit 2
        ;;
esac
