// SPDX-License-Identifier: MIT
// What stays of the final screen on the shell's screen: the rows that are kept, and the
// bytes that write them, fed into the test emulator below a shell's line on several
// terminal types, which must then show each row as the presenter showed it.
#include "terminal/kept_screen.h"

#include "platform/text_screen.h"
#include "terminal/colour_map.h"
#include "terminal/glyph_map.h"
#include "terminal/terminal_caps.h"
#include "tests/support/expected_cell.h"
#include "tests/support/vt_emulator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace conhue;

namespace {

constexpr UCHAR NORMAL = 0x07;
constexpr int EIGHT_COLOURS = 8;
constexpr int PAIRS_FOR_16_COLOURS = 16 * 8;

TerminalCaps load_caps(const char *term) {
    TerminalCaps caps;
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(load_terminal_caps(term, fd, caps), CapsLoad::LOADED) << term;
    close(fd);
    return caps;
}

// The colours the session hands the presenter for a description.
int colours_for(const TerminalCaps &caps) {
    return caps.colors > EIGHT_COLOURS && caps.pairs <= PAIRS_FOR_16_COLOURS ? EIGHT_COLOURS
                                                                             : caps.colors;
}

void write(TextScreen &screen, int row, int col, const std::string &text, UCHAR attribute) {
    screen_write_chars(screen, text.data(), static_cast<USHORT>(text.size()),
                       static_cast<USHORT>(row), static_cast<USHORT>(col), attribute);
}

TEST(KeptScreen, RowsKeptReachTheLastTextOrTheRowAboveTheCursor) {
    struct Case {
        const char *name;
        int text_row; // where text is written, or -1
        Cell cell;    // what is written there
        int cursor_row;
        int last_row;
    };
    const Case cases[] = {
        {"all blank", -1, {' ', NORMAL}, 0, -1},
        {"all blank, cursor further down", -1, {' ', NORMAL}, 12, -1},
        {"blank glyphs in the normal background", 4, {255, 0x0F}, 0, -1},
        {"a blinking blank on black", 4, {0, 0x87}, 0, -1},
        {"a blank on blue is seen", 4, {' ', 0x17}, 0, 4},
        {"text, cursor on its row", 4, {'x', NORMAL}, 4, 4},
        {"text, cursor right below", 4, {'x', NORMAL}, 5, 4},
        {"text, cursor further down", 4, {'x', NORMAL}, 9, 8},
        {"text on the last row", 24, {'x', NORMAL}, 0, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen;
        ASSERT_TRUE(screen_set_text_mode(screen, 80, 25));
        if (c.text_row >= 0)
            screen_write_cells(screen, c.cell, 1, static_cast<USHORT>(c.text_row), 30);
        screen_set_cursor(screen, static_cast<USHORT>(c.cursor_row), 0);
        EXPECT_EQ(kept_last_row(screen_view(screen)), c.last_row);
    }
}

// The final screen of a small report: a full-width title, line drawing, a coloured blank
// run in the middle of a row, blinking text, an empty row and the cursor below.
TextScreen report_screen() {
    TextScreen screen;
    screen_set_text_mode(screen, 80, 25);
    write(screen, 0, 0, std::string(80, '='), 0x1E);
    write(screen, 1, 0, "\xC9\xCD\xCD\xBB box", 0x0A);
    write(screen, 2, 0, "left", NORMAL);
    write(screen, 2, 10, "      ", 0x40);
    write(screen, 2, 20, "right", 0x70);
    write(screen, 3, 2, "blink", 0x8C);
    write(screen, 5, 0, "last", 0x0F);
    screen_set_cursor(screen, 7, 0);
    return screen;
}

// What the emulator shows at (row, col) against the screen's cell, or empty when alike.
std::string difference(const VtCell &shown, Cell cell, int colours, bool unicode) {
    return cell_difference(shown, expected_cell(cell, colours, unicode), false);
}

TEST(KeptScreen, RowsAreWrittenBelowTheShellsLineAsThePresenterShowsThem) {
    struct Case {
        const char *term;
        bool unicode;
        int terminal_cols;
        int terminal_rows;
        bool without_xenl = false; // writing the last column wraps at once
    };
    const Case cases[] = {
        {"xterm-256color", true, 80, 24}, {"tmux-256color", true, 100, 24},
        {"screen", true, 80, 24},         {"linux", false, 80, 24},
        {"vt100", true, 80, 24},          {"xterm-256color", true, 80, 24, true},
        {"xterm-256color", true, 40, 24}, // rows cut to the width
        {"xterm-256color", true, 80, 5},  // more rows than the terminal: it scrolls
    };
    const TextScreen screen = report_screen();
    const ScreenView view = screen_view(screen);
    const int last_row = kept_last_row(view);
    ASSERT_EQ(last_row, 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.terminal_cols) + "x" +
                     std::to_string(c.terminal_rows) + (c.without_xenl ? " without xenl" : ""));
        TerminalCaps caps = load_caps(c.term);
        caps.xenl = caps.xenl && !c.without_xenl;
        const int colours = colours_for(caps);
        VtEmulator vt = vt_make(c.terminal_cols, c.terminal_rows, caps.am, caps.xenl, caps.bce);
        // The shell's line, and an old line below it that the rows must replace.
        vt_feed(vt, "$ report\r\n\r\nold text, longer than the rows that come over it\r");
        vt.row = 1;
        std::string out;
        append_kept_rows(view, last_row, KeptScreenLook{&caps, colours, c.unicode}, c.terminal_cols,
                         out);
        vt_feed(vt, out);
        for (const std::string &odd : vt.strange)
            ADD_FAILURE() << "the emulator did not understand " << testing::PrintToString(odd);

        // The rows from the shell's line on; those that went past the bottom scrolled up.
        const int first = 1 - vt.scrolls;
        EXPECT_EQ(vt.row, first + last_row + 1);
        EXPECT_EQ(vt.col, 0);
        const int width = std::min(80, c.terminal_cols);
        for (int row = std::max(0, -first); row <= last_row; ++row) {
            // Blanks on black at a row's end are left to the erase.
            int end = width;
            while (end > 0 && view_cell(view, row, end - 1).glyph == ' ' &&
                   (view_cell(view, row, end - 1).attribute & 0x70) == 0)
                --end;
            for (int col = 0; col < c.terminal_cols; ++col) {
                const VtCell &shown = vt_cell(vt, first + row, col);
                if (col >= end) {
                    // Past the row's end: erased in the terminal's own colours.
                    EXPECT_EQ(shown.glyph, U' ') << "row " << row << " col " << col;
                    EXPECT_EQ(shown.background, -1) << "row " << row << " col " << col;
                    continue;
                }
                const std::string wrong =
                    difference(shown, view_cell(view, row, col), colours, c.unicode);
                EXPECT_EQ(wrong, "") << "row " << row << " col " << col;
            }
        }
        EXPECT_EQ(vt.pen.background, -1) << "renditions not reset";
        EXPECT_FALSE(vt.pen.bold || vt.pen.blink || vt.pen.reverse) << "renditions not reset";
    }
}

// Without an alternate screen the terminal shows the screen in its top-left corner: the
// cursor goes to the line below the kept rows, scrolling when that is past the bottom.
TEST(KeptScreen, CursorGoesBelowTheRowsOnTheTerminalShowingThem) {
    const TerminalCaps caps = load_caps("linux");
    const struct {
        int last_row;
        int terminal_rows;
        int cursor_row;
        int scrolls;
    } cases[] = {{-1, 25, 0, 0}, {6, 25, 7, 0}, {23, 25, 24, 0}, {24, 25, 24, 1}, {24, 10, 9, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last_row);
        VtEmulator vt = vt_make(80, c.terminal_rows, caps.am, caps.xenl, caps.bce);
        vt.row = 3;
        vt.col = 40;
        std::string out;
        append_move_below_kept_rows(c.last_row, caps, c.terminal_rows, out);
        vt_feed(vt, out);
        EXPECT_TRUE(vt.strange.empty());
        EXPECT_EQ(vt.row, c.cursor_row);
        EXPECT_EQ(vt.col, 0);
        EXPECT_EQ(vt.scrolls, c.scrolls);
    }
}

} // namespace
