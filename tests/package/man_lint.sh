#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages format without a single warning (groff with every warning on, and man's
# own check where man is there), and each renders its NAME section. A page that only points
# to another (.so) must name a page of the set, which is checked in its place. With
# --version, each page's title line names that version of the package.
# Usage: man_lint.sh [--version=VERSION] PAGE...
set -euo pipefail
status=0
version=
case "${1-}" in
--version=*)
    version=${1#--version=}
    shift
    ;;
esac

# The page a .so link names, or nothing for a page of its own.
link_target() {
    grep -v '^\.\\"' "$1" | sed -n 's/^\.so man[0-9]*\///p' | head -n 1
}

declare -A pages=()
for page in "$@"; do
    pages[${page##*/}]=1
done

for page in "$@"; do
    target=$(link_target "$page")
    if [ -n "$target" ]; then
        if [ "$(grep -cv '^\.\\"' "$page")" != 1 ]; then
            echo "$page: a link page holds its .so line and nothing else" >&2
            status=1
        fi
        if [ -z "${pages[$target]+set}" ]; then
            echo "$page: links to $target, which is not among the pages" >&2
            status=1
        fi
        continue
    fi
    if [ -n "$version" ] && ! grep -q "^\.TH .* \"conhue $version\" " "$page"; then
        echo "$page: the title line does not name conhue $version" >&2
        status=1
    fi
    warnings=$(groff -man -ww -z "$page" 2>&1) || status=1
    if command -v man >/dev/null; then
        warnings+=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
    fi
    if [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        status=1
    fi
    if ! groff -man -Tascii -P-cbu "$page" 2>/dev/null | grep -q '^NAME'; then
        echo "$page: renders no NAME section" >&2
        status=1
    fi
done
exit $status
