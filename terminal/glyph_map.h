// SPDX-License-Identifier: MIT
// What each screen byte looks like on a terminal: every byte 0-255 is a glyph of the PC
// character set (code page 437), never a control character.
#pragma once

#include <cstdint>
#include <string>

namespace conhue {

// The Unicode character that shows the byte's glyph. The blanks (0, 32 and 255, the
// no-break space) are all U+0020, so that every cell is exactly one column wide.
char32_t glyph_unicode(uint8_t byte);

// A printable ASCII stand-in (32..126) for a terminal without a UTF-8 locale: arrows as
// ^ v < >, lines as - and |, corners and junctions as +, blocks and shades as #,
// accented letters as their base letter, anything else without a likeness as '?'.
char glyph_ascii(uint8_t byte);

// Appends the UTF-8 bytes of a Unicode character: what a terminal under a UTF-8 locale is
// sent for a glyph.
void append_utf8(std::string &out, char32_t c);

} // namespace conhue
