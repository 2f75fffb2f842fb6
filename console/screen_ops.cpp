// SPDX-License-Identifier: MIT
/* Whole-area screen operations: clearing the window, scrolling a rectangle and the cursor's
 * shape, sized to the character cell of the current video mode. */
#include "console/console.h"
#include "console/platform.h"
#include "console/video_mode.h"

using conhue::MODE_RECORD_LENGTH;
using conhue::STANDARD_CELL_HEIGHT;

namespace {

const UCHAR BLANK_CHAR = ' ';
// A count of 0 lines asks for the whole rectangle; no screen has more rows than a byte holds.
const uint8_t WHOLE_RECTANGLE_LINES = 255;

// Cells this short get a one-line underline; taller ones get two lines.
const USHORT SHORT_CELL_HEIGHT = 8;

// The blank cell, character byte first, in the attribute current when the operation starts.
void make_blank_cell(UCHAR cell[2]) {
    cell[0] = BLANK_CHAR;
    cell[1] = console_state.attribute;
}

// The character cell's height in scan lines. The mode query's result is checked, unlike the
// other services': a failed query or a mode with no rows would leave nothing to divide by.
USHORT current_cell_height() {
    VIOMODEINFO mode = {};
    mode.cb = MODE_RECORD_LENGTH;
    if (VioGetMode(&mode, CONHUE_DEFAULT_HANDLE) != 0 || mode.row == 0)
        return STANDARD_CELL_HEIGHT;
    return static_cast<USHORT>(mode.vres / mode.row);
}

} // namespace

extern "C" {

void con_clear_window(void) {
    UCHAR blank[2];
    make_blank_cell(blank);
    const ConsoleState &s = console_state;
    const bool whole_screen = s.win_left == 0 && s.win_top == 0 &&
                              s.win_right == s.screen_cols - 1 && s.win_bottom == s.screen_rows - 1;
    if (whole_screen) {
        VioWrtNCell(blank, static_cast<USHORT>(s.screen_cols * s.screen_rows), 0, 0,
                    CONHUE_DEFAULT_HANDLE);
    } else {
        const USHORT width = static_cast<USHORT>(s.win_right - s.win_left + 1);
        for (int row = s.win_top; row <= s.win_bottom; ++row)
            VioWrtNCell(blank, width, static_cast<USHORT>(row), s.win_left, CONHUE_DEFAULT_HANDLE);
    }
    con_goto(1, 1);
}

void con_scroll(uint8_t direction, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
                uint8_t lines) {
    UCHAR blank[2];
    make_blank_cell(blank);
    if (lines == 0)
        lines = WHOLE_RECTANGLE_LINES;
    if (direction == SCROLL_UP)
        VioScrollUp(top, left, bottom, right, lines, blank, CONHUE_DEFAULT_HANDLE);
    else if (direction == SCROLL_DOWN)
        VioScrollDn(top, left, bottom, right, lines, blank, CONHUE_DEFAULT_HANDLE);
}

void con_set_cursor_shape(int shape) {
    // An unknown shape has no scan lines to give; the cursor is left as it is.
    if (shape != CURSOR_HIDDEN && shape != CURSOR_SOLID && shape != CURSOR_NORMAL)
        return;
    const USHORT height = current_cell_height();
    // Unsigned 16-bit arithmetic throughout: a cell height of 0 wraps, as the platform's
    // fields would.
    const USHORT last_line = static_cast<USHORT>(height - 1);
    VIOCURSORINFO cursor = {};
    cursor.cx = 0;
    switch (shape) {
    case CURSOR_HIDDEN:
        cursor.yStart = 0;
        cursor.cEnd = 0;
        cursor.attr = CONHUE_CURSOR_ATTR_HIDDEN;
        break;
    case CURSOR_SOLID:
        cursor.yStart = 0;
        cursor.cEnd = last_line;
        cursor.attr = CONHUE_CURSOR_ATTR_VISIBLE;
        break;
    default: // CURSOR_NORMAL: an underline of the cell's last two lines, one on short cells
        cursor.yStart = height > SHORT_CELL_HEIGHT ? static_cast<USHORT>(height - 2) : last_line;
        cursor.cEnd = last_line;
        cursor.attr = CONHUE_CURSOR_ATTR_VISIBLE;
        break;
    }
    VioSetCurType(&cursor, CONHUE_DEFAULT_HANDLE);
}

} // extern "C"
