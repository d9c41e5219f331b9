#!/bin/sh
# Installs the build tree into a new prefix, checks that each installed piece is where it belongs and
# works from there, and builds and runs a host of the library against the prefix, with CMake and
# with pkg-config; every public header compiles on its own with the prefix's include directory
# alone. The build tree is used as it is (nothing of the project is rebuilt).
# install-test.sh SOURCE_DIR BUILD_DIR WORK_DIR WITH_QT CXX GENERATOR MAKE_PROGRAM LIBDIR
set -eu
src=$1 build=$2 work=$3 with_qt=$4 cxx=$5 generator=$6 make_program=$7 libdir=$8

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

for f in bin/vuzazuz share/man/man1/vuzazuz.1.gz share/bash-completion/completions/vuzazuz \
    include/vuzazuz/Vuzazuz.h include/vuzazuz/component/Vuzazuz.h include/vuzazuz/platform/rtl/Export.h \
    "$libdir/cmake/Vuzazuz/VuzazuzConfig.cmake" "$libdir/cmake/Vuzazuz/VuzazuzConfigVersion.cmake" \
    "$libdir/pkgconfig/vuzazuz.pc"; do
    expect_file "$f"
done
if [ "$with_qt" = 1 ]; then
    for f in bin/vuzazuz-explorer share/man/man1/vuzazuz-explorer.1.gz share/applications/vuzazuz-explorer.desktop \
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

# man finds the pages in the tree: vuzazuz(1) with the commands, the environment, the files and the
# exit statuses, and one page per command whose options are those of its --help.
export MANPATH="$prefix/share/man" MANWIDTH=200
page=$(man -w vuzazuz) || fail "man -w vuzazuz"
[ "$page" = "$prefix/share/man/man1/vuzazuz.1.gz" ] || fail "man vuzazuz finds $page"
man --nh --nj vuzazuz 2>"$work/man.err" > "$work/man.txt" || fail "man vuzazuz"
[ -s "$work/man.err" ] && fail "man vuzazuz: $(cat "$work/man.err")"
for word in export import VUZAZUZ_DB VUZAZUZ_KEY VUZAZUZ_CONFIG 'EXIT STATUS' 'stopped after N of M' FILES \
    '\[profile.NAME\]' 'vuzazuz-export(1)'; do
    grep -q -- "$word" "$work/man.txt" || fail "man vuzazuz says nothing of $word"
