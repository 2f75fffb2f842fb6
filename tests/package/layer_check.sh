#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layers as the sources' #include lines draw them, and the threads of the stand-in as its
# files state them. Fails, naming each file and line, when
# - a file of terminal/ includes anything outside terminal/ (system headers aside);
# - a file of console/ includes anything outside console/, but for its generated version
#   header conhue_version.h;
# - a file of platform/ includes anything of designer/;
# - a file of platform/ does not open with its fixed form: the licence line, the comment
#   saying what the file holds, and closing that opening comment the two entries
#     // Runs on: the threads and contexts that run its code
#     // Guarded by: the lock or atomics that guard its state ("nothing shared" for none)
#   in that order, each with a text, each going on over lines that start "//   " (three
#   spaces) if it needs more than one.
# An include is the tree's when it names one of the tree's folders, the public headers under
# their installed names (conhue/), or a file next to the one that includes it; a quoted one
# that is none of these is outside every layer.
# Usage: layer_check.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
cd "$source_dir" || exit 2

TREE_FOLDERS=" terminal console platform designer tests examples bench fuzz "
GENERATED_VERSION_HEADER=conhue_version.h
problems=0

problem() {
    echo "$1" >&2
    problems=$((problems + 1))
}

# The tree's folder an include lands in, or "" for a system or library header; "outside" for
# a quoted include the tree does not have. $1: the including file, $2: the quote, $3: the path.
included_folder() {
    local file=$1 quote=$2 path=$3 first resolved
    first=${path%%/*}
    if [ "$first" = conhue ] && [ "$path" != "$first" ]; then
        echo console # the public headers, as an installed copy names them
        return
    fi
    if [ "$first" != "$path" ] && [[ $TREE_FOLDERS == *" $first "* ]]; then
        echo "$first"
        return
    fi
    if [ -e "$(dirname "$file")/$path" ]; then
        resolved=$(realpath -m --relative-to="$source_dir" "$(dirname "$file")/$path")
        echo "${resolved%%/*}"
        return
    fi
    if [ "$quote" = '"' ]; then
        echo outside
    fi
}

INCLUDE_LINE='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'

check_includes() {
    local layer=$1 file line_number text path folder
    while IFS= read -r file; do
        while IFS=: read -r line_number text; do
            [[ $text =~ $INCLUDE_LINE ]] || continue
            path=${BASH_REMATCH[2]}
            folder=$(included_folder "$file" "${BASH_REMATCH[1]}" "$path")
            case "$layer:$folder" in
            *:) ;; # a system or library header
            terminal:terminal | console:console) ;;
            console:outside)
                [ "$path" = "$GENERATED_VERSION_HEADER" ] ||
                    problem "$file:$line_number: console/ includes $path, which is outside console/"
                ;;
            platform:designer)
                problem "$file:$line_number: platform/ includes $path, of the designer above it"
                ;;
            platform:*) ;;
            *) problem "$file:$line_number: $layer/ includes $path, which is outside $layer/" ;;
            esac
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
    done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.in' \) |
        LC_ALL=C sort)
}

# The opening comment of a platform/ file, checked line by line against the fixed form.
check_thread_lines() {
    local file
    while IFS= read -r file; do
        awk -v file="$file" '
            function fail(why) { print file ": " why > "/dev/stderr"; failed = 1; exit 1 }
            NR == 1 {
                if ($0 != "// SPDX-License-Identifier: MIT") fail("line 1 is not the licence line")
                next
            }
            !/^\/\// { ended = 1; exit }
            /^\/\/ Runs on: [^ ]/ {
                if (state != "") fail("a second \"// Runs on:\" entry")
                if (NR == 2) fail("no comment saying what the file holds before \"// Runs on:\"")
                state = "runs"; next
            }
            /^\/\/ Guarded by: [^ ]/ {
                if (state != "runs") fail("\"// Guarded by:\" without \"// Runs on:\" before it")
                state = "guarded"; next
            }
            /^\/\/   [^ ]/ && state != "" { next } # an entry going on
            state != "" { fail("the opening comment goes on after its \"// Runs on:\" entry") }
            END {
                if (failed) exit 1
                if (state == "") fail("no \"// Runs on: ...\" line closing the opening comment")
                if (state != "guarded") fail("no \"// Guarded by: ...\" line after \"// Runs on:\"")
            }' "$file" || problems=$((problems + 1))
    done < <(find platform -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
}

for layer in terminal console platform; do
    [ -d "$layer" ] || { problem "no $layer/ in $source_dir"; continue; }
    check_includes "$layer"
done
check_thread_lines

if [ "$problems" -gt 0 ]; then
    echo "layer check: $problems problem(s)" >&2
    exit 1
fi
echo "layer check: the layers' includes and platform/'s thread lines are in order"
