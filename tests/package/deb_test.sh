#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages as a user gets them. Checks them with lintian; installs them with dpkg
# into a scratch root with a package database of its own (the machine's system is left
# alone); checks what `dpkg -L` lists for each (exactly the files it should, no install record
# of `make install`) and that the binaries carry Debian's hardening; from the installed files
# alone builds the hello example and a start-up check with pkg-config and with CMake's
# find_package, runs them (hello in tmux), reads `man 3 con_printf` and runs
# `conhue --version`; and last purges the packages, which must leave nothing behind.
#
# Usage: deb_test.sh [PACKAGE_DIR]   the packages from PACKAGE_DIR (as `make deb` leaves them);
#                                    without it they are built here (scripts/build-deb)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/conhue-deb.XXXXXX")
tmux_socket=$work/tmux.sock
cleanup() {
    tmux -S "$tmux_socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A make above us must not hand its job server or flags to the builds here, and the programs
# run here see the standard screen.
unset MAKEFLAGS MFLAGS MAKELEVEL TEXT_MODE

# shellcheck source=tests/package/steps.sh
. "$here/steps.sh"

if [ $# -ge 1 ]; then
    debs=$(cd "$1" && pwd)
else
    step "build the packages" "$source_dir/scripts/build-deb" "$work/debs"
    debs=$work/debs
fi

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)
cmake_version=$(sed -n 's/^set(CONHUE_VERSION \([0-9.]*\))$/\1/p' "$source_dir/CMakeLists.txt")
[ "$version" = "$cmake_version" ] ||
    fail "debian/changelog says $version, CMakeLists.txt $cmake_version"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(libconhue1 libconhue-dev conhue)
for package in "${packages[@]}"; do
    [ -f "$debs/${package}_${version}_${arch}.deb" ] ||
        fail "no ${package}_${version}_${arch}.deb in $debs"
done
deb_of() { echo "$debs/${1}_${version}_${arch}.deb"; }

# Lintian on the build's .changes, which names every package built; warnings fail too.
changes=$debs/conhue_${version}_${arch}.changes
[ -f "$changes" ] || fail "no $(basename "$changes") in $debs"
echo "== lintian"
lintian --fail-on error,warning --info "$changes" || fail "lintian found errors or warnings"

# Installed with dpkg into a scratch root of its own (its own package database under
# var/lib/dpkg, which knows none of the machine's packages, so dependencies are not checked
# there): a real install and, at the end, a real purge, without touching the machine's system.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
scratch_dpkg() {
    local force=depends
    [ "$(id -u)" -eq 0 ] || force=$force,not-root
    dpkg --root="$root" --log="$work/dpkg.log" --force-"$force" "$@"
}
deb_files=()
for package in "${packages[@]}"; do
    deb_files+=("$(deb_of "$package")")
done
step "dpkg -i into the scratch root" scratch_dpkg -i "${deb_files[@]}"

# Each package's files (symbolic links included, directories not), as dpkg -L lists them.
files_of() {
    scratch_dpkg -L "$1" | while read -r path; do
        if [ -L "$root$path" ] || [ ! -d "$root$path" ]; then
            echo "$path"
        fi
    done | LC_ALL=C sort
}
# The manual pages of the tree, as a package holds them.
man_pages() {
    (cd "$source_dir/docs/man" && for page in *."$1"; do
        echo "/usr/share/man/man$1/$page.gz"
    done)
}
# Debian's own in each package's documentation folder, beside the release notes.
doc_files() {
    printf '/usr/share/doc/%s/%s\n' "$1" CHANGELOG.md.gz "$1" changelog.gz "$1" copyright
}
lib=/usr/lib/$multiarch

# The layout of `make install` (see the README), with the library under the multiarch folder
# and each package's documentation under its own name, holding Debian's copyright file for
# the licence.
expected_libconhue1() {
    echo "$lib/libconhue.so.1"
    echo "$lib/libconhue.so.$version"
    doc_files libconhue1
}
expected_libconhue_dev() {
    printf '/usr/include/conhue/%s\n' conhue_version.h console.h platform.h
    for file in libconhue.so libconhue.a libconhue-console.a libconhue-platform.a \
        pkgconfig/conhue.pc cmake/conhue/conhueConfig.cmake cmake/conhue/conhueConfigVersion.cmake; do
        echo "$lib/$file"
    done
    printf '/usr/share/doc/libconhue-dev/examples/%s\n' CMakeLists.txt Makefile hello.c key_viewer.c \
        log_window.c shell_out.c
    doc_files libconhue-dev
    man_pages 3
}
expected_conhue() {
    echo /usr/bin/conhue
    doc_files conhue
    man_pages 1
}
for package in "${packages[@]}"; do
    expected=$("expected_${package//-/_}" | LC_ALL=C sort)
    actual=$(files_of "$package")
    [ "$actual" = "$expected" ] || fail "$package holds other files than it should:
$(diff <(echo "$expected") <(echo "$actual") || true)"
    if grep -q installed_files <<<"$actual"; then
        fail "$package ships the install record of make install"
    fi
    # Nothing but dpkg's own bookkeeping: no script that could leave a file behind on a purge
    # (none would run in the scratch root), no configuration file kept after a removal.
    control=$(dpkg-deb --ctrl-tarfile "$(deb_of "$package")" | tar -t | sed 's|^\./||' |
        grep -v '^$' | LC_ALL=C sort | paste -sd ' ')
    case " $control " in
    *" preinst "* | *" postinst "* | *" prerm "* | *" postrm "* | *" conffiles "*)
        fail "$package has maintainer scripts or conffiles: $control"
        ;;
    esac
