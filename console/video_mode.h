// SPDX-License-Identifier: MIT
/* The console's own facts about the platform's video mode (internal to the library): the
 * lengths of the mode record it passes, and the standard colour text mode it falls back on
 * when the platform cannot tell. They are the console's: it runs on any backend of
 * console/platform.h, so it takes them from none. The stand-in keeps the same facts on its
 * side (the record's lengths in platform/vio.cpp, the standard mode in terminal/text_mode.h,
 * the cell in platform/text_screen.h); a change to one is a change to both. */
#ifndef CONSOLE_VIDEO_MODE_H
#define CONSOLE_VIDEO_MODE_H

#include "console/platform.h"

#include <stddef.h>

namespace conhue {

/* A mode query asks for the whole record. */
constexpr USHORT MODE_RECORD_LENGTH = sizeof(VIOMODEINFO);
/* Setting a mode passes only cb, fbType, color, col and row. */
constexpr USHORT MODE_SETTING_LENGTH = offsetof(VIOMODEINFO, hres);

/* The standard colour text mode: 80 columns by 25 rows of cells 16 scan lines high. */
constexpr USHORT STANDARD_MODE_COLS = 80;
constexpr USHORT STANDARD_MODE_ROWS = 25;
constexpr USHORT STANDARD_CELL_HEIGHT = 16;

} // namespace conhue

#endif
