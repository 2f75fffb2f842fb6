// SPDX-License-Identifier: MIT
/* A plugin on the console: a shared object a host program loads at run time. */
#include <conhue/console.h>

int plugin_screen_cols(void) {
    return console_state.screen_cols;
}
