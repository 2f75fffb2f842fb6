// SPDX-License-Identifier: MIT
// A console program on the real terminal that reaches a floating-point conversion while its
// screen is up: the process must end with status 1 and leave the message readable.
#include "console/console.h"

int main() {
    con_set_attribute(0x1E);
    con_clear_window();
    con_printf("Screen is up");
    con_goto(1, 3);
    con_printf("value %f", 1.5);
    return 0; // not reached: the conversion ends the process
}
