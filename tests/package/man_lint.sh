#!/usr/bin/env bash
# The manual pages format without a single warning (groff with every warning on), and each
# renders its NAME section.
# Usage: man_lint.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
    warnings=$(groff -man -ww -z "$page" 2>&1) || status=1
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
