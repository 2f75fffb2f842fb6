// SPDX-License-Identifier: MIT
// The kept screen on the shell's screen: the rows that are kept, and the
// bytes that write them, fed into the test emulator below a shell's line under every
// terminal the presenter is tested under, which must then show each row in the colours the
// VGA palette and the terminal's description give it, as the live screen shows it.
#include "terminal/kept_screen.h"

#include "platform/text_screen.h"
#include "terminal/pen.h"
#include "terminal/terminal_caps.h"
#include "tests/support/expected_cell.h"
#include "tests/support/kept_screen_strings.h"
#include "tests/support/loaded_caps.h"
#include "tests/support/tested_descriptions.h"
#include "tests/support/vt_emulator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

using namespace conhue;

namespace {

constexpr UCHAR NORMAL = 0x07;
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

// The look the session gives the kept screen on this terminal.
KeptScreenLook session_look(const TerminalCaps &caps, const DescribedTerminal &terminal,
                            bool unicode) {
    return KeptScreenLook{&caps, colour_scheme_for(caps, terminal.colorterm), unicode};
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
        const char *term = "xterm-256color";
    };
    const Case cases[] = {
        {"all blank", -1, {' ', NORMAL}, 0, -1},
        {"all blank, cursor further down", -1, {' ', NORMAL}, 12, -1},
        {"blank glyphs in the normal background", 4, {255, 0x0F}, 0, -1},
        {"a blinking blank on black", 4, {0, 0x87}, 0, -1},
        {"bit 7 of a blank on black, where it brightens the background",
         4,
         {0, 0x87},
         0,
         4,
         "kitty"},
        {"a blank on blue is seen", 4, {' ', 0x17}, 0, 4},
        {"a blank on blue, in reverse video without colours", 4, {' ', 0x17}, 0, 4, "vt100"},
        {"text, cursor on its row", 4, {'x', NORMAL}, 4, 4},
        {"text, cursor right below", 4, {'x', NORMAL}, 5, 4},
        {"text, cursor further down", 4, {'x', NORMAL}, 9, 8},
        {"text on the last row", 24, {'x', NORMAL}, 0, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.term);
        const TerminalCaps caps = load_caps(c.term);
        TextScreen screen;
        ASSERT_TRUE(screen_set_text_mode(screen, SCREEN_COLS, SCREEN_ROWS));
        if (c.text_row >= 0)
            screen_write_cells(screen, c.cell, 1, static_cast<USHORT>(c.text_row), 30);
        screen_set_cursor(screen, static_cast<USHORT>(c.cursor_row), 0);
        EXPECT_EQ(kept_last_row(screen_view(screen),
                                session_look(caps, DescribedTerminal{c.term, nullptr}, true)),
                  c.last_row);
    }
}

// The kept screen of a small report: a full-width title, line drawing, a coloured blank
// run in the middle of a row, white on red and the same blinking (bit 7), bright colours on
// every background, an empty row, blanks on black with bit 7 at a row's end (seen only where
// bit 7 brightens the background) and the cursor below.
TextScreen report_screen() {
    TextScreen screen;
    screen_set_text_mode(screen, SCREEN_COLS, SCREEN_ROWS);
    write(screen, 0, 0, std::string(SCREEN_COLS, '='), 0x1E);
    write(screen, 1, 0, "\xC9\xCD\xCD\xBB box", 0x0A);
    write(screen, 2, 0, "left", NORMAL);
    write(screen, 2, 10, "      ", 0x40);
    write(screen, 2, 20, "right", 0x70);
    write(screen, 3, 2, "alarm", 0x4F);
    write(screen, 3, 8, "alarm", 0xCF);
    write(screen, 3, 14, "blink", 0x8C);
    for (int attribute = 0; attribute < 256; attribute += 0x11)
        write(screen, 4, attribute / 0x11 * 3, "ab", static_cast<UCHAR>(attribute ^ 0x08));
    write(screen, 6, 0, "last", 0x0F);
    write(screen, 6, 4, "     ", 0x80);
    screen_set_cursor(screen, 8, 0);
    return screen;
}

