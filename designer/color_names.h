// The names of the 16 text colours, indexed by colour number.
#pragma once

const int COLOR_COUNT = 16;

// Each name is printed as a format string, so none may contain a conversion.
extern const char *const color_names[COLOR_COUNT];
