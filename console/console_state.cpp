// SPDX-License-Identifier: MIT
/* The shared console state, the text window, cursor positioning and the current text
 * attribute. The platform's cursor is the only record of the output position. */
#include "console/console.h"
#include "console/platform.h"

ConsoleState console_state; /* zero until the start-up fills it */
int32_t wrap_line_advance = 1;

namespace {

constexpr int FOREGROUND_AND_BLINK_BITS = CONHUE_ATTR_FOREGROUND | CONHUE_ATTR_BLINK;
// A background colour 0-7 as given, before it moves into place.
constexpr int BACKGROUND_COLOUR_BITS = CONHUE_ATTR_BACKGROUND >> CONHUE_ATTR_BACKGROUND_SHIFT;

// con_set_cursor's work, called directly: not through the library's exported name.
void set_platform_cursor(int col, int row) {
    VioSetCurPos(static_cast<USHORT>(row), static_cast<USHORT>(col), CONHUE_DEFAULT_HANDLE);
}

} // namespace

extern "C" {

/* The comparisons are made on the 1-based arguments so that no subtraction can overflow;
 * they accept exactly the windows with 1 <= left <= right <= cols, 1 <= top <= bottom <= rows. */
void con_window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > console_state.screen_cols ||
        bottom > console_state.screen_rows || right < left || bottom < top)
        return;
    console_state.win_left = static_cast<uint8_t>(left - 1);
    console_state.win_right = static_cast<uint8_t>(right - 1);
    console_state.win_top = static_cast<uint8_t>(top - 1);
    console_state.win_bottom = static_cast<uint8_t>(bottom - 1);
    set_platform_cursor(left - 1, top - 1);
}

/* Worked out in 64 bits: an argument near the int range must fall outside the window, not
 * overflow into it. */
void con_goto(int x, int y) {
    const int64_t row = int64_t{console_state.win_top} + y - 1;
    const int64_t col = int64_t{console_state.win_left} + x - 1;
    if (row < console_state.win_top || row > console_state.win_bottom ||
        col < console_state.win_left || col > console_state.win_right)
        return;
    set_platform_cursor(static_cast<int>(col), static_cast<int>(row));
}

void con_set_cursor(int col, int row) {
    set_platform_cursor(col, row);
}

/* A failed query leaves the places at 0, so the answer is then column or row 0. */
int con_cursor_col(void) {
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, CONHUE_DEFAULT_HANDLE);
    return col;
}

int con_cursor_row(void) {
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, CONHUE_DEFAULT_HANDLE);
    return row;
}

void con_set_attribute(int a) {
    console_state.attribute = static_cast<uint8_t>(a);
}

void con_set_foreground(int c) {
    console_state.attribute = static_cast<uint8_t>(
        (console_state.attribute & CONHUE_ATTR_BACKGROUND) | (c & FOREGROUND_AND_BLINK_BITS));
}

void con_set_background(int c) {
    console_state.attribute =
        static_cast<uint8_t>((console_state.attribute & FOREGROUND_AND_BLINK_BITS) |
                             ((c & BACKGROUND_COLOUR_BITS) << CONHUE_ATTR_BACKGROUND_SHIFT));
}

void con_high_intensity(void) {
    console_state.attribute |= CONHUE_ATTR_INTENSITY;
}

void con_low_intensity(void) {
    console_state.attribute =
        static_cast<uint8_t>(console_state.attribute & ~CONHUE_ATTR_INTENSITY);
}

void con_normal_intensity(void) {
    console_state.attribute = console_state.normal_attribute;
}

} // extern "C"
