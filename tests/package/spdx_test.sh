#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/spdx on a small tree of its own: --check names the files without the licence line
# and fails, --add gives each the comment its kind takes (after a #! line), leaves data
# alone, and --check then passes.
# Usage: spdx_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/conhue-spdx.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cd "$work"
git init -q .
mkdir -p scripts src cmake docs fuzz/corpus/keys
cp "$source_dir/scripts/spdx" scripts/spdx
chmod +x scripts/spdx
printf 'int main(void) { return 0; }\n' >src/main.c
printf '#pragma once\n' >src/header.h
printf 'project(x)\n' >CMakeLists.txt
printf 'set(A 1)\n' >cmake/rules.cmake
printf 'all:\n\ttrue\n' >Makefile
printf '#!/bin/sh\necho hi\n' >scripts/run
chmod +x scripts/run
printf '.TH X 3\n' >docs/x.3
printf '# a heading\n' >docs/notes.md
printf '#!data\n' >fuzz/corpus/keys/seed
printf 'leak:x\n' >suppressions.txt
# Already carries it: left as it is.
printf '// SPDX-License-Identifier: MIT\nint x;\n' >src/done.cpp
git add -A

if scripts/spdx --check >check.out 2>/dev/null; then
    fail "--check passed on files without the line"
fi
expected_missing="CMakeLists.txt
Makefile
cmake/rules.cmake
docs/x.3
scripts/run
src/header.h
src/main.c"
[ "$(LC_ALL=C sort check.out)" = "$expected_missing" ] ||
    fail "--check listed: $(cat check.out)"

scripts/spdx --add >/dev/null
scripts/spdx --check >/dev/null || fail "--check fails after --add"

first_lines() { head -n "$2" "$1" | tr '\n' '|'; }
[ "$(first_lines src/main.c 2)" = "// SPDX-License-Identifier: MIT|int main(void) { return 0; }|" ] ||
    fail "src/main.c: $(first_lines src/main.c 2)"
[ "$(first_lines src/header.h 1)" = "// SPDX-License-Identifier: MIT|" ] || fail "src/header.h"
[ "$(first_lines CMakeLists.txt 1)" = "# SPDX-License-Identifier: MIT|" ] || fail "CMakeLists.txt"
[ "$(first_lines Makefile 1)" = "# SPDX-License-Identifier: MIT|" ] || fail "Makefile"
[ "$(first_lines scripts/run 3)" = "#!/bin/sh|# SPDX-License-Identifier: MIT|echo hi|" ] ||
    fail "scripts/run: $(first_lines scripts/run 3)"
[ -x scripts/run ] || fail "scripts/run lost its mode"
[ "$(first_lines docs/x.3 1)" = '.\" SPDX-License-Identifier: MIT|' ] || fail "docs/x.3"
[ "$(cat docs/notes.md)" = "# a heading" ] || fail "docs/notes.md was changed"
[ "$(cat fuzz/corpus/keys/seed)" = "#!data" ] || fail "the corpus was changed"
[ "$(cat suppressions.txt)" = "leak:x" ] || fail "suppressions.txt was changed"
[ "$(grep -c SPDX src/done.cpp)" = 1 ] || fail "src/done.cpp got a second line"
echo "spdx: all checks passed"
