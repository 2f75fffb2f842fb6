// SPDX-License-Identifier: MIT
// What stays of a program's screen after it ends: its rows written onto the shell's screen
// as lines of text in their glyphs and colours, as the platform's console keeps the screen a
// program leaves. Pure: builds the bytes; the session writes them. Written from what is worked
// out beforehand, allocating nothing, so that a signal handler can keep the screen too.
#pragma once

#include "terminal/colour_map.h"
#include "terminal/pen.h"
#include "terminal/screen_view.h"
#include "terminal/terminal_caps.h"
#include "terminal/text_mode.h"

#include <cstddef>
#include <string>

namespace conhue {

// How the screen's cells are shown: as the presenter shows them, with the same pen.
struct KeptScreenLook {
    const TerminalCaps *caps = nullptr;
    ColourScheme colours; // how the terminal shows colours: colour_scheme_for (pen.h)
    bool unicode = false; // glyphs as UTF-8 (glyph_unicode) or as ASCII stand-ins (glyph_ascii)
    // The terminal has shown the screen in its top-left corner (no alternate screen): the
    // cursor is moved below the rows (write_move_below_kept_rows), which needs the moves to each
    // row's start worked out too. Otherwise they are not: that is most of the preparing's cost.
    bool shown_in_place = false;
};

// Everything writing the kept screen needs, worked out while allocating is still allowed (when
// the terminal is taken): the live screen's pen with every colour's sequences, the erase and
// the move by n characters, whether a blank in each attribute looks like the normal blank, each
// byte's glyph, and the move to the start of each row.
// The glyphs a cell can hold, one per byte.
constexpr int GLYPH_VALUES = 256;

// A capability of one number whose expansion is the number in decimal between two fixed
// strings, as erasing and moving by n characters are on the terminals people use: written
// for any n without the expander, which a signal handler cannot call. Not usable otherwise.
struct NumberedForm {
    bool usable = false;
    std::string before, after;
};

struct KeptScreen {
    const TerminalCaps *caps = nullptr;
    Pen pen; // the live screen's, with every colour's sequences worked out
    // Erasing n characters and moving right by n, for a run of blanks inside a row, on a
    // terminal that erases in the current background.
    NumberedForm erase_characters, move_right;
    bool normal_blank[ATTRIBUTE_VALUES] = {};
    std::string glyph[GLYPH_VALUES];          // each byte's glyph, as the presenter writes it
    std::string row_start[MAX_TEXT_SIDE + 1]; // cup to (row, 0), when shown in place
};

void prepare_kept_screen(KeptScreen &kept, const KeptScreenLook &look);

// Where written bytes go: the caller's buffer, handed to `flush` whenever it is full and at
// the end (sink_flush).
struct ByteSink {
    char *buffer = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    void (*flush)(void *context, const char *bytes, size_t length) = nullptr;
    void *context = nullptr;
};

void sink_append(ByteSink &sink, const char *bytes, size_t length);
void sink_append(ByteSink &sink, const std::string &bytes);
void sink_flush(ByteSink &sink);

// The last row that stays: the last row with a cell that does not look like the normal
// blank on this terminal, or the row above the cursor when that is lower, so that what
// follows starts where the cursor was or below the last text. -1 for a screen that is all
// blank: nothing stays.
int kept_last_row(const ScreenView &screen, const KeptScreen &kept);

// Writes the lines of rows 0..last_row from the start of the terminal's current line down:
// each row's cells cut to `terminal_cols`, every one in its own colours as the live screen
// showed it (the normal blanks at a row's end too), the rest of a line wider than the screen
// erased in the terminal's own colours, then a new line. Renditions are reset at the end, so
// that what follows is in the terminal's own colours.
void write_kept_rows(const ScreenView &screen, int last_row, KeptScreen &kept, int terminal_cols,
                     ByteSink &sink);

// On a terminal that has shown the screen in its top-left corner (no alternate screen):
// writes the move to the start of the line below `last_row` (the top-left corner when it is
// -1), scrolling by a line when that is below the terminal's last row. The kept screen must
// have been prepared `shown_in_place`.
void write_move_below_kept_rows(int last_row, const KeptScreen &kept, int terminal_rows,
                                ByteSink &sink);

} // namespace conhue
