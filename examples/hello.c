// SPDX-License-Identifier: MIT
/* The first program on the console: a window in yellow on blue, a line in it, and a key to
 * end. The console has set itself up from the screen before main runs; asked first, it says
 * why it could not draw here (no terminal, an unknown TERM, ...) instead of ending the
 * program at the first call. */
#include <conhue/console.h>

#include <stdio.h>

int main(void) {
    char reason[128];
    if (!con_terminal_usable(reason, sizeof reason)) {
        fprintf(stderr, "hello: %s\n", reason);
        return 1;
    }
    con_window(10, 5, 40, 12); /* 1-based screen corners */
    con_set_attribute(CON_ATTRIBUTE(CON_YELLOW, CON_BLUE));
    con_clear_window();
    con_printf("Press a key (%d x %d screen)", console_state.screen_cols,
               console_state.screen_rows);
    con_read_char();
    return 0;
}
