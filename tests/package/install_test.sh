#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package from the outside. Installs a plain Release build of the source tree with
# `make install` into a temporary prefix, and from the installed files only: builds programs
# against the shared library and the static one (pkg-config from C, find_package from C and
# C++, the installed examples' Makefile), a plugin, and a user file with its own
# _XOPEN_SOURCE; checks what the shared and static libraries export, the tool's version and
# the manual pages; runs the programs and the installed tool in tmux (the checker program).
# Then the same build is installed again under a staging root (DESTDIR), and after
# `make clean` `make uninstall` must take both installs away, leaving no file behind and
# every directory that was there before.
#
# Usage: install_test.sh SOURCE_DIR CHECKER
set -euo pipefail

source_dir=$(cd "$1" && pwd)
checker=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/conhue-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A make or ctest above us must not hand its job server or flags to the builds here, and
# the programs run here see the standard screen.
unset MAKEFLAGS MFLAGS MAKELEVEL TEXT_MODE

build=$work/build
prefix=$work/prefix
staged_prefix=/opt/conhue-test
root=$work/root
staged=$root$staged_prefix

# shellcheck source=tests/package/steps.sh
. "$here/steps.sh"

# The make targets with every build folder inside the work folder, so that `make clean` here
# touches nothing of the tree's own builds.
in_tree_make() {
    make -C "$source_dir" BUILD_DIR="$build" TEST_DIR="$work/none-test" \
        BENCH_DIR="$work/none-bench" FUZZ_DIR="$work/none-fuzz" \
        THREAD_TEST_DIR="$work/none-tsan" CLANG_TEST_DIR="$work/none-clang" \
        DEB_DIR="$work/none-deb" "$@"
}

step "make install" in_tree_make install JOBS=1 PREFIX="$prefix"

# Exactly these files, under the project's name, and every manual page of the tree.
man_pages=$(cd "$source_dir/docs/man" && for page in *.[1-9]; do
    echo "share/man/man${page##*.}/$page"
done)
expected=$(LC_ALL=C sort <<EOF
bin/conhue
include/conhue/conhue_version.h
include/conhue/console.h
include/conhue/platform.h
lib/cmake/conhue/conhueConfig.cmake
lib/cmake/conhue/conhueConfigVersion.cmake
lib/libconhue-console.a
lib/libconhue-platform.a
lib/libconhue.a
lib/libconhue.so
lib/libconhue.so.1
lib/libconhue.so.1.0.0
lib/pkgconfig/conhue.pc
share/conhue/installed_files.txt
share/doc/conhue/CHANGELOG.md
share/doc/conhue/LICENSE
share/doc/conhue/examples/Makefile
share/doc/conhue/examples/hello.c
share/doc/conhue/examples/key_viewer.c
share/doc/conhue/examples/log_window.c
share/doc/conhue/examples/shell_out.c
$man_pages
EOF
)
actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ "$(readlink "$prefix/lib/libconhue.so.1")" = libconhue.so.1.0.0 ] ||
    fail "libconhue.so.1 does not point at libconhue.so.1.0.0"
[ "$(readlink "$prefix/lib/libconhue.so")" = libconhue.so.1 ] ||
    fail "libconhue.so does not point at libconhue.so.1"
