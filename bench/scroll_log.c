/* SPDX-License-Identifier: MIT */
/* A log written one line per frame, the way most text-mode programs write: this project's
 * side of the scroll benchmark (bench/scroll_bench.cpp).
 *   scroll_log screen|window paced LINES: fills the log, waits for a key, writes LINES lines
 *     LOG_PACE_MS apart, waits for a key, ends;
 *   scroll_log screen burst: writes LOG_BURST_LINES lines as fast as it can and ends.
 * Each line starts with a carriage return and a line feed, so the log scrolls once it reaches its
 * bottom row; the cursor is hidden. */
#include "bench/log_lines.h"

#include "console/console.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

static void pause_between_lines(void) {
    struct timespec pace = {0, LOG_PACE_MS * 1000000L};
    nanosleep(&pace, NULL);
}

int main(int argc, char **argv) {
    char line[LOG_LINE_MOST + 1];
    unsigned long number = 0;
    int window_rows;
    const int in_window = argc > 1 && strcmp(argv[1], "window") == 0;
    const int paced = argc > 2 && strcmp(argv[2], "paced") == 0;
    const unsigned long lines =
        paced ? strtoul(argc > 3 ? argv[3] : "100", NULL, 10) : (unsigned long)LOG_BURST_LINES;

    con_set_cursor_shape(CURSOR_HIDDEN);
    if (in_window)
        con_window(LOG_WINDOW_LEFT, LOG_WINDOW_TOP, LOG_WINDOW_RIGHT, LOG_WINDOW_BOTTOM);
    con_set_attribute(LOG_ATTRIBUTE_BYTE);
    con_clear_window();
    window_rows = in_window ? LOG_WINDOW_BOTTOM - LOG_WINDOW_TOP + 1 : console_state.screen_rows;
    if (paced) {
        /* Full first, so that every measured line scrolls. */
        for (; number < (unsigned long)window_rows; ++number) {
            log_line(number, line);
            con_printf("%s%s", number == 0 ? "" : "\r\n", line);
        }
        con_read_char();
    }
    for (unsigned long i = 0; i < lines; ++i, ++number) {
        log_line(number, line);
        con_printf("%s%s", number == 0 ? "" : "\r\n", line);
        if (paced)
            pause_between_lines();
    }
    if (paced)
        con_read_char();
    return 0;
}
