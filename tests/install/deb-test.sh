#!/bin/sh
# Builds the Debian packages of the build tree with cpack, checks their fields and contents, and runs
# vuzazuz --version from the command-line package unpacked into a root of its own.
# deb-test.sh BUILD_DIR WORK_DIR SHARED WITH_QT
set -eu
build=$1 work=$2 shared=$3 with_qt=$4

fail() {
    echo "deb-test: $*" >&2
    exit 1
}
# field PACKAGE.deb FIELD: the value of a control field.
field() {
    dpkg-deb --field "$1" "$2"
}
# contains PACKAGE.deb PATH...: each path is in the package.
contains() {
    deb=$1
    shift
    dpkg --contents "$deb" > "$work/contents.txt"
    for path in "$@"; do
        grep -q " \./usr/$path\( -> .*\)\?$" "$work/contents.txt" || fail "$(basename "$deb") does not hold /usr/$path"
    done
}
# depends PACKAGE.deb NAME...: each package name is among the dependencies.
depends() {
    deb=$1
    shift
    deps=$(field "$deb" Depends)
    for name in "$@"; do
        echo "$deps" | tr ',' '\n' | grep -q "^ *$name\( \|$\)" || fail "$(basename "$deb") does not depend on $name: $deps"
    done
}

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
cli=$work/vuzazuz_0.1.0_$arch.deb
dev=$work/libvuzazuz-dev_0.1.0_$arch.deb
lib=$work/libvuzazuz0_0.1.0_$arch.deb
desktop=$work/vuzazuz-explorer_0.1.0_$arch.deb
windows=$work/vuzazuz-windows_0.1.0_$arch.deb
expected="$cli $dev"
[ "$shared" = 1 ] && expected="$expected $lib"
[ "$with_qt" = 1 ] && expected="$expected $desktop $windows"
for deb in $expected; do
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb") (made: $(cd "$work" && ls ./*.deb | tr '\n' ' '))"
    dpkg-deb --info "$deb" > /dev/null || fail "dpkg-deb --info $(basename "$deb")"
    [ "$(field "$deb" Version)" = 0.1.0 ] || fail "$(basename "$deb") has version $(field "$deb" Version)"
    [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$(basename "$deb") is not for $arch"
done
[ "$(cd "$work" && ls ./*.deb | wc -l)" -eq "$(echo "$expected" | wc -w)" ] || fail "cpack made other packages too"

# Dependencies come from the libraries the programs and the library load (dpkg-shlibdeps).
contains "$cli" bin/vuzazuz share/man/man1/vuzazuz.1 share/bash-completion/completions/vuzazuz
depends "$cli" libc6 libstdc++6 libsqlite3-0 libpq5
contains "$dev" include/vuzazuz/Vuzazuz.h include/vuzazuz/component/Vuzazuz.h \
    lib/cmake/Vuzazuz/VuzazuzConfig.cmake lib/cmake/Vuzazuz/VuzazuzTargets.cmake lib/pkgconfig/vuzazuz.pc
if [ "$shared" = 1 ]; then
    contains "$lib" lib/libvuzazuz.so.0.1.0 lib/libvuzazuz.so.0
    depends "$lib" libc6 libstdc++6 libsqlite3-0 libpq5
    contains "$dev" lib/libvuzazuz.so
    depends "$dev" libvuzazuz0
else
    contains "$dev" lib/libvuzazuz.a lib/libvuzazuz_rtl.a
    depends "$dev" libsqlite3-dev
fi
# The command line needs no Qt: its window program is a package of its own.
field "$cli" Depends | grep -qi qt && fail "vuzazuz depends on Qt: $(field "$cli" Depends)"
if [ "$with_qt" = 1 ]; then
    contains "$windows" libexec/vuzazuz/vuzazuz-windows
    depends "$windows" vuzazuz libqt6widgets6
    field "$cli" Suggests | grep -q vuzazuz-windows || fail "vuzazuz does not suggest vuzazuz-windows"
    contains "$desktop" bin/vuzazuz-explorer share/man/man1/vuzazuz-explorer.1 \
        share/applications/vuzazuz-explorer.desktop share/icons/hicolor/scalable/apps/vuzazuz.svg
    depends "$desktop" libqt6widgets6
    if [ "$shared" = 1 ]; then
        contains "$lib" lib/libvuzazuz-qt.so.0.1.0
        depends "$lib" libqt6widgets6
    fi
fi

# The command-line package, unpacked into a root of its own, runs from there.
dpkg-deb -x "$cli" "$work/root"
version=$("$work/root/usr/bin/vuzazuz" --version) || fail "vuzazuz --version from the package failed"
[ "$version" = "vuzazuz 0.1.0" ] || fail "vuzazuz --version from the package printed '$version'"
echo "deb-test: ok ($(cd "$work" && ls ./*.deb | tr '\n' ' '))"
