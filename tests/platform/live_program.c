// SPDX-License-Identifier: MIT
/* A program for the live output tests, written as a porter writes one: the console and the
 * C library's standard output side by side, and no key wait where the test needs none.
 *
 *   live_program block      "Working..." on the screen, then blocks reading the descriptor
 *                           named by LIVE_BLOCK_FD until the test writes to it; " done" after
 *   live_program prompt     printf("Press any key"), then con_read_char; shows the key's code
 *   live_program stdout     standard output of every kind: what isatty(1) says, a tab, a line
 *                           from a child, a raw write(1), and last words without a new line
 *   live_program burst N    N lines as fast as it can in a scrolling window, then blocks as
 *                           "block" does
 *   live_program bell       "Ring" and a bell, then _exit: no exit handler writes anything
 */
#include <conhue/console.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { YELLOW_ON_BLUE = 0x1E, BELL = 7 };

static void block_until_released(void) {
    const char *fd_text = getenv("LIVE_BLOCK_FD");
    char released = 0;
    if (fd_text != NULL && read(atoi(fd_text), &released, 1) != 1)
        exit(2);
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "block") == 0) {
        con_set_attribute(YELLOW_ON_BLUE);
        con_printf("Working...");
        block_until_released();
        con_printf(" done");
        return 0;
    }
    if (strcmp(mode, "prompt") == 0) {
        printf("Press any key");
        const int key = con_read_char();
        con_printf(" got %d", key);
        return 0;
    }
    if (strcmp(mode, "stdout") == 0) {
        con_goto(1, 3);
        printf("isatty=%d\n", isatty(STDOUT_FILENO));
        printf("a\tb\n");
        fflush(stdout);
        if (system("echo from a child") != 0)
            return 3;
        if (write(STDOUT_FILENO, "raw\n", 4) != 4)
            return 4;
        con_printf("console");
        printf(" last words");
        return 0;
    }
    if (strcmp(mode, "bell") == 0) {
        con_printf("Ring");
        con_put_char(BELL);
        _exit(0);
    }
    if (strcmp(mode, "burst") == 0) {
        const int lines = argc > 2 ? atoi(argv[2]) : 1000;
        con_window(1, 1, 80, 10);
        for (int line = 1; line <= lines; ++line)
            con_printf("line %d\r\n", line);
        block_until_released();
        return 0;
    }
    return 1;
}
