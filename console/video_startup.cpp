// SPDX-License-Identifier: MIT
/* The console's start-up: brings the console state into line with the screen's video mode
 * as the process finds it, switching a graphics mode to text, and runs once before main. */
#include "console/console.h"
#include "console/platform.h"
#include "console/video_mode.h"

#include <cstring>

using conhue::MODE_RECORD_LENGTH;
using conhue::MODE_SETTING_LENGTH;
using conhue::STANDARD_MODE_COLS;
using conhue::STANDARD_MODE_ROWS;

namespace {

constexpr USHORT ONE_CELL_LENGTH = 2; /* character, attribute */
constexpr int ATTRIBUTE_BYTE = 1;

void set_whole_screen(uint8_t attribute, uint8_t cols, uint8_t rows) {
    console_state.attribute = attribute;
    console_state.normal_attribute = attribute;
    console_state.screen_cols = cols;
    console_state.screen_rows = rows;
    console_state.win_left = 0;
    console_state.win_top = 0;
    console_state.win_right = static_cast<uint8_t>(cols - 1);
    console_state.win_bottom = static_cast<uint8_t>(rows - 1);
}

/* The attribute of the cell under the cursor without its blink bit, or the default when
 * the cell cannot be read. A failed cursor query leaves the places at 0: the top-left cell
 * is then read. */
uint8_t attribute_under_cursor() {
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, CONHUE_DEFAULT_HANDLE);
    UCHAR cell[ONE_CELL_LENGTH] = {0, 0};
    USHORT length = ONE_CELL_LENGTH;
    if (VioReadCellStr(cell, &length, row, col, CONHUE_DEFAULT_HANDLE) != 0)
        return CONHUE_ATTR_NORMAL;
    return static_cast<uint8_t>(cell[ATTRIBUTE_BYTE] & ~CONHUE_ATTR_BLINK);
}

} // namespace

extern "C" void con_startup(void) {
    VIOMODEINFO answer;
    std::memset(&answer, 0, sizeof answer);
    answer.cb = MODE_RECORD_LENGTH;
    if (VioGetMode(&answer, CONHUE_DEFAULT_HANDLE) != 0) {
        set_whole_screen(CONHUE_ATTR_NORMAL, STANDARD_MODE_COLS, STANDARD_MODE_ROWS);
        return;
    }

    VIOMODEINFO working;
    std::memset(&working, 0, sizeof working);
    std::memcpy(&working, &answer, MODE_SETTING_LENGTH);
    working.cb = MODE_SETTING_LENGTH;

    uint8_t initial_attribute;
    if (working.fbType & VGMT_GRAPHICS) {
        working.fbType = static_cast<UCHAR>(working.fbType & ~VGMT_GRAPHICS);
        if (VioSetMode(&working, CONHUE_DEFAULT_HANDLE) != 0) {
            working.col = STANDARD_MODE_COLS;
            working.row = STANDARD_MODE_ROWS;
            if (VioSetMode(&working, CONHUE_DEFAULT_HANDLE) != 0)
                return; /* no text mode to describe: the state stays as loaded */
        }
        initial_attribute = CONHUE_ATTR_NORMAL;
    } else {
        initial_attribute = attribute_under_cursor();
    }
    set_whole_screen(initial_attribute, static_cast<uint8_t>(working.col),
                     static_cast<uint8_t>(working.row));
}

namespace {

/* Run once before main, ahead of ordinary static initialisers (101 is the first priority
 * open to programs), so even code running during static initialisation sees a filled
 * state. A static library only contributes object files that something references, and
 * nothing references this one; the console target therefore asks the linker to treat
 * con_startup as undefined (see the top CMakeLists.txt), which pulls this file, and with it
 * this constructor, into every program that links the console. */
__attribute__((constructor(101))) void run_startup_before_main() {
    con_startup();
}

} // namespace