soname=$(readelf -d "$prefix/lib/libconhue.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libconhue.so.1 ] || fail "the shared library's soname is '$soname'"

# From here on only the installed files and copies of the programs' sources are used.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
libdir=$(cd "$(pkg-config --variable=libdir conhue)" && pwd -P)
cflags=$(pkg-config --cflags conhue)
libs=$(pkg-config --libs conhue)
static_libs=$(pkg-config --libs --static conhue)
case "$cflags $libs $static_libs" in
*"$source_dir"* | *"$build"*) fail "pkg-config points into the source or build tree" ;;
esac
case "$cflags $(pkg-config --cflags --static conhue)" in
*-D*) fail "pkg-config hands a program defines: $cflags" ;;
esac
cp "$here"/programs/*.c "$source_dir/examples/hello.c" "$work/"

# What the libraries export: the shared one exactly the functions and variables the
# installed headers declare; the static ones nothing else at global scope but the C++ of
# namespace conhue and the standard library's template instances.
printf '#include <conhue/platform.h>\n#include <conhue/console.h>\n' >"$work/headers.c"
# shellcheck disable=SC2086 # the flags are words
declared=$(cc -E $cflags "$work/headers.c" |
    grep -oE '\b(con_[a-z_0-9]+|Vio[A-Za-z]+|Kbd[A-Za-z]+|DosBeep)[[:space:]]*\(|extern[[:space:]]+[A-Za-z_0-9]+[[:space:]]+[a-z_]+[[:space:]]*;' |
    sed -E 's/^extern[[:space:]]+[A-Za-z_0-9]+[[:space:]]+//; s/[[:space:]]*[(;]$//' |
    LC_ALL=C sort -u)
[ -n "$declared" ] || fail "found no declarations in the installed headers"
exported=$(nm -D --defined-only "$prefix/lib/libconhue.so.1.0.0" | awk '{print $3}' |
    sed 's/@.*//' | LC_ALL=C sort -u)
[ "$exported" = "$declared" ] || fail "the shared library exports other than the C API:
$(diff <(echo "$declared") <(echo "$exported") || true)"
echo "== the shared library exports the $(echo "$exported" | wc -l) names of the C API"

api_pattern="^($(echo "$declared" | paste -sd '|'))$"
namespaced='^_Z(T[A-Za-z]|G[VR]|Z)?NK?6conhue'
library_instance='^(_Z(T[A-Za-z]|G[VR]|Z)?[PF]*N?K?(St|Sa|9__gnu_cxx)|_ZSt|DW\.ref\.__gxx_personality_v0$)'
for archive in libconhue.a libconhue-console.a libconhue-platform.a; do
    # Strong definitions (T D B R): the C API or our own namespace. Weak ones (W V u), which
    # the linker merges with a program's own copies, may also be the standard library's.
    strays=$(nm -g --defined-only "$prefix/lib/$archive" | awk 'NF == 3 {print $2, $3}' |
        while read -r kind name; do
            if [[ $name =~ $api_pattern || $name =~ $namespaced ]]; then
                continue
            fi
            if [[ $kind =~ ^[WVu]$ && $name =~ $library_instance ]]; then
                continue
            fi
            echo "$kind $name"
        done)
    [ -z "$strays" ] || fail "$archive defines names outside the C API and namespace conhue:
$strays"
done
echo "== the static libraries define nothing at global scope but the C API"

# The installed headers stand alone, in C and in C++; a user file with its own
# _XOPEN_SOURCE compiles warning-free (the terminal library's defines are not passed on).
# shellcheck disable=SC2086
step "headers as C11" cc -std=c11 -Wall -Wextra -Werror -fsyntax-only $cflags "$work/headers.c"
# shellcheck disable=SC2086
step "headers as C++17" c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only $cflags -x c++ \
    "$work/headers.c"
# shellcheck disable=SC2086
step "_XOPEN_SOURCE 700 user file" cc -std=c11 -Wall -Wextra -Werror -c $cflags \
    $(pkg-config --cflags --static conhue) "$work/xopen_user.c" -o "$work/xopen_user.o"

# Programs with pkg-config: against the shared library, found at run time through the
# prefix's library folder, and linked statically.
rpath="-Wl,-rpath,$libdir"
# shellcheck disable=SC2086
step "cc with pkg-config" cc -std=c11 -Wall -Wextra -Werror $cflags "$work/hello.c" $libs \
    $rpath -o "$work/hello"
# shellcheck disable=SC2086
step "startup check with pkg-config" cc $cflags "$work/startup_check.c" $libs $rpath \
    -o "$work/startup_check"
# shellcheck disable=SC2086
step "cc -static with pkg-config --static" cc -static $cflags "$work/hello.c" $static_libs \
    -o "$work/hello-static"