done
commands=$("$prefix/bin/vuzazuz" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "vuzazuz --help lists no commands"
for command in $commands; do
    man --nh --nj "vuzazuz-$command" 2>"$work/man.err" > "$work/man-$command.txt" || fail "man vuzazuz-$command"
    [ -s "$work/man.err" ] && fail "man vuzazuz-$command: $(cat "$work/man.err")"
    "$prefix/bin/vuzazuz" "$command" --help > "$work/help-$command.txt"
    # Each option that --help lists, with the first words of its help, is on the page.
    sed -nE 's/^  +((-[A-Za-z0-9],)?--?[A-Za-z0-9-]+)( [A-Z=]+(:\{[a-z,]+\})?)? +([A-Z][a-z]+ [a-z]+).*/\1|\5/p' \
        "$work/help-$command.txt" > "$work/options-$command.txt"
    [ "$command" = help ] || [ -s "$work/options-$command.txt" ] || fail "vuzazuz $command --help lists no options"
    while IFS='|' read -r names words; do
        for name in $(echo "$names" | tr ',' ' '); do
            grep -q -- "$name" "$work/man-$command.txt" || fail "man vuzazuz-$command lacks $name"
        done
        grep -q -- "$words" "$work/man-$command.txt" || fail "man vuzazuz-$command lacks the help of $names ($words)"
    done < "$work/options-$command.txt"
    grep -q 'EXIT STATUS' "$work/man-$command.txt" || fail "man vuzazuz-$command has no exit statuses"
done
grep -q 'VUZAZUZ_KEY' "$work/man-export.txt" || fail "man vuzazuz-export names no environment"
grep -q 'vuzazuz export --db' "$work/man-export.txt" || fail "man vuzazuz-export has no example"
unset MANPATH MANWIDTH

# Completion of commands, options and their values through the installed program, in each shell
# with its own way to ask: bash's compgen (through the completion function), zsh's completion
# system in a pseudo-terminal, fish's complete -C.
mkdir -p "$work/complete/Reports"
cd "$work/complete"
bash_completes() {
    PATH=$prefix/bin:$PATH bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vuzazuz
        printf "%s\n" "${COMPREPLY[@]}"' sh "$prefix/share/bash-completion/completions/vuzazuz" "$@"
}
zsh_completes() {
    PATH=$prefix/bin:$PATH zsh "$src/tests/install/zsh-complete.zsh" "$prefix/share/zsh/vendor-completions" "$*"
}
fish_completes() {
    PATH=$prefix/bin:$PATH fish --no-config -c "source '$prefix/share/fish/vendor_completions.d/vuzazuz.fish'
        complete -C '$*'" | cut -f1
}
for shell in bash zsh fish; do
    expect() {
        got=$("${shell}_completes" "$@" | sort -u | tr '\n' ' ')
        [ "$got" = "$want " ] || fail "$shell completes '$*' to '$got', not '$want'"
    }
    want=export; expect vuzazuz exp
    want=--tree; expect vuzazuz export --tr
    want=--profile; expect vuzazuz --pro
    want="binary text"; expect vuzazuz convert --to ''
    want=import; expect vuzazuz help im
    want=Reports/; [ "$shell" = fish ] || want=Reports
    expect vuzazuz export --out Rep
done
cd - > /dev/null

# The public headers: each compiles on its own with the prefix's include directory alone, and none
# of the drivers' or widgetsets' internals is installed.
find "$prefix/include/vuzazuz" -name '*.h' | grep -E '/(postgres|sqlite|headless)/|/host/|/apps/' \
    && fail "headers of drivers, widgetsets or front ends are installed"
find "$prefix/include/vuzazuz" -name '*.h' ! -path '*/qt/*' | sed "s|^$prefix/include/||" > "$work/headers.txt"
[ -s "$work/headers.txt" ] || fail "no public headers are installed"
# shellcheck disable=SC2016
xargs -P 4 -I{} sh -c 'echo "#include <$1>" | "$2" -std=c++20 -fsyntax-only -Wall -Werror -I"$3/include" -x c++ - \
    || { echo "install-test: <$1> does not compile on its own" >&2; exit 255; }' sh {} "$cxx" "$prefix" \
    < "$work/headers.txt" || fail "public headers do not compile with -I$prefix/include alone"

# A host with CMake: find_package(Vuzazuz) from the prefix alone, with no C++ standard of its own (the
# targets ask for C++20).
cmake -S "$src/tests/install/consumer" -B "$work/consumer" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    > "$work/consumer-configure.log" 2>&1 || { cat "$work/consumer-configure.log"; fail "consumer: configure"; }
grep -qx "Vuzazuz_DIR:PATH=$prefix/$libdir/cmake/Vuzazuz" "$work/consumer/CMakeCache.txt" \
    || fail "the consumer did not find Vuzazuz in $prefix"
cmake --build "$work/consumer" > "$work/consumer-build.log" 2>&1 || { cat "$work/consumer-build.log"; fail "consumer: build"; }
# The compiler saw the prefix's include directory and no other of ours.
grep -q -- "-isystem $prefix/include\|-I$prefix/include" "$work/consumer/compile_commands.json" \
    || fail "the consumer was not compiled with $prefix/include"
grep -q -- "$prefix/include/vuzazuz" "$work/consumer/compile_commands.json" \
    && fail "the consumer was compiled with $prefix/include/vuzazuz on its include path"
"$work/consumer/consumer" "$work/run-cmake" || fail "the consumer built with CMake failed"
[ -f "$work/run-cmake/Sales#Invoice.vav" ] || fail "the consumer wrote no exchange file"
if [ "$with_qt" = 1 ]; then
    [ -x "$work/consumer/consumer-qt" ] || fail "Vuzazuz::qt was not found"
    QT_QPA_PLATFORM=offscreen "$work/consumer/consumer-qt" || fail "the Qt consumer failed"
fi

# The same host with pkg-config, whose flags are the include directory and the libraries.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion vuzazuz)" = 0.1.0 ] || fail "pkg-config --modversion vuzazuz"
cflags=$(pkg-config --cflags vuzazuz)
# shellcheck disable=SC2086
set -- $cflags
[ $# = 1 ] && [ "$(cd "${1#-I}" && pwd -P)" = "$(cd "$prefix/include" && pwd -P)" ] \
    || fail "pkg-config --cflags vuzazuz is not the prefix's include directory alone: $cflags"
# shellcheck disable=SC2046
"$cxx" -std=c++20 -o "$work/consumer-pkg-config" "$src/tests/install/consumer/consumer.cpp" \
    $(pkg-config --cflags --libs vuzazuz) -Wl,-rpath,"$(pkg-config --variable=libdir vuzazuz)" \
    || fail "consumer: build with pkg-config"
"$work/consumer-pkg-config" "$work/run-pkg-config" || fail "the consumer built with pkg-config failed"
echo "install-test: ok"
