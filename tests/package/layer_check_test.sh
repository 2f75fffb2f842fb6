#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# layer_check.sh on a small tree of its own: a tree in order passes (system headers, a file
# next to its includer, the console's generated version header, the stand-in on the console
# and the terminal layer); each fault below, put into a copy of it, fails and is named.
# Usage: layer_check_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
check="$source_dir/tests/package/layer_check.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/conhue-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

good="$work/good"
mkdir -p "$good"/{terminal,console,platform,designer}
printf '// SPDX-License-Identifier: MIT\n#pragma once\n#include <string>\n' >"$good/terminal/pen.h"
printf '// SPDX-License-Identifier: MIT\n#include "terminal/pen.h"\n#include "pen.h"\n#include <term.h>\n' \
    >"$good/terminal/pen.cpp"
printf '/* SPDX-License-Identifier: MIT */\n#include "conhue_version.h"\n#include <stdint.h>\n' \
    >"$good/console/console.h"
printf '// SPDX-License-Identifier: MIT\n#include "console/console.h"\n#include <conhue/console.h>\n' \
    >"$good/console/writer.cpp"
printf '// SPDX-License-Identifier: MIT\nint main() { return 0; }\n' >"$good/designer/main.cpp"
cat >"$good/platform/frames.h" <<'EOF'
// SPDX-License-Identifier: MIT
// Frames: what the terminal shows.
//
// A second paragraph.
// Runs on: the program's threads and the frame thread, a long entry that goes on
//   over a second line.
// Guarded by: the frames' lock.
#pragma once
#include "console/platform.h"
#include "terminal/pen.h"
EOF
cat >"$good/platform/clock.cpp" <<'EOF'
// SPDX-License-Identifier: MIT
// The clock.
// Runs on: any thread, signal handlers too.
// Guarded by: nothing shared.
#include "platform/frames.h"
#include <ctime>
EOF

"$check" "$good" >/dev/null 2>"$work/good.err" || fail "the tree in order fails: $(cat "$work/good.err")"

# Each case: a name, the file to write into a copy of the good tree, and what the file holds
# (\n for a new line); the check must fail and name that file.
cases=(
    "terminal on the platform|terminal/pen.cpp|// SPDX-License-Identifier: MIT\n#include \"platform/frames.h\"\n"
    "terminal on the console's installed header|terminal/pen.cpp|// SPDX-License-Identifier: MIT\n#include <conhue/console.h>\n"
    "terminal on a folder above, by a relative path|terminal/pen.cpp|// SPDX-License-Identifier: MIT\n#include \"../console/console.h\"\n"
    "terminal on the console's generated header|terminal/pen.cpp|// SPDX-License-Identifier: MIT\n#include \"conhue_version.h\"\n"
    "terminal on a header the tree does not have|terminal/pen.cpp|// SPDX-License-Identifier: MIT\n#  include \"nowhere.h\"\n"
    "console on the terminal layer|console/writer.cpp|// SPDX-License-Identifier: MIT\n#include \"terminal/pen.h\"\n"
    "console on the platform, by angle brackets|console/writer.cpp|// SPDX-License-Identifier: MIT\n#include <platform/frames.h>\n"
    "platform on the designer|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// The clock.\n// Runs on: any thread.\n// Guarded by: nothing shared.\n#include \"designer/main.h\"\n"
    "no Runs on|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// The clock.\n// Guarded by: nothing shared.\n#include <ctime>\n"
    "no Guarded by|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// The clock.\n// Runs on: any thread.\n#include <ctime>\n"
    "the entries swapped|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// The clock.\n// Guarded by: nothing shared.\n// Runs on: any thread.\n"
    "an entry with no text|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// The clock.\n// Runs on:\n// Guarded by: nothing shared.\n"
    "the comment going on after the entries|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// The clock.\n// Runs on: any thread.\n// Guarded by: nothing shared.\n// More about the clock.\n"
    "the entries apart from the opening comment|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// The clock.\n#include <ctime>\n// Runs on: any thread.\n// Guarded by: nothing shared.\n"
    "no comment saying what the file holds|platform/clock.cpp|// SPDX-License-Identifier: MIT\n// Runs on: any thread.\n// Guarded by: nothing shared.\n"
    "no licence line first|platform/frames.h|// Frames.\n// Runs on: any thread.\n// Guarded by: nothing shared.\n"
    "a header without the entries|platform/new_part.h|// SPDX-License-Identifier: MIT\n// A part added later.\n#pragma once\n"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name file content <<<"$entry"
    tree="$work/case"
    rm -rf "$tree"
    cp -r "$good" "$tree"
    printf '%b' "$content" >"$tree/$file"
    if "$check" "$tree" >/dev/null 2>"$work/case.err"; then
        fail "$name: the check passed"
    fi
    grep -q "^$file" "$work/case.err" || fail "$name: $file not named in: $(cat "$work/case.err")"
done
echo "layer check: all $((${#cases[@]})) faults found, the tree in order passes"
