// SPDX-License-Identifier: MIT
// What stays of a program's screen after it ends: its rows written onto the shell's screen
// as lines of text in their glyphs and colours, as the platform's console keeps the screen a
// program leaves. Pure: builds the bytes; the session writes them.
#pragma once

#include "terminal/colour_map.h"
#include "terminal/screen_view.h"
#include "terminal/terminal_caps.h"

#include <string>

namespace conhue {

// How the screen's cells are shown: as the presenter shows them, with the same pen.
struct KeptScreenLook {
    const TerminalCaps *caps = nullptr;
    ColourScheme colours; // how the terminal shows colours: colour_scheme_for (pen.h)
    bool unicode = false; // glyphs as UTF-8 (glyph_unicode) or as ASCII stand-ins (glyph_ascii)
};

// The last row that stays: the last row with a cell that does not look like the normal
// blank on this terminal, or the row above the cursor when that is lower, so that what
// follows starts where the cursor was or below the last text. -1 for a screen that is all
// blank: nothing stays.
int kept_last_row(const ScreenView &screen, const KeptScreenLook &look);

// Appends the lines that write rows 0..last_row from the start of the terminal's current
// line down: each row's cells cut to `terminal_cols`, without the cells at its end that look
// like the normal blank, the rest of the line erased in the terminal's own colours, then a
// new line. Renditions are reset at the end.
void append_kept_rows(const ScreenView &screen, int last_row, const KeptScreenLook &look,
                      int terminal_cols, std::string &out);

// On a terminal that has shown the screen in its top-left corner (no alternate screen):
// appends the move to the start of the line below `last_row` (the top-left corner when it is
// -1), scrolling by a line when that is below the terminal's last row.
void append_move_below_kept_rows(int last_row, const TerminalCaps &caps, int terminal_rows,
                                 std::string &out);

} // namespace conhue