# shellcheck disable=SC2086
step "startup check -static" cc -static $cflags "$work/startup_check.c" $static_libs \
    -o "$work/startup_check-static"

# Shared or static, as asked: the shared one's library comes from the prefix.
uses_shared_library() {
    local found
    found=$(ldd "$1" 2>/dev/null | awk '$1 == "libconhue.so.1" {print $3}')
    [ -n "$found" ] && [ "$(readlink -f "$found")" = "$(readlink -f "$libdir/libconhue.so.1")" ]
}
links_no_shared_library() {
    ! readelf -d "$1" | grep -q 'NEEDED.*libconhue'
}

# The console's start-up ran before main in every form (each prints the screen's size).
check_startup() {
    local program=$1 output
    output=$(off_terminal "$program") || fail "$program: the start-up did not run ($output)"
    [ "$output" = "80 x 25" ] || fail "$program printed '$output', not the 80 x 25 screen"
}

# A plugin (a shared object with the console in it) against the shared library, and one with
# the whole static library linked in, which only position-independent code allows.
# shellcheck disable=SC2086
step "plugin on the shared library" cc -shared -fPIC $cflags "$work/plugin.c" $libs $rpath \
    -o "$work/plugin.so"
# shellcheck disable=SC2086
step "plugin with the static library in it" cc -shared -fPIC $cflags "$work/plugin.c" \
    -Wl,--whole-archive "$libdir/libconhue.a" -Wl,--no-whole-archive \
    $(sed 's/ -lconhue\b//' <<<" $static_libs") \
    -o "$work/plugin-static.so"
step "plugin host" cc "$work/plugin_host.c" -ldl -o "$work/plugin_host"
for plugin in plugin.so plugin-static.so; do
    output=$(off_terminal "$work/plugin_host" "$work/$plugin") || fail "loading $plugin: $output"
    [ "$output" = 80 ] || fail "$plugin reports a screen $output columns wide"
done

# find_package: C (conhue::conhue alone, shared and static; the console and its backend
# apart) and C++ (conhue::conhue).
mkdir -p "$work/c_consumer"
cp "$here/c_consumer/CMakeLists.txt" "$work/hello.c" "$work/startup_check.c" \
    "$work/xopen_user.c" "$work/c_consumer/"
cp -r "$here/cxx_consumer" "$work/"
for consumer in c_consumer:shared:OFF c_consumer:static:ON cxx_consumer:shared:OFF; do
    IFS=: read -r project form use_static <<<"$consumer"
    out=$work/$project/build-$form
    step "find_package in $project ($form)" cmake -S "$work/$project" -B "$out" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCONHUE_USE_STATIC_LIBS="$use_static"
    step "build $project ($form)" cmake --build "$out"
    if grep -rlF -e "$source_dir" -e "$build" "$out" --include=link.txt --include=flags.make \
        >/dev/null; then
        fail "$project was built with a path into the source or build tree"
    fi
done
c_shared=$work/c_consumer/build-shared
c_static=$work/c_consumer/build-static

for program in "$work/hello" "$work/startup_check" "$c_shared/hello" \
    "$c_shared/startup_check" "$work/cxx_consumer/build-shared/greeting"; do
    uses_shared_library "$program" || fail "$program does not use $libdir/libconhue.so.1"
done
for program in "$work/hello-static" "$work/startup_check-static" "$c_static/hello" \
    "$c_static/startup_check" "$c_shared/startup_check_split"; do
    links_no_shared_library "$program" || fail "$program needs the shared library"
done
for program in "$work/startup_check" "$work/startup_check-static" "$c_shared/startup_check" \
    "$c_static/startup_check" "$c_shared/startup_check_split"; do
    check_startup "$program"
done
echo "== the start-up ran before main, linked shared and static"

