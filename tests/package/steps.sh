# SPDX-License-Identifier: MIT
# What the package tests share: a failure that says what failed, and steps run quietly that
# show the end of their output when they fail. Sourced; the caller sets $work.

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
