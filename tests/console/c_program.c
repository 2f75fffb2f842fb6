// SPDX-License-Identifier: MIT
/* A C11 program that uses the console: it shows that the public header compiles as C and that
 * the library links into a C program, where the start-up still runs before main. It checks its
 * own output by reading the screen back through the platform services. */
#include "console/console.h"
#include "console/platform.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "c_program: %s\n", what);
        ++failures;
    }
}

int main(void) {
    check(console_state.screen_cols == 80 && console_state.screen_rows == 25,
          "the start-up did not describe the 80 x 25 screen before main");

    con_window(11, 6, 30, 10);
    check(console_state.win_left == 10 && console_state.win_top == 5 &&
              console_state.win_right == 29 && console_state.win_bottom == 9,
          "con_window did not set the window");

    con_set_attribute(0x1E);
    check(con_printf("%s %03d|%-3x|", "C", 11, 0xAB) == 10,
          "con_printf did not count 10 characters");
    check(con_cursor_col() == 20 && con_cursor_row() == 5, "the cursor is not behind the text");

    UCHAR cells[24];
    USHORT length = sizeof cells;
    VioReadCellStr(cells, &length, 5, 10, 0);
    const char *expected = "C 011|ab |";
    for (size_t i = 0; i < strlen(expected); ++i) {
        check(cells[2 * i] == (UCHAR)expected[i], "wrong character on the screen");
        check(cells[2 * i + 1] == 0x1E, "wrong attribute on the screen");
    }
    return failures == 0 ? 0 : 1;
}