# The installed examples build with their own Makefile (from a copy: the prefix stays as
# installed), with the shared library and with the static one.
cp -r "$prefix/share/doc/conhue/examples" "$work/examples"
step "the installed examples' Makefile" make -C "$work/examples" LDFLAGS="$rpath"
uses_shared_library "$work/examples/key_viewer" || fail "the examples' Makefile: not shared"
step "the installed examples' Makefile, static" sh -c \
    "make -C '$work/examples' clean && make -C '$work/examples' STATIC=1"
links_no_shared_library "$work/examples/key_viewer" || fail "make STATIC=1: not static"

# The version everywhere a user looks: the tool, the library and the pkg-config module.
version=$(pkg-config --modversion conhue)
tool_says=$(off_terminal timeout 10 "$prefix/bin/conhue" --version) ||
    fail "conhue --version failed: $tool_says"
[ "$tool_says" = "conhue $version" ] ||
    fail "conhue --version says '$tool_says', pkg-config says $version"
echo "== conhue --version: $version"

# A function's page read from its file, and each function's page found by its name, also
# where it is a link to its group's page (the pages themselves are checked by man_lint.sh).
page=$(MANWIDTH=80 man -l "$prefix/share/man/man3/con_printf.3" 2>&1) ||
    fail "man -l con_printf.3: $page"
grep -q '^ *con_printf - ' <<<"$page" || fail "man -l con_printf.3 shows no con_printf: $page"
for name in con_window con_printf con_version VioWrtCharStrAtt KbdCharIn DosBeep; do
    page=$(MANPATH=$prefix/share/man man 3 "$name" 2>&1 || true)
    grep -q '^NAME' <<<"$page" || fail "man 3 $name shows no page: $page"
done
echo "== the manual pages, by file and by name"

echo "== the programs and the installed tool in tmux"
HELLO_PKG_CONFIG=$work/hello \
    HELLO_PKG_CONFIG_STATIC=$work/hello-static \
    HELLO_CMAKE_C=$c_shared/hello \
    HELLO_CMAKE_C_STATIC=$c_static/hello \
    CXX_CMAKE_PROGRAM=$work/cxx_consumer/build-shared/greeting \
    INSTALLED_TOOL=$prefix/bin/conhue \
    "$checker" || fail "the installed programs in tmux"

# A second install of the same build, staged, beside a directory that was there before; then
# `make clean`, and each install is taken away by its prefix (and DESTDIR) alone.
mkdir -p "$root/opt"
step "make install with DESTDIR" in_tree_make install JOBS=1 PREFIX="$staged_prefix" \
    DESTDIR="$root"
[ -e "$staged/lib/libconhue.so.1.0.0" ] || fail "the staged install is missing"
# make clean here must remove only folders of this test's own: a folder the Makefile cleans
# that the overrides above miss would be one of the tree's own builds.
for cleaned in $(in_tree_make -n clean | sed -n 's/^rm -rf //p'); do
    case "$cleaned" in
    "$work"/*) ;;
    *) fail "make clean would remove $cleaned: give it a folder in the work folder here" ;;
    esac
done
step "make clean" in_tree_make clean
[ ! -e "$build" ] || fail "make clean left the build folder"
step "make uninstall (staged)" in_tree_make uninstall PREFIX="$staged_prefix" DESTDIR="$root"
left=$(cd "$root" && find . -mindepth 1 | LC_ALL=C sort)
[ "$left" = "./opt" ] || fail "after the uninstall the staging root holds:
$left"
# A record that names a file outside the prefix is not followed there.
echo kept >"$work/outside.txt"
echo "file ../outside.txt" >>"$prefix/share/conhue/installed_files.txt"
step "make uninstall" in_tree_make uninstall PREFIX="$prefix"
[ -e "$work/outside.txt" ] || fail "the uninstall removed a file outside the prefix"
[ ! -e "$prefix" ] || fail "after the uninstall the prefix holds:
$(cd "$prefix" && find . | LC_ALL=C sort)"
if in_tree_make uninstall PREFIX="$prefix" >"$work/step.log" 2>&1; then
    fail "a second uninstall from the same prefix reported success"
fi

echo "package install, use and uninstall: all checks passed"
