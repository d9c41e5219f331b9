#!/bin/sh
# A throwaway Firebird server for the tests: start | stop  DIR PORT SERVER
#
# Everything lives in DIR: the server's configuration root (a firebird.conf that takes in the
# system's and listens on 127.0.0.1:PORT only), its lock files, a security database of its own with
# SYSDBA's password, and the test database test.fdb. SERVER is the server program (firebird, from
# the package firebird3.0-server); the databases are made beforehand through the embedded engine
# (isql-fb, from firebird3.0-utils). `start` leaves the test database's URL in DIR/url, which the
# tests read; `stop` ends the server and removes DIR.
set -eu

cmd=${1:-}
dir=${2:-$(pwd)/fb-test/server}
port=${3:-13057}
server=${4:-/usr/sbin/firebird}
password=vuzazuz-test

stop() {
    if [ -f "$dir/server.pid" ]; then
        kill "$(cat "$dir/server.pid")" 2>/dev/null || true
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || break
            sleep 0.5
        done
    fi
    rm -rf "$dir"
}

# Runs isql-fb through the embedded engine under the server's configuration.
isql() {
    FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" isql-fb -q -user SYSDBA "$@"
}

start() {
    stop
    command -v isql-fb >/dev/null 2>&1 || {
        echo "fb-server.sh: isql-fb is missing (install the package firebird3.0-utils)" >&2
        exit 1
    }
    mkdir -p "$dir/root" "$dir/lock"
    {
        for system in /etc/firebird/3.0/firebird.conf /opt/firebird/firebird.conf; do
            if [ -f "$system" ]; then
                echo "include $system"
                break
            fi
        done
        echo "RemoteServicePort = $port"
        echo "RemoteBindAddress = 127.0.0.1"
        echo "ServerMode = Super"
        echo "SecurityDatabase = $dir/security.fdb"
        echo "AuthServer = Srp"
        echo "UserManager = Srp"
    } >"$dir/root/firebird.conf"
    printf "CREATE DATABASE '%s';\nCREATE USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" \
        "$dir/security.fdb" "$password" | isql >"$dir/setup.log" 2>&1 || {
        cat "$dir/setup.log" >&2
        exit 1
    }
    printf "CREATE DATABASE '%s';\n" "$dir/test.fdb" | isql >>"$dir/setup.log" 2>&1 || {
        cat "$dir/setup.log" >&2
        exit 1
    }
    FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" "$server" >"$dir/server.log" 2>&1 &
    echo $! >"$dir/server.pid"
    # Up once it takes a connection.
    for _ in $(seq 1 60); do
        if printf "SELECT 1 FROM RDB\$DATABASE;\n" |
            isql-fb -q -user SYSDBA -password "$password" "127.0.0.1/$port:$dir/test.fdb" >/dev/null 2>&1; then
            echo "firebird://SYSDBA:$password@127.0.0.1:$port/$dir/test.fdb" | tee "$dir/url"
            return
        fi
        sleep 0.5
    done
    cat "$dir/server.log" >&2
    echo "fb-server.sh: the server did not come up on 127.0.0.1:$port" >&2
    stop
    exit 1
}

case "$cmd" in
    start) start ;;
    stop) stop ;;
    *)
        echo "usage: fb-server.sh start|stop DIR PORT SERVER" >&2
        exit 2
        ;;
esac
