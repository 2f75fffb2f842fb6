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

# Runs a program as a job with no terminal: a session of its own without a controlling
# terminal, input from /dev/null, output and errors to the caller's standard output (a
# command substitution). Without the new session a program that draws would find the terminal
# the tests were started from.
off_terminal() {
    setsid --wait "$@" </dev/null 2>&1
}
