// SPDX-License-Identifier: MIT
// The names of the 16 text colours, in the order of the attribute byte's colour numbers.
#include "designer/color_names.h"

const char *const color_names[COLOR_COUNT] = {
    "BLACK",    "BLUE",         "GREEN",    "CYAN",        "RED",        "MAGENTA",
    "BROWN",    "WHITE",        "DARKGRAY", "LIGHTBLUE",   "LIGHTGREEN", "LIGHTCYAN",
    "LIGHTRED", "LIGHTMAGENTA", "YELLOW",   "BRIGHTWHITE",
};