// A terminal of `cols` x `rows` showing a shell's line and `old_lines` lines of old text below
// it, which the kept rows must replace, with the cursor at the start of the first old line.
VtEmulator shell_with_old_lines(int cols, int rows, const TerminalCaps &caps, int old_lines) {
    VtEmulator vt = vt_make(cols, rows, caps.am, caps.xenl, caps.bce);
    vt_feed(vt, "$ screen\r\n");
    for (int line = 0; line < old_lines; ++line)
        vt_feed(vt, std::string(static_cast<size_t>(cols) - 1, '#') + "\r\n");
    vt.row = 1;
    vt.col = 0;
    return vt;
}

// The first cell of the kept rows 0..last_row, shown from line `first` of `vt` on (rows above
// its top scrolled away), that does not show as it should: within the screen's width as the live
// screen showed it, the normal blanks at a row's end too; past it, the line is the terminal's
// own. Empty when every cell does.
std::string first_wrong_kept_cell(const VtEmulator &vt, int first, const ScreenView &view,
                                  int last_row, const ExpectedColours &colours, bool unicode) {
    const int width = std::min(view.cols, vt.cols);
    for (int row = std::max(0, -first); row <= last_row; ++row)
        for (int col = 0; col < vt.cols; ++col) {
            const VtCell &shown = vt_cell(vt, first + row, col);
            std::string wrong;
            if (col >= width) {
                if (shown.glyph != U' ' || shown.background != -1)
                    wrong = "past the screen's width, not the terminal's own blank";
            } else {
                wrong = cell_difference(
                    shown, expected_cell(view_cell(view, row, col), colours, unicode), false);
            }
            if (!wrong.empty())
                return "row " + std::to_string(row) + " col " + std::to_string(col) + ": " + wrong;
        }
    return "";
}

class KeptScreenOnTerminals : public ::testing::TestWithParam<DescribedTerminal> {};

INSTANTIATE_TEST_SUITE_P(Terminals, KeptScreenOnTerminals, ::testing::ValuesIn(TESTED_TERMINALS),
                         [](const ::testing::TestParamInfo<DescribedTerminal> &info) {
                             return described_name(info.param);
                         });

TEST_P(KeptScreenOnTerminals, RowsAreWrittenBelowTheShellsLineInTheColoursOfTheLiveScreen) {
    struct Case {
        bool unicode;
        int terminal_cols;
        int terminal_rows;
    };
    const Case cases[] = {
        {true, 80, 24}, {false, 80, 24}, {true, 100, 24}, {true, 40, 24}, // rows cut to the width
        {true, 80, 5}, // more rows than the terminal: it scrolls
    };
    const DescribedTerminal &terminal = GetParam();
    const TerminalCaps caps = load_caps(terminal.term);
    const ExpectedColours colours = expected_colours(caps, says_truecolor(terminal.colorterm));
    const TextScreen screen = report_screen();
    const ScreenView view = screen_view(screen);
    const int last_row = kept_last_row(view, session_look(caps, terminal, true));
    ASSERT_EQ(last_row, 7);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.terminal_cols) + "x" + std::to_string(c.terminal_rows) +
                     (c.unicode ? "" : " in ASCII"));
        VtEmulator vt = vt_make(c.terminal_cols, c.terminal_rows, caps.am, caps.xenl, caps.bce);
        // The shell's line, and an old line below it that the rows must replace.
        vt_feed(vt, "$ report\r\n\r\nold text, longer than the rows that come over it\r");
        vt.row = 1;
        std::string out;
        append_kept_rows(view, last_row, session_look(caps, terminal, c.unicode), c.terminal_cols,
                         out);
        vt_feed(vt, out);
        for (const std::string &odd : vt.strange)
            ADD_FAILURE() << "the emulator did not understand " << testing::PrintToString(odd);

        // The rows from the shell's line on; those that went past the bottom scrolled up.
        const int first = 1 - vt.scrolls;
        EXPECT_EQ(vt.row, first + last_row + 1);
        EXPECT_EQ(vt.col, 0);
        EXPECT_EQ(first_wrong_kept_cell(vt, first, view, last_row, colours, c.unicode), "");
        EXPECT_EQ(vt.pen.background, -1) << "renditions not reset";
        EXPECT_FALSE(vt.pen.bold || vt.pen.blink || vt.pen.reverse) << "renditions not reset";
    }
}

