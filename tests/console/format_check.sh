#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# con_printf's arguments are checked against its format as printf's are: with -Wformat a
# mismatch is an error under -Werror=format, in C and in C++, and matching calls are clean.
# Usage: format_check.sh C_COMPILER CXX_COMPILER INCLUDE_DIR...
set -euo pipefail
c_compiler=$1
cxx_compiler=$2
shift 2
includes=()
for dir in "$@"; do
    includes+=("-I$dir")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/conhue-format.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/mismatch.c" <<'SNIPPET'
#include "console/console.h"
void show(void) { con_printf("%s and %d", 42, "x"); }
SNIPPET
cat >"$work/matching.c" <<'SNIPPET'
#include "console/console.h"
#include <stddef.h>
void show(const char *name, long count, size_t size, unsigned char byte) {
    con_printf("%s: %ld, %zu, %02X, %-*.*s|%p%%", name, count, size, byte, 8, 3, name,
               (void *)name);
}
SNIPPET

status=0
for compiler in "$c_compiler" "$cxx_compiler"; do
    language=c
    [ "$compiler" = "$cxx_compiler" ] && language=c++
    flags=(-x "$language" -fsyntax-only -Wall -Wextra -Werror=format "${includes[@]}")
    if "$compiler" "${flags[@]}" "$work/mismatch.c" >"$work/out" 2>&1; then
        echo "FAILED ($language): con_printf(\"%s and %d\", 42, \"x\") compiled" >&2
        status=1
    elif ! grep -qE 'Werror=format|Wformat' "$work/out"; then
        echo "FAILED ($language): the mismatch failed for another reason:" >&2
        cat "$work/out" >&2
        status=1
    fi
    if ! "$compiler" "${flags[@]}" -Werror "$work/matching.c" >"$work/out" 2>&1; then
        echo "FAILED ($language): matching arguments do not compile clean:" >&2
        cat "$work/out" >&2
        status=1
    fi
done
exit $status
