#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed headers under every C standard from C89 and every C++ standard from C++98,
# with gcc and clang, warnings on and fatal: a small program that uses them
# (programs/every_standard.c) is compiled in each.
#
# Usage: header_standards.sh INCLUDE_DIR   (the folder that holds conhue/console.h)
set -euo pipefail

include_dir=$1
program=$(cd "$(dirname "$0")" && pwd)/programs/every_standard.c
out=$(mktemp -d "${TMPDIR:-/tmp}/conhue-headers.XXXXXX")
trap 'rm -rf "$out"' EXIT

c_standards="c89 gnu89 c99 c11 c17 c2x"
cxx_standards="c++98 c++03 c++11 c++14 c++17 c++20 c++2b"
failures=0
compile() {
    local compiler=$1 standard=$2
    shift 2
    if ! "$compiler" -std="$standard" -Wall -Wextra -pedantic -Werror -I"$include_dir" "$@" \
        -c "$program" -o "$out/program.o" 2>"$out/errors"; then
        echo "FAILED: $compiler -std=$standard" >&2
        cat "$out/errors" >&2
        failures=$((failures + 1))
    else
        echo "ok: $compiler -std=$standard"
    fi
}
for compilers in gcc:g++ clang:clang++; do
    c_compiler=${compilers%%:*}
    cxx_compiler=${compilers##*:}
    for standard in $c_standards; do
        compile "$c_compiler" "$standard"
    done
    for standard in $cxx_standards; do
        compile "$cxx_compiler" "$standard" -x c++
    done
done
[ "$failures" -eq 0 ] || {
    echo "$failures compile(s) failed" >&2
    exit 1
}
