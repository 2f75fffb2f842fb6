// SPDX-License-Identifier: MIT
// The names of the 16 text colours, indexed by colour number.
#pragma once

#include "console/console.h"

const int COLOR_COUNT = CON_BRIGHTWHITE + 1;

// Each name is printed as it stands.
extern const char *const color_names[COLOR_COUNT];
