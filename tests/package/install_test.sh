#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package from the outside. Installs a plain Release build of the source tree with
# `make install` into a temporary prefix, and from the installed files only: builds programs
# against the shared library and the static one (pkg-config from C, find_package from C and
# C++, the installed examples' Makefile), a plugin, and a user file with its own
# _XOPEN_SOURCE; checks what the shared and static libraries export, the tool's version and
# the manual pages; runs the programs and the installed tool in tmux (the checker program).
# Then the same build is installed and uninstalled in a table of cases (DESTDIR absolute and
# relative, there or not; the packager's line; the same install twice; a failed install and
# a retry; two prefixes side by side), each leaving exactly the directories that were there
# before; and after `make clean` `make uninstall` takes the first install away.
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

# shellcheck source=tests/package/steps.sh
. "$here/steps.sh"

# The version the tree builds, which names the shared library's file.
version=$(sed -n 's/^set(CONHUE_VERSION \([0-9.]*\))$/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no CONHUE_VERSION in $source_dir/CMakeLists.txt"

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
lib/libconhue.so.$version
lib/pkgconfig/conhue.pc
share/conhue/installed_files.txt
share/doc/conhue/CHANGELOG.md
share/doc/conhue/LICENSE
share/doc/conhue/examples/CMakeLists.txt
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
[ "$(readlink "$prefix/lib/libconhue.so.1")" = "libconhue.so.$version" ] ||
    fail "libconhue.so.1 does not point at libconhue.so.$version"
[ "$(readlink "$prefix/lib/libconhue.so")" = libconhue.so.1 ] ||
    fail "libconhue.so does not point at libconhue.so.1"
soname=$(readelf -d "$prefix/lib/libconhue.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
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
    grep -oE '\b(con_[a-z_0-9]+|platform_[a-z_]+|Vio[A-Za-z]+|Kbd[A-Za-z]+|DosBeep)[[:space:]]*\(|extern[[:space:]]+[A-Za-z_0-9]+[[:space:]]+[a-z_]+[[:space:]]*;' |
    sed -E 's/^extern[[:space:]]+[A-Za-z_0-9]+[[:space:]]+//; s/[[:space:]]*[(;]$//' |
    LC_ALL=C sort -u)
[ -n "$declared" ] || fail "found no declarations in the installed headers"
exported=$(nm -D --defined-only "$prefix/lib/libconhue.so.$version" | awk '{print $3}' |
    sed 's/@.*//' | LC_ALL=C sort -u)
[ "$exported" = "$declared" ] || fail "the shared library exports other than the C API:
$(diff <(echo "$declared") <(echo "$exported") || true)"
echo "== the shared library exports the $(echo "$exported" | wc -l) names of the C API"

api_pattern="^($(echo "$declared" | paste -sd '|'))$"
# Ours: in namespace conhue, its vtables and typeinfo, guard variables and local statics (a
# local static of a function template instantiated for one of our types is a weak one).
namespaced='^_Z(T[A-Za-z]|G[VR]Z?|Z)?NK?6conhue'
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
# Nothing in the static libraries makes the linker warn (as a use of dlopen would).
[ ! -s "$work/step.log" ] || fail "the static link printed:
$(cat "$work/step.log")"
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

# Neither pkg-config nor the CMake package hands a program a run-time path: that is the
# examples' own choice.
case "$libs $static_libs" in
*rpath*) fail "pkg-config hands programs a run-time path: $libs" ;;
esac
if grep -qi rpath "$prefix"/lib/cmake/conhue/*.cmake; then
    fail "the CMake package hands programs a run-time path"
fi

# The installed examples build with their own Makefile (from a copy: the prefix stays as
# installed), with the shared library and with the static one, and with their CMake recipe;
# the shared builds run as built, with no LD_LIBRARY_PATH, from the prefix's library.
cp -r "$prefix/share/doc/conhue/examples" "$work/examples"
step "the installed examples' Makefile" make -C "$work/examples"
cp "$work/examples/hello" "$work/hello-examples-makefile"
uses_shared_library "$work/examples/key_viewer" || fail "the examples' Makefile: not shared"
step "the installed examples' Makefile, static" sh -c \
    "make -C '$work/examples' clean && make -C '$work/examples' STATIC=1"
links_no_shared_library "$work/examples/key_viewer" || fail "make STATIC=1: not static"
step "the installed examples' CMake recipe" cmake -S "$work/examples" \
    -B "$work/examples-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
step "build the examples with CMake" cmake --build "$work/examples-cmake"
for program in "$work/hello-examples-makefile" "$work/examples-cmake/hello"; do
    uses_shared_library "$program" || fail "$program does not use $libdir/libconhue.so.1"
    # Off a terminal the example asks first and says why it cannot draw: the library was
    # loaded and answered.
    output=$(env -u LD_LIBRARY_PATH setsid --wait "$program" </dev/null 2>&1) &&
        fail "$program drew without a terminal"
    [ "$output" = "hello: standard input and output must be a terminal" ] ||
        fail "$program off a terminal: $output"
done

# The version everywhere a user looks: the tool, the library and the pkg-config module.
[ "$(pkg-config --modversion conhue)" = "$version" ] ||
    fail "pkg-config says $(pkg-config --modversion conhue), the tree $version"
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
    HELLO_EXAMPLES_MAKEFILE=$work/hello-examples-makefile \
    HELLO_EXAMPLES_CMAKE=$work/examples-cmake/hello \
    CXX_CMAKE_PROGRAM=$work/cxx_consumer/build-shared/greeting \
    INSTALLED_TOOL=$prefix/bin/conhue \
    "$checker" || fail "the installed programs in tmux"

# Installs and uninstalls of the same build, as a table: each case starts from a scratch
# folder with directories that were there before, and after the uninstall the folder must be
# exactly as it was, none of them removed, nothing the installs created left. DESTDIR is
# absolute or relative (to the folder make or cmake --install runs in), there or not yet.
scratch=$work/scratch
mkdir -p "$scratch"
# The tree below a folder, one path a line.
tree_of() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort)
}
# A path as seen from the source folder, where make runs (make -C).
from_source() {
    realpath -m --relative-to="$source_dir" "$1"
}
# An install step that also fails on any warning it prints.
quiet_step() {
    local name=$1
    step "$@"
    if grep -qE 'CMake Warning|[Ww]arning:' "$work/step.log"; then
        tail -n 40 "$work/step.log" >&2
        fail "$name printed a warning"
    fi
}
# The packager's line, run in the scratch folder: DESTDIR=... cmake --install BUILD --prefix P.
packager_install() {
    (cd "$scratch" && DESTDIR=$1 cmake --install "$build" --prefix "$2")
}
packager_uninstall() {
    (cd "$scratch" && DESTDIR=$1 cmake -DPREFIX="$2" -P "$source_dir/cmake/uninstall.cmake")
}
installed_at() {
    [ -x "$1/bin/conhue" ] && [ -e "$1/lib/libconhue.so.$version" ] &&
        [ -e "$1/share/conhue/installed_files.txt" ] || fail "no install at $1"
}

# Each case: its name, the directories there before (relative to the scratch folder, ":"
# between them), and the function that installs, checks and uninstalls.
case_fresh_absolute_destdir() {
    quiet_step "make install DESTDIR=absolute, not there yet" in_tree_make install JOBS=1 \
        PREFIX=/usr DESTDIR="$scratch/stage"
    installed_at "$scratch/stage/usr"
    quiet_step "make uninstall, absolute DESTDIR" in_tree_make uninstall PREFIX=/usr \
        DESTDIR="$scratch/stage"
}
case_fresh_relative_destdir() {
    local relative
    relative=$(from_source "$scratch/stage")
    quiet_step "make install DESTDIR=$relative" in_tree_make install JOBS=1 PREFIX=/usr \
        DESTDIR="$relative"
    installed_at "$scratch/stage/usr"
    quiet_step "make uninstall, relative DESTDIR" in_tree_make uninstall PREFIX=/usr \
        DESTDIR="$relative"
}
case_packager_line() {
    quiet_step "DESTDIR=stage cmake --install --prefix /usr" packager_install stage /usr
    installed_at "$scratch/stage/usr"
    quiet_step "uninstall the packager's stage" packager_uninstall stage /usr
}
case_same_install_twice() {
    quiet_step "first install" packager_install "$scratch/stage" /usr
    quiet_step "the same install again" packager_install "$scratch/stage" /usr
    installed_at "$scratch/stage/usr"
    quiet_step "one uninstall" packager_uninstall "$scratch/stage" /usr
}
case_failed_install_then_retry() {
    # A file where the install needs a directory: it fails after copying much of the rest.
    mkdir -p "$scratch/stage/usr/share"
    echo in-the-way >"$scratch/stage/usr/share/doc"
    if packager_install "$scratch/stage" /usr >"$work/step.log" 2>&1; then
        fail "the install into a blocked folder reported success"
    fi
    [ -e "$scratch/stage/usr/bin/conhue" ] || fail "the failed install copied nothing"
    rm "$scratch/stage/usr/share/doc"
    quiet_step "the install retried" packager_install "$scratch/stage" /usr
    installed_at "$scratch/stage/usr"
    quiet_step "uninstall after the retry" packager_uninstall "$scratch/stage" /usr
}
case_two_prefixes_side_by_side() {
    quiet_step "install into /opt/one" packager_install "$scratch/stage" /opt/one
    quiet_step "install into /opt/two" packager_install "$scratch/stage" /opt/two
    local two_before
    two_before=$(tree_of "$scratch/stage/opt/two")
    quiet_step "uninstall /opt/one" packager_uninstall "$scratch/stage" /opt/one
    [ ! -e "$scratch/stage/opt/one" ] || fail "/opt/one is still there"
    [ "$(tree_of "$scratch/stage/opt/two")" = "$two_before" ] ||
        fail "uninstalling /opt/one changed /opt/two"
    quiet_step "uninstall /opt/two" packager_uninstall "$scratch/stage" /opt/two
}
install_cases=(
    "fresh, absolute DESTDIR not there yet||case_fresh_absolute_destdir"
    "fresh, relative DESTDIR not there yet||case_fresh_relative_destdir"
    "the packager's line into an existing stage|stage/usr/share/man:stage/opt|case_packager_line"
    "the same install twice|stage/usr/lib|case_same_install_twice"
    "a failed install, then a retry|stage/usr/share/man|case_failed_install_then_retry"
    "two prefixes side by side|stage/opt|case_two_prefixes_side_by_side"
)
for install_case in "${install_cases[@]}"; do
    IFS='|' read -r name there_before run <<<"$install_case"
    echo "== install case: $name"
    rm -rf "$scratch" && mkdir -p "$scratch"
    IFS=: read -ra dirs <<<"$there_before"
    for dir in "${dirs[@]}"; do
        mkdir -p "$scratch/$dir"
    done
    before=$(tree_of "$scratch")
    "$run"
    after=$(tree_of "$scratch")
    [ "$after" = "$before" ] || fail "$name: after the uninstall the scratch folder differs:
$(diff <(echo "$before") <(echo "$after") || true)"
done
rm -rf "$scratch"

# `make clean`: the uninstall of the first install needs no build folder.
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
