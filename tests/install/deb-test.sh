#!/bin/sh
# Builds the Debian packages of the build tree with cpack, checks their fields and contents and what
# lintian says of them (no error, no warning), installs them with dpkg into a root of their own,
# runs vuzazuz --version from there, and removes them again: a removed package leaves nothing, not
# even its state, behind.
# deb-test.sh BUILD_DIR WORK_DIR SHARED WITH_QT LIBDIR
set -eu
build=$1 work=$2 shared=$3 with_qt=$4 libdir=$5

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
qtlib=$work/libvuzazuz-qt0_0.1.0_$arch.deb
qtdev=$work/libvuzazuz-qt-dev_0.1.0_$arch.deb
desktop=$work/vuzazuz-explorer_0.1.0_$arch.deb
windows=$work/vuzazuz-windows_0.1.0_$arch.deb
expected="$cli $dev"
[ "$shared" = 1 ] && expected="$expected $lib"
[ "$with_qt" = 1 ] && expected="$expected $desktop $windows $qtdev"
[ "$shared" = 1 ] && [ "$with_qt" = 1 ] && expected="$expected $qtlib"
for deb in $expected; do
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb") (made: $(cd "$work" && ls ./*.deb | tr '\n' ' '))"
    dpkg-deb --info "$deb" > /dev/null || fail "dpkg-deb --info $(basename "$deb")"
    [ "$(field "$deb" Version)" = 0.1.0 ] || fail "$(basename "$deb") has version $(field "$deb" Version)"
    [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$(basename "$deb") is not for $arch"
done
[ "$(cd "$work" && ls ./*.deb | wc -l)" -eq "$(echo "$expected" | wc -w)" ] || fail "cpack made other packages too"

# Dependencies come from the libraries the programs and the library load (dpkg-shlibdeps).
contains "$cli" bin/vuzazuz share/man/man1/vuzazuz.1.gz share/bash-completion/completions/vuzazuz
depends "$cli" libc6 libstdc++6 libsqlite3-0 libpq5
contains "$dev" include/vuzazuz/Vuzazuz.h include/vuzazuz/component/Vuzazuz.h \
    "$libdir/cmake/Vuzazuz/VuzazuzConfig.cmake" "$libdir/cmake/Vuzazuz/VuzazuzTargets.cmake" "$libdir/pkgconfig/vuzazuz.pc"
# Only the public headers: no driver's, none of the widgetsets'.
dpkg --contents "$dev" | grep -E 'include/vuzazuz/.*(postgres|sqlite|headless|qt)/' \
    && fail "libvuzazuz-dev holds headers of drivers or widgetsets"
if [ "$shared" = 1 ]; then
    contains "$lib" "$libdir/libvuzazuz.so.0.1.0" "$libdir/libvuzazuz.so.0"
    depends "$lib" libc6 libstdc++6 libsqlite3-0 libpq5
    contains "$dev" "$libdir/libvuzazuz.so"
    depends "$dev" libvuzazuz0
    # ldconfig runs by trigger; a maintainer script would keep a removed package's state until purge.
    dpkg-deb --ctrl-tarfile "$lib" | tar -t | grep -qx './triggers' || fail "libvuzazuz0 has no ldconfig trigger"
    dpkg-deb --ctrl-tarfile "$lib" | tar -t | grep -E '/(postinst|postrm|preinst|prerm)$' \
        && fail "libvuzazuz0 has maintainer scripts"
else
    contains "$dev" "$libdir/libvuzazuz.a" "$libdir/libvuzazuz_rtl.a"
    depends "$dev" libsqlite3-dev
fi
# A host without a display installs the library and its headers without Qt, and the command line
# needs none: the Qt parts are packages of their own.
for deb in "$cli" "$dev" $([ "$shared" = 1 ] && echo "$lib"); do
    field "$deb" Depends | grep -qi qt && fail "$(basename "$deb") depends on Qt: $(field "$deb" Depends)"
done
if [ "$with_qt" = 1 ]; then
    contains "$windows" libexec/vuzazuz/vuzazuz-windows
    depends "$windows" vuzazuz libqt6widgets6
    field "$cli" Suggests | grep -q vuzazuz-windows || fail "vuzazuz does not suggest vuzazuz-windows"
    contains "$desktop" bin/vuzazuz-explorer share/man/man1/vuzazuz-explorer.1.gz \
        share/applications/vuzazuz-explorer.desktop share/icons/hicolor/scalable/apps/vuzazuz.svg
    depends "$desktop" libqt6widgets6
    contains "$qtdev" include/vuzazuz/platform/vcl/qt/QtWidgetset.h "$libdir/cmake/Vuzazuz/VuzazuzQtTargets.cmake"
    depends "$qtdev" libvuzazuz-dev qt6-base-dev
    field "$dev" Suggests | grep -q libvuzazuz-qt-dev || fail "libvuzazuz-dev does not suggest libvuzazuz-qt-dev"
    if [ "$shared" = 1 ]; then
        contains "$qtlib" "$libdir/libvuzazuz-qt.so.0.1.0"
        depends "$qtlib" libvuzazuz0 libqt6widgets6
        depends "$qtdev" libvuzazuz-qt0
        dpkg --contents "$lib" | grep -q 'libvuzazuz-qt' && fail "libvuzazuz0 holds the Qt widgetset"
    fi
fi

# What an archive would reject: lintian's errors and warnings (its notes are only shown).
# shellcheck disable=SC2086
lintian --fail-on error,warning --suppress-tags spelling-error-in-binary $expected > "$work/lintian.txt" 2>&1 \
    || { cat "$work/lintian.txt"; fail "lintian found errors or warnings"; }

# Installed with dpkg into a root of its own (with no other package there, so dependencies are not
# checked), vuzazuz runs from there; removed, no package leaves a state behind.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
in_root() {
    dpkg --root="$root" --admindir="$admin" --force-not-root --force-depends --force-script-chrootless \
        --log=/dev/null "$@"
}
# shellcheck disable=SC2086
in_root --install $expected > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --install failed"; }
for deb in $expected; do
    name=$(field "$deb" Package)
    [ "$(dpkg-query --admindir="$admin" -W -f '${db:Status-Abbrev}' "$name")" = "ii " ] \
        || fail "$name is not installed: $(dpkg-query --admindir="$admin" -W -f '${Status}' "$name")"
    [ -s "$root/usr/share/doc/$name/copyright" ] || fail "$name has no copyright file"
done
version=$("$root/usr/bin/vuzazuz" --version) || fail "vuzazuz --version from the package failed"
[ "$version" = "vuzazuz 0.1.0" ] || fail "vuzazuz --version from the package printed '$version'"
# shellcheck disable=SC2086
in_root --remove $(for deb in $expected; do field "$deb" Package; done) >> "$work/dpkg.log" 2>&1 \
    || { cat "$work/dpkg.log"; fail "dpkg --remove failed"; }
left=$(dpkg-query --admindir="$admin" -W -f '${db:Status-Abbrev} ${Package}\n' 2>/dev/null | grep -v '^un ' || true)
[ -z "$left" ] || fail "removed packages left their state behind: $left"
[ -z "$(find "$root/usr" -type f)" ] || fail "removed packages left files: $(find "$root/usr" -type f)"
echo "deb-test: ok ($(cd "$work" && ls ./*.deb | tr '\n' ' '))"
