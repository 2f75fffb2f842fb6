// SPDX-License-Identifier: MIT
// Running a console program in a tmux pane and checking what it drew: the text at a cell,
// in the colours an attribute byte maps to, and the status it ended with.
#pragma once

#include "terminal/colour_map.h"
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace program_in_pane {

const std::chrono::seconds DRAW_TIMEOUT(20);
const std::chrono::seconds EXIT_TIMEOUT(15);
// The pane's terminal: 256 colours, and no background-colour erase, so tmux reports the
// colours of every cell (it leaves cells the terminal erased out of its captures).
const char PANE_TERM[] = "screen-256color";
const int PANE_COLOURS = 256;

// The program's exit status is printed by the pane's shell once the program has given the
// terminal back; the pane then stays, so the line can be read.
inline TmuxOptions options_for(const std::string &program) {
    TmuxOptions options;
    options.command = "'" + program + "'; echo \"exit=$?\"; exec sleep 60";
    options.term = PANE_TERM;
#ifdef LSAN_SUPPRESSIONS
    // The terminfo library keeps the description it loaded until the process ends.
    options.env = {{"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}};
#endif
    return options;
}

// The text of `width` cells of a row, from `col` on.
inline std::string text_at(const std::vector<std::vector<TmuxCell>> &cells, int row, int col,
                           int width) {
    std::string text;
    for (int c = col; c < col + width; ++c)
        text += cells.at(row).at(c).text;
    return text;
}

// `text` at (col, row), 0-based, every cell of it in the colours of `attribute`; a blank's
// foreground does not show, so only its background is checked.
inline void expect_text_in(const std::vector<std::vector<TmuxCell>> &cells, int row, int col,
                           const std::string &text, uint8_t attribute) {
    ASSERT_LT(row, static_cast<int>(cells.size()));
    EXPECT_EQ(text, text_at(cells, row, col, static_cast<int>(text.size())))
        << "row " << row << ", column " << col;
    const conhue::TerminalColours want = conhue::map_attribute(attribute, PANE_COLOURS);
    for (int c = col; c < col + static_cast<int>(text.size()); ++c) {
        const TmuxCell &cell = cells.at(row).at(c);
        if (cell.text != " ") {
            EXPECT_EQ(TmuxColour::palette(want.foreground), cell.foreground)
                << "foreground at row " << row << ", column " << c;
        }
        EXPECT_EQ(TmuxColour::palette(want.background), cell.background)
            << "background at row " << row << ", column " << c;
    }
}

// Sends `keys` and expects the program to end with `status`.
inline void expect_ends_with(TmuxSession &tmux, const std::vector<std::string> &keys, int status) {
    ASSERT_TRUE(tmux.send_keys(keys));
    ASSERT_TRUE(tmux.wait_for_text("exit=", EXIT_TIMEOUT)) << "the program did not end";
    EXPECT_TRUE(tmux.shows_line("exit=" + std::to_string(status)));
}

} // namespace program_in_pane
