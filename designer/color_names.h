// SPDX-License-Identifier: MIT
// The names of the 16 text colours, indexed by colour number.
#pragma once

const int COLOR_COUNT = 16;

// Each name is printed as it stands.
extern const char *const color_names[COLOR_COUNT];
