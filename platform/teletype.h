// SPDX-License-Identifier: MIT
// Text a program writes to its standard output, put on the text screen as the platform's
// console puts teletype output: glyphs at the cursor, the cursor moving with them, a few
// control characters acted on, wrapping at the right edge and scrolling at the bottom.
// Pure: it changes the screen model only.
// Runs on: whoever puts standard output on the screen: the frame thread, the program's threads
//   before a service, and the exit path and the signal handlers that keep the screen;
//   async-signal-safe (the glyph map's way back is a table built when the program is compiled).
// Guarded by: nothing of its own: the screen and the Teletype record are the caller's, under the
//   shared screen's lock (stdout_capture.cpp).
#pragma once

#include "platform/text_screen.h"
#include "terminal/control_sequence.h"
#include "terminal/glyph_map.h" // cp437_byte_for: the byte a character is shown as

#include <cstddef>
#include <cstdint>

namespace conhue {

// What is carried from one piece of output to the next: a character or an escape sequence
// may be cut between two writes.
struct Teletype {
    // UTF-8 (a UTF-8 locale): each character is shown as its code page 437 glyph, '?' when
    // the set has none or the bytes are no valid UTF-8. Otherwise every byte is a glyph.
    bool utf8 = false;

    ControlParse sequence; // where an escape sequence cut between writes stands
    char32_t code_point = 0;
    int continuation_left = 0; // UTF-8 continuation bytes still to come
    int sequence_length = 0;   // bytes of the UTF-8 character so far
};

// Puts `length` bytes of output on the screen at its cursor. Printable characters keep the
// attribute of the cell they land in. CR goes to column 0, LF one row down, BS one column
// left (not past column 0), TAB to the next multiple of 8. Writing the last column of a
// row, or a TAB past it, continues at the start of the next row. Going down from the last
// row scrolls the whole screen up one row; the new row is blank in the attribute of the
// cell under the cursor. Escape sequences (ESC and what follows it up to its end) and the
// other control characters are dropped: output is text, never commands for the terminal.
// Returns how many BEL characters were met, for the caller to sound.
int teletype_write(TextScreen &screen, Teletype &teletype, const unsigned char *bytes,
                   size_t length);

} // namespace conhue
