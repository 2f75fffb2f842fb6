// SPDX-License-Identifier: MIT
// A program on the console that prints its usage to standard output and ends without
// drawing, as `prog --version` does; the console's start-up has run before main all the
// same. With "draw" it writes a line on the console's screen first.
#include "console/console.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "draw") == 0)
        con_printf("drawn");
    std::printf("usage: usage_program [draw] (screen %dx%d)\n", console_state.screen_cols,
                console_state.screen_rows);
    return 0;
}
