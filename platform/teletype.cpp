// SPDX-License-Identifier: MIT
// Teletype output on the text screen: decoding the bytes, dropping escape sequences, and
// the cursor's movements, wrapping and scrolling.
// Runs on: whoever puts standard output on the screen: the frame thread, the program's threads
//   before a service, and the exit path and the signal handlers that keep the screen;
//   async-signal-safe (the glyph map's way back is a table built when the program is compiled).
// Guarded by: nothing of its own: the screen and the Teletype record are the caller's, under the
//   shared screen's lock (stdout_capture.cpp).
#include "platform/teletype.h"

#include "terminal/glyph_map.h"

#include <algorithm>

namespace conhue {

namespace {

using control_bytes::BEL;
using control_bytes::ESC;
constexpr unsigned char BS = 0x08;
constexpr unsigned char TAB = 0x09;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char DEL = 0x7F;
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr int TAB_WIDTH = 8;
constexpr uint8_t NO_GLYPH = '?';
constexpr uint8_t BLANK = ' ';

// UTF-8's lead bytes and what they start.
constexpr unsigned char CONTINUATION_MASK = 0xC0;
constexpr unsigned char CONTINUATION = 0x80;
constexpr unsigned char PAYLOAD_BITS = 0x3F;
constexpr int BITS_PER_CONTINUATION = 6;
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
constexpr char32_t FIRST_SURROGATE = 0xD800;
constexpr char32_t LAST_SURROGATE = 0xDFFF;
// The smallest code point a sequence of 2, 3 and 4 bytes may carry (shorter ones are
// overlong forms).
constexpr char32_t SMALLEST_FOR_LENGTH[5] = {0, 0, 0x80, 0x800, 0x10000};

struct Cursor {
    int row;
    int col;
};

// Down one row, scrolling the whole screen when the cursor is on the last one.
void line_feed(TextScreen &screen, Cursor &cursor) {
    if (cursor.row + 1 < screen.rows) {
        ++cursor.row;
        return;
    }
    const Cell fill{BLANK, screen_cell(screen, cursor.row, cursor.col).attribute};
    screen_scroll_up(screen, 0, 0, static_cast<USHORT>(screen.rows - 1),
                     static_cast<USHORT>(screen.cols - 1), 1, fill);
}

void new_line(TextScreen &screen, Cursor &cursor) {
    cursor.col = 0;
    line_feed(screen, cursor);
}

void put_glyph(TextScreen &screen, Cursor &cursor, uint8_t glyph) {
    const UCHAR attribute = screen_cell(screen, cursor.row, cursor.col).attribute;
    const char byte = static_cast<char>(glyph);
    screen_write_chars(screen, &byte, 1, static_cast<USHORT>(cursor.row),
                       static_cast<USHORT>(cursor.col), attribute);
    if (++cursor.col == screen.cols)
        new_line(screen, cursor);
}

// A C0 control character. Returns whether it was a bell.
bool act_on_control(TextScreen &screen, Cursor &cursor, unsigned char byte) {
    switch (byte) {
    case CR:
        cursor.col = 0;
        break;
    case LF:
        line_feed(screen, cursor);
        break;
    case BS:
        cursor.col = std::max(cursor.col - 1, 0);
        break;
    case TAB:
        cursor.col = (cursor.col / TAB_WIDTH + 1) * TAB_WIDTH;
        if (cursor.col >= screen.cols)
            new_line(screen, cursor);
        break;
    case BEL:
        return true;
    default:
        break; // other control characters show nothing
    }
    return false;
}

// Takes one byte of an escape sequence (never a C0 control but ESC, nor a BEL but one that
// ends a control string); returns whether the byte belonged to one. The grammar is the
// terminal layer's; the teletype's own is what it drops: a byte the grammar has no place for
// in a sequence goes with it (DEL or a byte from 0x80 after ESC ends the sequence; in a
// control sequence any such byte is dropped and the sequence goes on to its final byte), any
// control string ends at BEL, and an ESC in one that is no ST is payload with the byte after it.
bool in_escape_sequence(ControlParse &sequence, unsigned char byte) {
    using Part = ControlParse::Part;
    const Part before = sequence.part;
    switch (control_parse_byte(sequence, byte)) {
    case ControlByte::STARTS:
    case ControlByte::ENDS:
        return true;
    case ControlByte::INSIDE:
        if (byte == BEL)
            sequence = ControlParse{}; // a DCS, APC, PM or SOS ended by BEL
        return true;
    case ControlByte::CUT_BY_ESCAPE:
        sequence.part = Part::STRING;
        return true;
    case ControlByte::OUTSIDE:
        break;
    }
    if (before == Part::NONE)
        return false;
    if (byte == ESC) {
        // A new sequence begins, also right after a lone ESC: nothing of either is shown.
        control_parse_byte(sequence, byte);
        return true;
    }
    if (before == Part::PARAMETERS || before == Part::INTERMEDIATES)
        sequence.part = before;
    return true;
}

// Feeds one byte of UTF-8 text (a lead byte, or the continuation of a character begun).
// Returns the glyph to show once a character is complete or found broken, or -1 while one
// is still being read.
int decode_utf8(Teletype &teletype, unsigned char byte) {
    if (teletype.continuation_left > 0) {
        teletype.code_point =
            (teletype.code_point << BITS_PER_CONTINUATION) | (byte & PAYLOAD_BITS);
        ++teletype.sequence_length;
        if (--teletype.continuation_left > 0)
            return -1;
        const char32_t c = teletype.code_point;
        const bool valid = c >= SMALLEST_FOR_LENGTH[teletype.sequence_length] &&
                           c <= LAST_CODE_POINT && (c < FIRST_SURROGATE || c > LAST_SURROGATE);
        const int glyph = valid ? cp437_byte_for(c) : -1;
        return glyph >= 0 ? glyph : NO_GLYPH;
    }
    if (byte < CONTINUATION)
        return byte;
    int length = 0;
    if ((byte & 0xE0) == 0xC0)
        length = 2;
    else if ((byte & 0xF0) == 0xE0)
        length = 3;
    else if ((byte & 0xF8) == 0xF0)
        length = 4;
    if (length == 0)
        return NO_GLYPH; // a stray continuation byte or no UTF-8 lead at all
    teletype.code_point = byte & (0x7F >> length);
    teletype.continuation_left = length - 1;
    teletype.sequence_length = 1;
    return -1;
}

} // namespace

int teletype_write(TextScreen &screen, Teletype &teletype, const unsigned char *bytes,
                   size_t length) {
    if (screen.rows <= 0 || screen.cols <= 0)
        return 0;
    Cursor cursor{std::min(screen.cursor_row, screen.rows - 1),
                  std::min(screen.cursor_col, screen.cols - 1)};
    int bells = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = bytes[i];
        if (teletype.continuation_left > 0 && (byte & CONTINUATION_MASK) != CONTINUATION) {
            // A character cut short shows as one unknown glyph; this byte starts afresh.
            teletype.continuation_left = 0;
            put_glyph(screen, cursor, NO_GLYPH);
        }
        // Controls act also in the middle of a control sequence, as on a terminal; a bell
        // also ends a control string.
        const bool control = byte < FIRST_PRINTABLE && byte != ESC;
        const bool string_end = byte == BEL && teletype.sequence.part == ControlParse::Part::STRING;
        if (control && !string_end) {
            if (act_on_control(screen, cursor, byte))
                ++bells;
            continue;
        }
        if (in_escape_sequence(teletype.sequence, byte) || byte == DEL)
            continue;
        const int glyph = teletype.utf8 ? decode_utf8(teletype, byte) : byte;
        if (glyph >= 0)
            put_glyph(screen, cursor, static_cast<uint8_t>(glyph));
    }
    screen_set_cursor(screen, static_cast<USHORT>(cursor.row), static_cast<USHORT>(cursor.col));
    return bells;
}

} // namespace conhue
