// SPDX-License-Identifier: MIT
/* Common set-up for the screen-output tests: the fake's 80x25 screen, the console state set
 * explicitly (it and wrap_line_advance are process-wide) and helpers to mark the screen so
 * that untouched cells can be told from written ones. */
#ifndef TESTS_CONSOLE_SCREEN_TEST_SETUP_H
#define TESTS_CONSOLE_SCREEN_TEST_SETUP_H

#include "console/console.h"
#include "tests/support/fake_platform.h"

#include <string>

const int SCREEN_COLS = 80;
const int SCREEN_ROWS = 25;
const UCHAR MARK_ATTR = 0x4F;

/* Full-screen window, the given attribute, wrap advance 1, cursor home, empty record. */
inline void reset_screen_console(UCHAR attribute = 0x07) {
    fake_reset();
    console_state.win_left = 0;
    console_state.win_top = 0;
    console_state.win_right = SCREEN_COLS - 1;
    console_state.win_bottom = SCREEN_ROWS - 1;
    console_state.attribute = attribute;
    console_state.normal_attribute = 0x07;
    console_state.screen_rows = SCREEN_ROWS;
    console_state.screen_cols = SCREEN_COLS;
    wrap_line_advance = 1;
    fake_clear_calls();
}

/* Sets the window directly in 0-based absolute coordinates; the cursor is not moved. */
inline void set_window(int left, int top, int right, int bottom) {
    console_state.win_left = static_cast<uint8_t>(left);
    console_state.win_top = static_cast<uint8_t>(top);
    console_state.win_right = static_cast<uint8_t>(right);
    console_state.win_bottom = static_cast<uint8_t>(bottom);
}

/* Each row gets its own letter ('a' + row % 26), in MARK_ATTR, so that moved rows and
 * untouched cells are recognisable. */
inline UCHAR mark_glyph(int row) {
    return static_cast<UCHAR>('a' + row % 26);
}

inline void mark_screen() {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col)
            fake_put_cell(col, row, mark_glyph(row), MARK_ATTR);
    fake_clear_calls();
}

inline bool inside(int col, int row, int left, int top, int right, int bottom) {
    return col >= left && col <= right && row >= top && row <= bottom;
}

#endif