done
[ "$(dpkg-deb -f "$(deb_of libconhue1)" Multi-Arch)" = same ] ||
    fail "libconhue1 is not Multi-Arch: same"
dev_depends=$(dpkg-deb -f "$(deb_of libconhue-dev)" Depends)
grep -qF "libconhue1 (= $version)" <<<"$dev_depends" ||
    fail "libconhue-dev does not depend on libconhue1 of its own version: $dev_depends"
echo "== dpkg -L: each package holds its files, and no install record"
libdir=$root$lib

# Debian's hardening reached the compiler and the linker through the CMake build: read-only
# relocations bound at start-up, a position-independent program, the stack protector and the
# fortified C library calls.
for binary in "$root/usr/bin/conhue" "$libdir/libconhue.so.$version"; do
    name=${binary#"$root"}
    headers=$(readelf -lW "$binary")
    dynamic=$(readelf -dW "$binary")
    imports=$(nm -D --undefined-only "$binary")
    grep -q GNU_RELRO <<<"$headers" || fail "$name: no RELRO"
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$name: no BIND_NOW"
    grep -q ' __stack_chk_fail@' <<<"$imports" || fail "$name: no stack protector"
    grep -qE ' __[a-z]+_chk@' <<<"$imports" || fail "$name: no fortified calls"
done
grep -q 'FLAGS_1.*PIE' <<<"$(readelf -dW "$root/usr/bin/conhue")" || fail "/usr/bin/conhue is not PIE"
echo "== hardened: RELRO, BIND_NOW, PIE, stack protector, fortified calls"

# pkg-config: the module finds its prefix from its own folder, so the installed copy needs no
# sysroot or prefix override.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(cd "$(pkg-config --variable=libdir conhue)" && pwd -P)" = "$(cd "$libdir" && pwd -P)" ] ||
    fail "pkg-config's libdir is $(pkg-config --variable=libdir conhue), not $libdir"
[ "$(pkg-config --modversion conhue)" = "$version" ] || fail "pkg-config --modversion conhue"
cp "$source_dir/examples/hello.c" "$here/programs/startup_check.c" "$work/"
cflags=$(pkg-config --cflags conhue)
libs=$(pkg-config --libs conhue)
static_libs=$(pkg-config --libs --static conhue)
# shellcheck disable=SC2086 # the flags are words
step "hello with pkg-config" cc -Wall -Wextra -Werror $cflags "$work/hello.c" $libs -o "$work/hello"
# shellcheck disable=SC2086
step "startup check with pkg-config" cc $cflags "$work/startup_check.c" $libs \
    -o "$work/startup_check"
# shellcheck disable=SC2086
step "startup check with pkg-config --static" cc -static $cflags "$work/startup_check.c" \
    $static_libs -o "$work/startup_check-static"
step "the examples' Makefile" sh -c "cp -r '$root/usr/share/doc/libconhue-dev/examples' \
    '$work/examples' && make -C '$work/examples'"

# CMake: find_package from the scratch root, the shared library and the static one.
mkdir "$work/c_consumer"
cp "$here/c_consumer/CMakeLists.txt" "$work/hello.c" "$work/startup_check.c" \
    "$here/programs/xopen_user.c" "$work/c_consumer/"
for form in shared:OFF static:ON; do
    out=$work/c_consumer/build-${form%%:*}
    step "find_package (${form%%:*})" cmake -S "$work/c_consumer" -B "$out" \
        -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_BUILD_TYPE=Release \
        -DCONHUE_USE_STATIC_LIBS="${form##*:}"
    found=$(sed -n 's/^conhue_DIR:PATH=//p' "$out/CMakeCache.txt")
    [ "$found" = "$libdir/cmake/conhue" ] || fail "find_package found conhue in '$found'"
    step "build with find_package (${form%%:*})" cmake --build "$out"
done

# Run against the installed library.
export LD_LIBRARY_PATH=$libdir
for program in "$work/hello" "$work/startup_check" "$work/examples/log_window" \
    "$work/c_consumer/build-shared/hello" "$work/c_consumer/build-shared/startup_check"; do
    found=$(ldd "$program" | awk '$1 == "libconhue.so.1" {print $3}')
    [ "$found" = "$libdir/libconhue.so.1" ] || fail "$program loads libconhue.so.1 from '$found'"
done
for program in "$work/startup_check" "$work/startup_check-static" \
    "$work/c_consumer/build-shared/startup_check" "$work/c_consumer/build-static/startup_check" \
    "$work/c_consumer/build-static/startup_check_split"; do
    output=$(off_terminal "$program") || fail "$program: the start-up did not run ($output)"
    [ "$output" = "80 x 25" ] || fail "$program printed '$output', not the 80 x 25 screen"
done
echo "== programs built with pkg-config and find_package run on the installed library"

# The hello example in a terminal: its window's line shows, and a key ends it with status 0.
run_hello_in_tmux() {
    local program=$1 status=$work/hello.status screen="" _
    rm -f "$status"
    tmux -S "$tmux_socket" -f /dev/null new-session -d -x 80 -y 25 \
        "env LD_LIBRARY_PATH='$libdir' '$program'; echo \$? >'$status'; sleep 30"
    for _ in $(seq 100); do
        screen=$(tmux -S "$tmux_socket" capture-pane -p)
        grep -q 'Press a key (80 x 25 screen)' <<<"$screen" && break
        sleep 0.1
    done
    grep -q 'Press a key (80 x 25 screen)' <<<"$screen" || fail "$program in tmux shows:
$screen"
    tmux -S "$tmux_socket" send-keys x
    for _ in $(seq 100); do
        [ -s "$status" ] && break
        sleep 0.1
    done
    [ "$(cat "$status" 2>/dev/null)" = 0 ] || fail "$program did not end with status 0 on a key"
    tmux -S "$tmux_socket" kill-server
}
run_hello_in_tmux "$work/hello"
run_hello_in_tmux "$work/c_consumer/build-shared/hello"
echo "== hello (pkg-config and find_package) drew its window and ended on a key"

# The manual, by name from the scratch root: a function's own page and one that is a link
# to its group's page.
export MANPATH=$root/usr/share/man
page=$(MANWIDTH=80 man 3 con_printf 2>&1) || fail "man 3 con_printf: $page"
grep -q '^ *con_printf - formatted output' <<<"$page" || fail "man 3 con_printf shows: $page"
page=$(MANWIDTH=80 man 3 con_window 2>&1) || fail "man 3 con_window: $page"
grep -q '^ *con_window' <<<"$page" || fail "man 3 con_window shows: $page"
page=$(MANWIDTH=80 man 1 conhue 2>&1) || fail "man 1 conhue: $page"
grep -q '^ *conhue - ' <<<"$page" || fail "man 1 conhue shows: $page"
echo "== man 3 con_printf, man 3 con_window, man 1 conhue"

tool_says=$(off_terminal timeout 10 "$root/usr/bin/conhue" --version) ||
    fail "conhue --version failed: $tool_says"
[ "$tool_says" = "conhue $version" ] || fail "conhue --version says '$tool_says', not $version"
echo "== conhue --version: $tool_says"

# Removing the packages leaves nothing: after the purge the scratch root holds only dpkg's
# own database, which lists no package any more.
step "dpkg --purge" scratch_dpkg --purge "${packages[@]}"
left=$(cd "$root" && find . -mindepth 1 -not -path ./var -not -path ./var/lib \
    -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' | LC_ALL=C sort)
[ -z "$left" ] || fail "the purge left:
$left"
still_there=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package} ${db:Status-Status}\n' \
    2>/dev/null | grep -v ' not-installed$' || true)
[ -z "$still_there" ] || fail "after the purge dpkg still has: $still_there"
echo "== dpkg --purge left nothing"

echo "Debian packages: all checks passed"
