#!/bin/sh
# Installs the build tree into a new prefix, checks that each installed piece is where it belongs and
# works from there, and builds and runs a host of the library against the prefix, with CMake and
# with pkg-config. The build tree is used as it is (nothing of the project is rebuilt).
# install-test.sh SOURCE_DIR BUILD_DIR WORK_DIR WITH_QT CXX GENERATOR MAKE_PROGRAM
set -eu
src=$1 build=$2 work=$3 with_qt=$4 cxx=$5 generator=$6 make_program=$7

fail() {
    echo "install-test: $*" >&2
    exit 1
}
expect_file() {
    [ -f "$prefix/$1" ] || fail "$1 is not installed"
}

rm -rf "$work"
mkdir -p "$work/run-cmake" "$work/run-pkg-config"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install failed (see $work/install.log)"

for f in bin/vuzazuz share/man/man1/vuzazuz.1 share/bash-completion/completions/vuzazuz \
    include/vuzazuz/Vuzazuz.h include/vuzazuz/component/Vuzazuz.h include/vuzazuz/platform/rtl/Export.h \
    lib/cmake/Vuzazuz/VuzazuzConfig.cmake lib/cmake/Vuzazuz/VuzazuzConfigVersion.cmake lib/pkgconfig/vuzazuz.pc; do
    expect_file "$f"
done
if [ "$with_qt" = 1 ]; then
    for f in bin/vuzazuz-explorer share/man/man1/vuzazuz-explorer.1 share/applications/vuzazuz-explorer.desktop \
        share/icons/hicolor/scalable/apps/vuzazuz.svg include/vuzazuz/platform/vcl/qt/QtWidgetset.h; do
        expect_file "$f"
    done
    grep -qx 'Exec=vuzazuz-explorer %f' "$prefix/share/applications/vuzazuz-explorer.desktop" \
        || fail "the desktop entry does not start vuzazuz-explorer"
    grep -qx 'Icon=vuzazuz' "$prefix/share/applications/vuzazuz-explorer.desktop" \
        || fail "the desktop entry does not name the installed icon"
    "$prefix/bin/vuzazuz-explorer" --help | grep -q '^Usage: vuzazuz-explorer' || fail "vuzazuz-explorer --help"
    [ "$("$prefix/bin/vuzazuz-explorer" --version)" = "vuzazuz-explorer 0.1.0" ] || fail "vuzazuz-explorer --version"
    # vuzazuz edit-template runs the installed window program, which opens the database.
    expect_file libexec/vuzazuz/vuzazuz-windows
    QT_QPA_PLATFORM=offscreen "$prefix/bin/vuzazuz" edit-template --item 1 --db "$work/missing.db" \
        2> "$work/windows.txt" && fail "edit-template on a missing database succeeded"
    grep -q "no such database file: $work/missing.db" "$work/windows.txt" \
        || fail "the installed vuzazuz did not run its window program: $(cat "$work/windows.txt")"
fi

version=$("$prefix/bin/vuzazuz" --version) || fail "vuzazuz --version failed"
[ "$version" = "vuzazuz 0.1.0" ] || fail "vuzazuz --version printed '$version'"

# man finds the page in the tree, and it carries the commands and the environment.
page=$(MANPATH=$prefix/share/man man -w vuzazuz) || fail "man -w vuzazuz"
[ "$page" = "$prefix/share/man/man1/vuzazuz.1" ] || fail "man vuzazuz finds $page"
MANPATH=$prefix/share/man MANWIDTH=100 man vuzazuz 2>/dev/null > "$work/man.txt" || fail "man vuzazuz"
for word in export import VUZAZUZ_DB VUZAZUZ_KEY 'Exit status' 'stopped after N of M'; do
    grep -q "$word" "$work/man.txt" || fail "man vuzazuz says nothing of $word"
done
[ "$(grep -ci 'exit status' "$work/man.txt")" = 1 ] || fail "man vuzazuz lists the exit statuses more than once"

# Completion of a command and of one of its options, through the installed program.
completed=$(PATH=$prefix/bin:$PATH bash -c '. "$1"; COMP_WORDS=(vuzazuz exp); COMP_CWORD=1; _vuzazuz
    echo "${COMPREPLY[*]}"; COMP_WORDS=(vuzazuz export --tr); COMP_CWORD=2; _vuzazuz; echo "${COMPREPLY[*]}"' \
    sh "$prefix/share/bash-completion/completions/vuzazuz")
[ "$completed" = "export
--tree" ] || fail "bash completion gave: $completed"

# A host with CMake: find_package(Vuzazuz) from the prefix alone.
cmake -S "$src/tests/install/consumer" -B "$work/consumer" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    > "$work/consumer-configure.log" 2>&1 || { cat "$work/consumer-configure.log"; fail "consumer: configure"; }
grep -qx "Vuzazuz_DIR:PATH=$prefix/lib/cmake/Vuzazuz" "$work/consumer/CMakeCache.txt" \
    || fail "the consumer did not find Vuzazuz in $prefix"
cmake --build "$work/consumer" > "$work/consumer-build.log" 2>&1 || { cat "$work/consumer-build.log"; fail "consumer: build"; }
"$work/consumer/consumer" "$work/run-cmake" || fail "the consumer built with CMake failed"
[ -f "$work/run-cmake/Sales#Invoice.vav" ] || fail "the consumer wrote no exchange file"
if [ "$with_qt" = 1 ]; then
    [ -x "$work/consumer/consumer-qt" ] || fail "Vuzazuz::qt was not found"
    QT_QPA_PLATFORM=offscreen "$work/consumer/consumer-qt" || fail "the Qt consumer failed"
fi

# The same host with pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion vuzazuz)" = 0.1.0 ] || fail "pkg-config --modversion vuzazuz"
# shellcheck disable=SC2046
"$cxx" -std=c++20 -o "$work/consumer-pkg-config" "$src/tests/install/consumer/consumer.cpp" \
    $(pkg-config --cflags --libs vuzazuz) -Wl,-rpath,"$(pkg-config --variable=libdir vuzazuz)" \
    || fail "consumer: build with pkg-config"
"$work/consumer-pkg-config" "$work/run-pkg-config" || fail "the consumer built with pkg-config failed"
echo "install-test: ok"
