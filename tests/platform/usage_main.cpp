// SPDX-License-Identifier: MIT
// A program on the console that prints its usage to standard output and ends without
// drawing, as `prog --version` does; the console's start-up has run before main all the
// same. Its arguments, in order: "draw" writes a line on the console's screen; "ask" asks
// whether the console can take the terminal and writes the answer to standard error
// ("usable", or "refused: " and the reason; first a line of its own if errno changed);
// "ask-short" asks the same with room for only ten bytes of the reason.
#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int REASON_SIZE = 256;
constexpr int SHORT_REASON_SIZE = 10;

// A value of errno the question must leave as it found it.
constexpr int ERRNO_BEFORE = EDOM;

void ask(int size) {
    char reason[REASON_SIZE];
    std::memset(reason, '#', sizeof reason);
    errno = ERRNO_BEFORE;
    const int usable = con_terminal_usable(reason, size);
    if (errno != ERRNO_BEFORE)
        std::fprintf(stderr, "errno changed to %d\n", errno);
    if (usable == 1)
        std::fprintf(stderr, "usable\n");
    else
        std::fprintf(stderr, "refused: %s\n", reason);
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "draw") == 0)
            con_printf("drawn");
        else if (std::strcmp(argv[i], "ask") == 0)
            ask(REASON_SIZE);
        else if (std::strcmp(argv[i], "ask-short") == 0)
            ask(SHORT_REASON_SIZE);
    }
    std::printf("usage: usage_program [draw] (screen %dx%d)\n", console_state.screen_cols,
                console_state.screen_rows);
    return 0;
}
