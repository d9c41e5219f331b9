#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing Vuzazuz needs; skips what is there.
# postgresql and mariadb-server run the tests' throwaway servers (libmariadb3, the client library
# that the MariaDB driver loads, comes with libmariadb-dev); firebird-dev and libfbclient2 are
# Firebird's client (header and library), firebird3.0-server-core its embedded engine, on which the
# Firebird tests run without a server; unixodbc-dev builds the ODBC driver (libodbc2, the driver
# manager it loads, comes with it), and odbc-postgresql, libsqliteodbc and odbc-mariadb are the ODBC
# drivers that its tests go through; xvfb, openbox and x11-utils give the window tests a real X
# display with a window manager; desktop-file-utils checks the explorer's desktop file; clang-format
# checks the layout of the sources (scripts/check-format.sh).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3
          libpq-dev postgresql libmariadb-dev mariadb-server firebird-dev libfbclient2 firebird3.0-server-core
          unixodbc-dev odbc-postgresql libsqliteodbc odbc-mariadb qt6-base-dev libcli11-dev nlohmann-json3-dev
          man-db dpkg-dev file xvfb openbox x11-utils desktop-file-utils clang-format
          # the packages' checks (lintian), the completions' tests (zsh, fish) and the ABI check
          lintian zsh fish abigail-tools
          # the fuzz build: clang, and its runtime, which holds libFuzzer (scripts/run-fuzz.sh)
          clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
