// SPDX-License-Identifier: MIT
// The terminal lent to a command and taken back, and the question whether the console can
// take it at all: each is the platform's service of its own (platform.h).
#include "console/console.h"
#include "console/platform.h"

int con_release_terminal(void) {
    return platform_release_terminal();
}

int con_reclaim_terminal(void) {
    return platform_reclaim_terminal();
}

int con_terminal_usable(char *reason, int size) {
    return platform_terminal_usable(reason, size);
}
