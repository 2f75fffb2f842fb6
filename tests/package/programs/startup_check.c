// SPDX-License-Identifier: MIT
/* Passes only if the console's start-up ran before main: nothing here calls it, yet the
 * screen's size is known. Needs no terminal (the start-up reads the screen model). */
#include <conhue/console.h>

#include <stdio.h>

int main(void) {
    printf("%d x %d\n", console_state.screen_cols, console_state.screen_rows);
    return console_state.screen_cols > 0 && console_state.screen_rows > 0 ? 0 : 1;
}