// Words with single spaces in one attribute, over the whole screen: the kept rows choose their
// renditions as a frame does, so the attribute is set once and the terminal's reset comes only
// at the start and after the last row. Fails when a blank, whose foreground does not show, is
// given a rendition of its own, or when each row's end resets what the next row sets again.
TEST(KeptScreen, WordsInOneAttributeAreWrittenInOneRendition) {
    constexpr UCHAR WHITE_ON_GREEN = 0x2F;
    const TerminalCaps caps = load_caps("xterm-256color");
    TextScreen screen;
    ASSERT_TRUE(screen_set_text_mode(screen, SCREEN_COLS, SCREEN_ROWS));
    const std::string words = "lorem ipsum dolor sit amet ";
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        std::string line;
        while (static_cast<int>(line.size()) < SCREEN_COLS + SCREEN_ROWS)
            line += words;
        write(screen, row, 0, line.substr(static_cast<size_t>(row), SCREEN_COLS), WHITE_ON_GREEN);
    }
    const KeptScreenLook look = session_look(caps, {"xterm-256color", nullptr}, true);
    Pen pen;
    pen_set_up(pen, caps, look.colours);
    Rendition reset = RESET_RENDITION;
    const std::string rendition = pen_change(pen, reset, pen.attributes[WHITE_ON_GREEN], false);
    ASSERT_FALSE(rendition.empty());

    std::string out;
    append_kept_rows(screen_view(screen), SCREEN_ROWS - 1, look, SCREEN_COLS, out);
    auto occurrences = [&](const std::string &what) {
        int found = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(occurrences(rendition), 1);
    EXPECT_EQ(occurrences(caps.sgr0), 2);
    // And the screen is still what it was, below a shell's line.
    VtEmulator vt = vt_make(SCREEN_COLS, SCREEN_ROWS + 1, caps.am, caps.xenl, caps.bce);
    vt_feed(vt, "$ words\r\n");
    vt_feed(vt, out);
    const int first = 1 - vt.scrolls;
    for (int row = std::max(0, -first); row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col)
            ASSERT_EQ(vt_cell(vt, first + row, col).glyph,
                      glyph_unicode(view_cell(screen_view(screen), row, col).glyph))
                << "row " << row << " col " << col;
    EXPECT_EQ(vt.pen.background, -1) << "renditions not reset";
}

