// SPDX-License-Identifier: MIT
// A program on the console that writes a three-line coloured report and returns, as many
// small programs do: what it leaves on the screen must stay on the shell's screen. With a
// number N as its argument it then moves the cursor to the start of row N. With "fill" it
// instead fills the whole screen with letters, each cell in another attribute, and returns.
#include "console/console.h"
#include "console/platform.h"

#include <cstdlib>
#include <cstring>

namespace {

// The report's lines and the attributes they are written in.
constexpr int TITLE = 0x1E; // yellow on blue
constexpr int ITEM = 0x0A;  // light green on black
constexpr int TOTAL = 0x4F; // white on red
constexpr int NORMAL = 0x07;

constexpr int LETTERS = 26;

void fill_screen() {
    for (int row = 0; row < console_state.screen_rows; ++row) {
        for (int col = 0; col < console_state.screen_cols; ++col) {
            const char letter = static_cast<char>('A' + col % LETTERS);
            const UCHAR attribute = static_cast<UCHAR>(row + col);
            VioWrtCharStrAtt(&letter, 1, static_cast<USHORT>(row), static_cast<USHORT>(col),
                             &attribute, 0);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "fill") == 0) {
        fill_screen();
        return 0;
    }
    con_set_attribute(TITLE);
    con_printf("Weekly report: fruit sold, by kind and colour");
    con_set_attribute(NORMAL);
    con_printf("\r\n");
    con_set_attribute(ITEM);
    con_printf("  apples  %3d", 12);
    con_set_attribute(NORMAL);
    con_printf("\r\n");
    con_set_attribute(TOTAL);
    con_printf("  total   %3d", 12);
    con_set_attribute(NORMAL);
    con_printf("\r\n");
    if (argc > 1)
        con_goto(1, std::atoi(argv[1]) + 1); // 1-based
    return 0;
}
