#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package from the outside. Installs a plain Release build of the source tree with
# `make install` into a staging root, builds programs against the installed files only
# (pkg-config from C, find_package from C and C++), runs them and the installed tool in tmux
# (the checker program), then `make uninstall` must leave no file behind and keep every
# directory that was there before.
#
# Usage: install_test.sh SOURCE_DIR CHECKER
set -euo pipefail

source_dir=$(cd "$1" && pwd)
checker=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/conhue-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A make or ctest above us must not hand its job server or flags to the builds here.
unset MAKEFLAGS MFLAGS MAKELEVEL

prefix=/opt/conhue-test
root=$work/root
installed=$root$prefix
build=$work/build

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a step quietly; on failure shows the end of its output.
step() {
    local name=$1
    shift
    echo "== $name"
    if ! "$@" >"$work/step.log" 2>&1; then
        tail -n 40 "$work/step.log" >&2
        fail "$name"
    fi
}

# A directory that exists before the install and is empty again after the uninstall: the
# uninstall must leave it.
mkdir -p "$root/opt"

step "make install" make -C "$source_dir" install JOBS=1 BUILD_DIR="$build" PREFIX="$prefix" \
    DESTDIR="$root"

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
lib/pkgconfig/conhue.pc
share/doc/conhue/CHANGELOG.md
share/doc/conhue/LICENSE
$man_pages
EOF
)
actual=$(cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"

# From here on only the installed files and copies of the programs' sources are used.
export PKG_CONFIG_PATH=$installed/lib/pkgconfig
flags=$(pkg-config --cflags --libs conhue)
static_flags=$(pkg-config --cflags --libs --static conhue)
case "$flags $static_flags" in
*"$source_dir"* | *"$build"*) fail "pkg-config points into the source or build tree: $flags" ;;
esac

# The installed headers stand alone, in C and in C++.
cflags=$(pkg-config --cflags conhue)
printf '#include <conhue/platform.h>\n#include <conhue/console.h>\nint main(void) { return 0; }\n' \
    >"$work/headers.c"
# shellcheck disable=SC2086
step "headers as C11" cc -std=c11 -Wall -Wextra -Werror -fsyntax-only $cflags "$work/headers.c"
# shellcheck disable=SC2086
step "headers as C++17" c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only $cflags -x c++ \
    "$work/headers.c"

mkdir -p "$work/c"
cp "$source_dir/examples/hello.c" "$work/c/"
# shellcheck disable=SC2086 # the flags are words
step "cc with pkg-config" cc -std=c11 -Wall -Wextra -Werror "$work/c/hello.c" $flags \
    -o "$work/c/hello"
# shellcheck disable=SC2086
step "cc with pkg-config --static" cc -std=c11 "$work/c/hello.c" $static_flags \
    -o "$work/c/hello-static"

cp -r "$here/c_consumer" "$here/cxx_consumer" "$work/"
cp "$source_dir/examples/hello.c" "$work/c_consumer/"
for consumer in c_consumer cxx_consumer; do
    step "find_package in $consumer" cmake -S "$work/$consumer" -B "$work/$consumer/build" \
        -DCMAKE_PREFIX_PATH="$installed" -DCMAKE_BUILD_TYPE=Release
    step "build $consumer" cmake --build "$work/$consumer/build"
    if grep -rlF -e "$source_dir" -e "$build" "$work/$consumer/build" --include=link.txt \
        --include=flags.make >/dev/null; then
        fail "$consumer was built with a path into the source or build tree"
    fi
done

echo "== the programs and the installed tool in tmux"
HELLO_PKG_CONFIG=$work/c/hello \
    HELLO_PKG_CONFIG_STATIC=$work/c/hello-static \
    HELLO_CMAKE_C=$work/c_consumer/build/hello \
    CXX_CMAKE_PROGRAM=$work/cxx_consumer/build/greeting \
    INSTALLED_TOOL=$installed/bin/conhue \
    "$checker" || fail "the installed programs in tmux"

# The version everywhere a user looks: the tool, the library and the pkg-config module.
version=$(pkg-config --modversion conhue)
[ "$("$installed/bin/conhue" --version </dev/null)" = "conhue $version" ] ||
    fail "conhue --version does not say $version"

# Each function's page is found by its name, also where it is a link to its group's page
# (where man is installed; the pages themselves are checked by man_lint.sh).
if command -v man >/dev/null; then
    for name in con_window con_printf con_version VioWrtCharStrAtt KbdCharIn DosBeep; do
        page=$(MANPATH=$installed/share/man man 3 "$name" 2>&1 || true)
        grep -q '^NAME' <<<"$page" || fail "man 3 $name shows no page: $page"
    done
fi

step "make uninstall" make -C "$source_dir" uninstall BUILD_DIR="$build" DESTDIR="$root"
left=$(cd "$root" && find . -mindepth 1 | LC_ALL=C sort)
[ "$left" = "./opt" ] || fail "after the uninstall the staging root holds:
$left"

echo "package install, use and uninstall: all checks passed"