// Rows with long runs of blanks inside them, in a colour and in the normal blank, and rows that
// reach the last column in coloured blanks, kept over a shell's old lines: on a terminal that
// erases in the current background the runs are erased and stepped over, and a coloured tail
// is left to the erase at the row's end, and a row that starts in coloured blanks may be erased
// in that colour first and its runs of them stepped over; on every terminal each cell shows what
// the live screen showed. Fails when a run is stepped over without being erased (the old text
// shows through), erased in the wrong colour, or when a row after an erased tail starts in its
// colour.
TEST_P(KeptScreenOnTerminals, RunsOfBlanksAreErasedInTheirBackground) {
    const DescribedTerminal &terminal = GetParam();
    const TerminalCaps caps = load_caps(terminal.term);
    const ExpectedColours colours = expected_colours(caps, says_truecolor(terminal.colorterm));
    TextScreen screen;
    ASSERT_TRUE(screen_set_text_mode(screen, SCREEN_COLS, SCREEN_ROWS));
    write(screen, 0, 0, std::string(SCREEN_COLS, ' '), 0x1E); // a bar of blue
    write(screen, 0, 30, "title", 0x1E);
    write(screen, 1, 2, "left", 0x0F);
    write(screen, 1, 60, "right", 0x0F); // normal blanks between
    write(screen, 2, 0, "name", 0x1F);
    write(screen, 2, 4, std::string(SCREEN_COLS - 4, ' '), 0x4F); // a red tail to the end
    write(screen, 3, 1, "x", NORMAL);
    write(screen, 3, 5, std::string(40, ' '), 0x20); // green inside
    write(screen, 3, 45, "y", 0x2A);
    // A row that starts in blue blanks, with runs of blue and of red blanks inside.
    write(screen, 4, 0, std::string(10, ' '), 0x10);
    write(screen, 4, 10, "a", 0x1F);
    write(screen, 4, 11, std::string(20, ' '), 0x40);
    write(screen, 4, 31, "b", 0x1F);
    write(screen, 4, 32, std::string(20, ' '), 0x10);
    write(screen, 4, 52, "c", 0x1F);
    // One that starts in blue blanks with text on red after them.
    write(screen, 5, 0, std::string(10, ' '), 0x10);
    write(screen, 5, 10, "d", 0x4F);
    write(screen, 5, 11, std::string(20, ' '), 0x10);
    write(screen, 5, 31, "e", 0x1F);
    const ScreenView view = screen_view(screen);
    const KeptScreenLook look = session_look(caps, terminal, true);
    const int last_row = kept_last_row(view, look);
    ASSERT_EQ(last_row, 5);
    for (const int cols : {SCREEN_COLS, 100}) {
        SCOPED_TRACE(std::to_string(cols) + " columns");
        VtEmulator vt = shell_with_old_lines(cols, 24, caps, 6);
        std::string out;
        append_kept_rows(view, last_row, look, cols, out);
        vt_feed(vt, out);
        EXPECT_TRUE(vt.strange.empty()) << testing::PrintToString(vt.strange);
        EXPECT_EQ(first_wrong_kept_cell(vt, 1, view, last_row, colours, true), "");
        EXPECT_EQ(vt.row, 1 + last_row + 1);
        EXPECT_EQ(vt.pen.background, -1) << "renditions not reset";
    }
}

// Screens of random runs, text and blanks in a few attributes (the normal one among them, and
// bit 7 on black), kept over a shell's old lines on terminals of each kind the row writer
// tells apart: erasing in the current background or not, wrapping at once after the last
// column or not, colours or none, as wide as the screen, wider and narrower. Each cell of the
// screen's width must show as the live screen showed it, the rest of each line in the
// terminal's own colours, and the cursor must end at the start of the line below. Fails when a
// row erased first skips a blank of another colour, when an erase reaches past a run, or when
// a row's end is left to an erase that does not show its colour.
TEST(KeptScreen, RandomScreensShowCellForCellOnEveryKindOfTerminal) {
    const UCHAR attributes[] = {NORMAL, 0x00, 0x10, 0x1E, 0x1F, 0x40, 0x4F, 0x70, 0x87, 0x2A};
    const char *const terms[] = {"xterm-256color", "tmux-256color", "ansi", "linux", "vt100"};
    constexpr int SCREENS = 40;
    constexpr int RUN_MOST = 30;
    std::mt19937 random(20270105);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int screen_number = 0; screen_number < SCREENS; ++screen_number) {
        TextScreen screen;
        ASSERT_TRUE(screen_set_text_mode(screen, SCREEN_COLS, SCREEN_ROWS));
        for (int row = 0; row < SCREEN_ROWS; ++row) {
            if (pick(4) == 0)
                continue; // an empty row
            for (int col = 0; col < SCREEN_COLS;) {
                const int run = std::min(1 + pick(RUN_MOST), SCREEN_COLS - col);
                const UCHAR attribute = attributes[pick(sizeof attributes)];
                std::string text(static_cast<size_t>(run), ' ');
                if (pick(2) == 0)
                    for (char &glyph : text)
                        glyph = static_cast<char>('a' + pick(26));
                write(screen, row, col, text, attribute);
                col += run;
            }
        }
        screen_set_cursor(screen, static_cast<USHORT>(pick(SCREEN_ROWS)), 0);
        const ScreenView view = screen_view(screen);
        for (const char *term : terms) {
            const TerminalCaps caps = load_caps(term);
            const ExpectedColours colours = expected_colours(caps, false);
            const KeptScreenLook look = session_look(caps, {term, nullptr}, true);
            const int last_row = kept_last_row(view, look);
            if (last_row < 0)
                continue;
            for (const int cols : {SCREEN_COLS, 100, 40}) {
                SCOPED_TRACE("screen " + std::to_string(screen_number) + " on " + term + ", " +
                             std::to_string(cols) + " columns");
                VtEmulator vt = shell_with_old_lines(cols, SCREEN_ROWS + 2, caps, SCREEN_ROWS);
                std::string out;
                append_kept_rows(view, last_row, look, cols, out);
                vt_feed(vt, out);
                ASSERT_TRUE(vt.strange.empty()) << testing::PrintToString(vt.strange);
                const int first = 1 - vt.scrolls;
                ASSERT_EQ(vt.row, first + last_row + 1);
                ASSERT_EQ(vt.col, 0);
                ASSERT_EQ(first_wrong_kept_cell(vt, first, view, last_row, colours, true), "");
                ASSERT_EQ(vt.pen.background, -1) << "renditions not reset";
            }
        }
    }
}

