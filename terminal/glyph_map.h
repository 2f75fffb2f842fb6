// SPDX-License-Identifier: MIT
// What each screen byte looks like on a terminal: every byte 0-255 is a glyph of the PC
// character set (code page 437), never a control character. The map both ways: a byte's
// glyph, and the byte that shows a character, one table for the text a program prints and
// the keys a person types.
#pragma once

#include <cstdint>
#include <string>

namespace conhue {

// The Unicode character that shows the byte's glyph. The blanks (0, 32 and 255, the
// no-break space) are all U+0020, so that every cell is exactly one column wide.
char32_t glyph_unicode(uint8_t byte);

// The byte that shows `c`, or -1 when the set has no such glyph: the way back from
// glyph_unicode, for every byte but the blanks, which come back as the space (32), and the
// no-break space (U+00A0) as 255. A few characters that look the same as a glyph of the set
// share its byte: the Greek small beta (U+03B2) the sharp s (225), the Greek small mu
// (U+03BC) the micro sign (230), the ohm sign (U+2126) the capital omega (234). Worked out
// when the program is compiled: safe to call from a signal handler.
int cp437_byte_for(char32_t c);

// A printable ASCII stand-in (32..126) for a terminal without a UTF-8 locale: arrows as
// ^ v < >, lines as - and |, corners and junctions as +, blocks and shades as #,
// accented letters as their base letter, anything else without a likeness as '?'.
char glyph_ascii(uint8_t byte);

// Appends the UTF-8 bytes of a Unicode character: what a terminal under a UTF-8 locale is
// sent for a glyph.
void append_utf8(std::string &out, char32_t c);

} // namespace conhue
