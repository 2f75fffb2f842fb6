// SPDX-License-Identifier: MIT
/* A scrolling log: numbered lines written with con_printf into a window. Each line starts
 * with a carriage return and a line feed, so the window scrolls up by one line once the
 * output passes its bottom row; the rest of the screen stays as it is. */
#include <conhue/console.h>

enum {
    SCREEN_ATTRIBUTE = CON_ATTRIBUTE(CON_WHITE, CON_BLACK),
    TITLE_ATTRIBUTE = CON_ATTRIBUTE(CON_BRIGHTWHITE, CON_BLUE),
    LOG_ATTRIBUTE = CON_ATTRIBUTE(CON_BRIGHTWHITE, CON_GREEN),
    HINT_ATTRIBUTE = CON_ATTRIBUTE(CON_BLACK, CON_WHITE),
    /* The log window's corners, 1-based screen columns and rows. */
    LOG_LEFT = 5,
    LOG_TOP = 3,
    LOG_RIGHT = 64,
    LOG_BOTTOM = 12,
    LOG_LINES = 25
};

static const char *const LEVELS[] = {"info", "warning", "error"};
static const char *const EVENTS[] = {"disk checked", "cache warm", "retry scheduled",
                                     "queue drained"};

int main(void) {
    int line;

    con_set_attribute(SCREEN_ATTRIBUTE);
    con_clear_window();
    con_set_attribute(TITLE_ATTRIBUTE);
    con_printf("%-*s", console_state.screen_cols, " Log window: 25 lines into 10 rows");

    con_window(LOG_LEFT, LOG_TOP, LOG_RIGHT, LOG_BOTTOM);
    con_set_attribute(LOG_ATTRIBUTE);
    con_clear_window();
    for (line = 1; line <= LOG_LINES; ++line) {
        con_printf("%sline %2d  %-7s %-15s code 0x%04X", line == 1 ? "" : "\r\n", line,
                   LEVELS[line % 3], EVENTS[line % 4], line * 0x111);
    }

    con_window(1, 1, console_state.screen_cols, console_state.screen_rows);
    con_goto(1, LOG_BOTTOM + 2);
    con_set_attribute(HINT_ATTRIBUTE);
    con_printf(" Press a key to quit ");
    con_read_char();

    con_set_attribute(SCREEN_ATTRIBUTE);
    con_clear_window();
    return 0;
}