// Writing a terminal's last column leaves the cursor there until the next glyph (xenl), moves
// it to the next line at once (am alone), or leaves it there for good (no am): a full-width
// row followed by an empty one keeps its last column and the empty row in each case.
TEST(KeptScreen, AFullWidthRowKeepsItsLastColumnAndTheEmptyRowBelow) {
    TextScreen screen;
    screen_set_text_mode(screen, SCREEN_COLS, SCREEN_ROWS);
    write(screen, 0, 0, std::string(SCREEN_COLS - 1, '=') + "]", NORMAL);
    write(screen, 2, 0, std::string(SCREEN_COLS - 1, '-') + ">", 0x1E);
    write(screen, 4, 0, "end", NORMAL);
    const ScreenView view = screen_view(screen);
    ASSERT_EQ(kept_last_row(view, session_look(load_caps("ansi"), {"ansi", nullptr}, true)), 4);
    const int last_row = 4;

    TerminalCaps no_margins = load_caps("xterm-256color");
    no_margins.am = false;
    no_margins.xenl = false;
    const struct {
        const char *what;
        TerminalCaps caps;
    } terminals[] = {
        {"xterm-256color (am, xenl)", load_caps("xterm-256color")},
        {"ansi (am without xenl)", load_caps("ansi")},
        {"cons25 (am without xenl, bce)", load_caps("cons25")},
        {"no automatic margins", no_margins},
    };
    for (const auto &terminal : terminals) {
        // As wide as the screen, and narrower: the rows are cut to the terminal's width.
        for (const int cols : {SCREEN_COLS, 40}) {
            SCOPED_TRACE(std::string(terminal.what) + ", " + std::to_string(cols) + " columns");
            const TerminalCaps &caps = terminal.caps;
            VtEmulator vt = vt_make(cols, 24, caps.am, caps.xenl, caps.bce);
            std::string out;
            append_kept_rows(view, last_row,
                             KeptScreenLook{&caps, colour_scheme_for(caps, nullptr), true}, cols,
                             out);
            vt_feed(vt, out);
            EXPECT_TRUE(vt.strange.empty()) << testing::PrintToString(vt.strange);
            EXPECT_EQ(vt.row, last_row + 1);
            EXPECT_EQ(vt.col, 0);
            for (int row = 0; row <= last_row; ++row)
                for (int col = 0; col < cols; ++col)
                    EXPECT_EQ(vt_cell(vt, row, col).glyph,
                              glyph_unicode(view_cell(view, row, col).glyph))
                        << "row " << row << " col " << col;
        }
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
