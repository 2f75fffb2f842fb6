// SPDX-License-Identifier: MIT
/* The first program on the console: a window in yellow on blue, a line in it, and a key to
 * end. The console has set itself up from the screen before main runs. */
#include <conhue/console.h>

enum { YELLOW_ON_BLUE = 0x1E };

int main(void) {
    con_window(10, 5, 40, 12); /* corners in 1-based screen columns and rows */
    con_set_attribute(YELLOW_ON_BLUE);
    con_clear_window();
    con_printf("Press a key (%d x %d screen)", console_state.screen_cols,
               console_state.screen_rows);
    con_read_char();
    return 0;
}
