// SPDX-License-Identifier: MIT
// The emulated screen's service semantics: writes, reads, scrolls, cursor and mode,
// and what the change record tells the presenter.
#include "platform/text_screen.h"
#include "tests/support/screen_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace conhue;

namespace {

// Calls the screen model's functions directly on small screens and compares the outcome with
// pictures written out as rows of text. Most tests begin with lettered_screen, which gives known
// content and a clean change record, then make one or more service calls. glyph_rows and
// changed_rows turn the resulting cells and marks into strings that can be compared whole. A
// service answers 0 when it accepts a call and nonzero when it refuses, and the tests also hold
// refused calls to leaving the screen as it was. Writes and scrolls are driven from case tables,
// so a new edge case is usually a new table row.
constexpr uint8_t FILL_ATTRIBUTE = 0x1E;
// Both attributes lie above 15, the largest cell index on the lettered screens used here, so an
// attribute brought by a service can't be mistaken for one a cell started with.
constexpr uint8_t WRITE_ATTRIBUTE = 0x4F;

// A small screen whose cells read "abcd", "efgh", ... row by row, each cell's attribute
// its index, nothing changed: every change a service makes is visible.
TextScreen lettered_screen(int cols, int rows) {
    TextScreen screen;
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which doesn't
    // compile in a function that returns a screen.
    EXPECT_TRUE(screen_set_text_mode(screen, cols, rows));
    // On a screen 4 wide, i = 6 is row 1, column 2 and gets 'g' with attribute 6. Glyph and
    // attribute each identify the starting cell, which the scroll test relies on.
    for (int i = 0; i < cols * rows; ++i)
        screen_cell(screen, i / cols, i % cols) =
            Cell{static_cast<uint8_t>('a' + i), static_cast<uint8_t>(i)};
    // Has to come last: setting a mode marks every cell changed, and those marks would hide the
    // ones made by the service under test.
    screen_mark_clean(screen);
    return screen;
}

std::vector<std::string> glyph_rows(const TextScreen &screen) {
    std::vector<std::string> rows;
    for (int row = 0; row < screen.rows; ++row) {
        std::string text;
        for (int col = 0; col < screen.cols; ++col)
            text += static_cast<char>(screen_cell(screen, row, col).glyph);
        rows.push_back(text);
    }
    return rows;
}

// '*' where the change record covers a cell, '.' elsewhere.
std::vector<std::string> changed_rows(const TextScreen &screen) {
    std::vector<std::string> rows;
    for (int row = 0; row < screen.rows; ++row) {
        std::string marks;
        for (int col = 0; col < screen.cols; ++col)
            marks += screen_cell_changed(screen, row, col) ? '*' : '.';
        rows.push_back(marks);
    }
    return rows;
}

// One table serves both the string write and the repeated-cell write, so the two are held to the
// same rules for wrapping, clipping and refusal.
struct WriteCase {
    const char *name;
    USHORT row, col, count;
    bool refused;
    std::vector<std::string> glyphs; // the 4 x 3 screen afterwards, 'X' written
};

// Only the starting place decides refusal; a count that runs off the end is cut short and still
// accepted. "across_several_rows" starts at index 2 and covers indexes 2 to 8: the end of row 0,
// all of row 1 and one cell of row 2. "stops_at_the_end_of_the_screen" starts at index 10 of 12,
// so two of its five cells are written.
const WriteCase WRITE_CASES[] = {
    {"along_the_row", 0, 1, 2, false, {"aXXd", "efgh", "ijkl"}},
    {"whole_row", 1, 0, 4, false, {"abcd", "XXXX", "ijkl"}},
    {"past_the_right_edge_continues_on_the_next_row", 0, 3, 3, false, {"abcX", "XXgh", "ijkl"}},
    {"across_several_rows", 0, 2, 7, false, {"abXX", "XXXX", "Xjkl"}},
    {"stops_at_the_end_of_the_screen", 2, 2, 5, false, {"abcd", "efgh", "ijXX"}},
    {"far_more_than_the_screen", 0, 0, 60000, false, {"XXXX", "XXXX", "XXXX"}},
    {"nothing_to_write", 1, 1, 0, false, {"abcd", "efgh", "ijkl"}},
    {"row_below_the_screen_refused", 3, 0, 1, true, {"abcd", "efgh", "ijkl"}},
    {"column_past_the_edge_refused", 0, 4, 1, true, {"abcd", "efgh", "ijkl"}},
};

void check_write(const WriteCase &test, const TextScreen &screen, USHORT status) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(status != 0, test.refused);
    EXPECT_EQ(glyph_rows(screen), test.glyphs);
    for (int i = 0; i < screen.cols * screen.rows; ++i) {
        const Cell &cell = screen_cell(screen, i / screen.cols, i % screen.cols);
        // The lettered screen holds lower-case letters only, so an 'X' can only have come from the
        // write.
        const bool written = cell.glyph == 'X';
        EXPECT_EQ(cell.attribute, written ? WRITE_ATTRIBUTE : i) << "cell " << i;
        // Checked in both directions: a written cell must be marked and any other must not. A
        // refused write leaves no 'X', so it must leave no mark either.
        EXPECT_EQ(screen_cell_changed(screen, i / screen.cols, i % screen.cols), written)
            << "cell " << i;
    }
}

TEST(ScreenWrite, CharacterStringsGoAlongRowsAndStopAtTheEnd) {
    for (const WriteCase &test : WRITE_CASES) {
        TextScreen screen = lettered_screen(4, 3);
        // Holds the full count even when the screen takes far fewer, so the pointer and length
        // passed always agree, 60000 included.
        const std::string text(test.count, 'X');
        USHORT status = screen_write_chars(screen, text.data(), test.count, test.row, test.col,
                                           WRITE_ATTRIBUTE);
        check_write(test, screen, status);
    }
}

TEST(ScreenWrite, RepeatedCellsGoAlongRowsAndStopAtTheEnd) {
    for (const WriteCase &test : WRITE_CASES) {
        TextScreen screen = lettered_screen(4, 3);
        USHORT status =
            screen_write_cells(screen, Cell{'X', WRITE_ATTRIBUTE}, test.count, test.row, test.col);
        check_write(test, screen, status);
    }
}

TEST(ScreenWrite, EveryByteIsAGlyphNotAControlCharacter) {
    TextScreen screen = lettered_screen(4, 3);
    // The array has no terminator of its own and holds a zero in the middle, so the length has to
    // come from sizeof: 7 bytes, filling cells 0 to 6.
    const char text[] = {'\n', '\r', '\b', '\a', '\0', '\x1b', static_cast<char>(0xFF)};
    ASSERT_EQ(screen_write_chars(screen, text, sizeof text, 0, 0, WRITE_ATTRIBUTE), 0);
    for (int i = 0; i < static_cast<int>(sizeof text); ++i)
        EXPECT_EQ(screen_cell(screen, i / 4, i % 4).glyph, static_cast<uint8_t>(text[i]))
            << "cell " << i;
    // Cell 7, the first one after the text, keeps its letter; a line feed or backspace that was
    // acted on would have shifted the writing.
    EXPECT_EQ(screen_cell(screen, 1, 3).glyph, 'h');
}

TEST(ScreenWrite, RewritingTheSameContentMarksNothing) {
    TextScreen screen = lettered_screen(4, 3);
    ASSERT_EQ(screen_write_chars(screen, "bc", 2, 0, 1, WRITE_ATTRIBUTE), 0);
    screen_mark_clean(screen);
    // Columns 1 and 2 already hold this glyph and attribute, so they stay unmarked. Column 3
    // already reads 'd', but its attribute goes from 3 to WRITE_ATTRIBUTE, and that alone is
    // enough to mark it.
    ASSERT_EQ(screen_write_chars(screen, "bcd", 3, 0, 1, WRITE_ATTRIBUTE), 0);
    EXPECT_EQ(changed_rows(screen), (std::vector<std::string>{"...*", "....", "...."}));
}

TEST(ScreenWrite, NoModeSetRefusesEveryWrite) {
    // No mode has been set, so even row 0, column 0 is outside the screen.
    TextScreen screen;
    EXPECT_NE(screen_write_chars(screen, "x", 1, 0, 0, WRITE_ATTRIBUTE), 0);
    EXPECT_NE(screen_write_cells(screen, Cell{'x', 7}, 1, 0, 0), 0);
}

// bottom and right are inclusive: 0, 0, 3, 3 is the whole 4 x 4 screen.
struct ScrollCase {
    const char *name;
    bool up;
    USHORT top, left, bottom, right, lines;
    bool refused;
    std::vector<std::string> glyphs; // the 4 x 4 screen afterwards, '.' the fill cell
};

// In "up_inner_rectangle" the rectangle holds "fg" over "jk"; "jk" moves up and the fill takes its
// old place, while the columns either side stay. A bottom or right past the screen is clipped, but
// a top or left past it, or an inverted pair, is refused. A line count of the height or more just
// fills the rectangle.
const ScrollCase SCROLL_CASES[] = {
    {"up_whole_screen", true, 0, 0, 3, 3, 1, false, {"efgh", "ijkl", "mnop", "...."}},
    {"down_whole_screen", false, 0, 0, 3, 3, 1, false, {"....", "abcd", "efgh", "ijkl"}},
    {"up_inner_rectangle", true, 1, 1, 2, 2, 1, false, {"abcd", "ejkh", "i..l", "mnop"}},
    {"down_inner_rectangle", false, 1, 1, 2, 2, 1, false, {"abcd", "e..h", "ifgl", "mnop"}},
    {"up_two_lines", true, 0, 0, 2, 3, 2, false, {"ijkl", "....", "....", "mnop"}},
    {"down_two_lines", false, 0, 0, 2, 3, 2, false, {"....", "....", "abcd", "mnop"}},
    {"up_lines_equal_to_height", true, 1, 0, 2, 3, 2, false, {"abcd", "....", "....", "mnop"}},
    {"down_lines_above_height", false, 0, 0, 3, 3, 255, false, {"....", "....", "....", "...."}},
    {"up_lines_far_above_height", true, 0, 1, 3, 2, 65535, false, {"a..d", "e..h", "i..l", "m..p"}},
    {"single_row", true, 2, 0, 2, 3, 1, false, {"abcd", "efgh", "....", "mnop"}},
    {"up_edges_past_screen_clipped",
     true,
     2,
     2,
     100,
     100,
     1,
     false,
     {"abcd", "efgh", "ijop", "mn.."}},
    {"down_edges_past_screen_clipped",
     false,
     2,
     2,
     200,
     65535,
     1,
     false,
     {"abcd", "efgh", "ij..", "mnkl"}},
    {"no_lines_moves_nothing", true, 0, 0, 3, 3, 0, false, {"abcd", "efgh", "ijkl", "mnop"}},
    {"top_below_screen_refused", true, 4, 0, 5, 3, 1, true, {"abcd", "efgh", "ijkl", "mnop"}},
    {"left_past_screen_refused", false, 0, 4, 3, 5, 1, true, {"abcd", "efgh", "ijkl", "mnop"}},
    {"inverted_rows_refused", true, 2, 0, 1, 3, 1, true, {"abcd", "efgh", "ijkl", "mnop"}},
    {"inverted_columns_refused", false, 0, 3, 3, 2, 1, true, {"abcd", "efgh", "ijkl", "mnop"}},
};

TEST(ScreenScroll, MovesRowsOfTheRectangleAndFillsTheFreedOnes) {
    const Cell fill{'.', FILL_ATTRIBUTE};
    for (const ScrollCase &test : SCROLL_CASES) {
        SCOPED_TRACE(test.name);
        TextScreen screen = lettered_screen(4, 4);
        // Taken before the scroll, so the cells that really changed can be worked out without
        // trusting the change record.
        const TextScreen before = screen;
        USHORT status = test.up ? screen_scroll_up(screen, test.top, test.left, test.bottom,
                                                   test.right, test.lines, fill)
                                : screen_scroll_down(screen, test.top, test.left, test.bottom,
                                                     test.right, test.lines, fill);
        EXPECT_EQ(status != 0, test.refused);
        EXPECT_EQ(glyph_rows(screen), test.glyphs);
        for (int i = 0; i < 16; ++i) {
            const Cell &cell = screen_cell(screen, i / 4, i % 4);
            const Cell &old = screen_cell(before, i / 4, i % 4);
            // A moved cell keeps its own attribute; the fill brings the fill attribute.
            if (cell.glyph == '.') {
                EXPECT_EQ(cell.attribute, FILL_ATTRIBUTE) << "cell " << i;
            } else {
                // The starting attribute was the cell's index, so the glyph gives it back wherever
                // the cell has moved: 'j' must still carry 9.
                EXPECT_EQ(cell.attribute, cell.glyph - 'a') << "cell " << i;
            }
            // The record covers every change and nothing outside the rectangle's rows.
            const bool changed = cell.glyph != old.glyph || cell.attribute != old.attribute;
            // One direction only: the record may mark more than changed inside the rectangle's
            // rows, but it must not miss a change.
            if (changed) {
                EXPECT_TRUE(screen_cell_changed(screen, i / 4, i % 4)) << "cell " << i;
            }
            if (test.refused || test.lines == 0 || i / 4 < test.top || i / 4 > test.bottom) {
                EXPECT_FALSE(screen_cell_changed(screen, i / 4, i % 4)) << "cell " << i;
            }
        }
        // The scroll is kept as one, clipped to the screen, for the presenter.
        const bool moved = !test.refused && test.lines > 0;
        // Fatal on a mismatch, because scrolls[0] is read next.
        ASSERT_EQ(screen.scroll_count, moved ? 1 : 0);
        if (moved) {
            const ScreenScroll &kept = screen.scrolls[0];
            EXPECT_EQ(kept.top, test.top);
            EXPECT_EQ(kept.left, test.left);
            EXPECT_EQ(kept.bottom, std::min<int>(test.bottom, 3));
            EXPECT_EQ(kept.right, std::min<int>(test.right, 3));
            // Lines are limited to the height after clipping: 255 lines over rows 0 to 3 are kept
            // as 4.
            EXPECT_EQ(kept.lines, std::min<int>(test.lines, kept.bottom - kept.top + 1));
            EXPECT_EQ(kept.up, test.up);
        }
    }
}

// A burst of lines scrolled into one window is one record, however many; scrolls of
// different windows past what the records hold leave none, and the change record alone
// then covers what moved.
TEST(ScreenScroll, ScrollsKeptForTheFrameStayFew) {
    const Cell fill{' ', FILL_ATTRIBUTE};
    TextScreen screen = lettered_screen(4, 4);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(screen_scroll_up(screen, 0, 0, 3, 3, 1, fill), 0);
    ASSERT_EQ(screen.scroll_count, 1);
    // Repeated scrolls add up in the one record but stop at the window's height, since by then
    // nothing of the old content is left.
    EXPECT_EQ(screen.scrolls[0].lines, 4);
    // Same window, other direction: this can't be merged and takes a second record.
    ASSERT_EQ(screen_scroll_down(screen, 0, 0, 3, 3, 1, fill), 0);
    EXPECT_EQ(screen.scroll_count, 2);

    screen_mark_clean(screen);
    EXPECT_EQ(screen.scroll_count, 0);
    // The right edge alternates between 2 and 3, so no scroll has the same window as the one
    // before it and none can merge. The <= makes one scroll more than the records hold.
    for (int i = 0; i <= MAX_SCREEN_SCROLLS; ++i)
        ASSERT_EQ(screen_scroll_up(screen, 0, 0, 3, static_cast<USHORT>(i % 2 + 2), 1, fill), 0);
    EXPECT_EQ(screen.scroll_count, 0);
    ASSERT_EQ(screen_scroll_up(screen, 0, 0, 3, 3, 1, fill), 0);
    EXPECT_EQ(screen.scroll_count, 0) << "a later scroll alone would not tell the story";
    // Every cell already held the fill before these scrolls, so the marks come from the scrolled
    // area and not from a difference in content, unlike a write.
    EXPECT_EQ(changed_rows(screen), (std::vector<std::string>{"****", "****", "****", "****"}));
}

struct ReadCase {
    const char *name;
    // length counts bytes, two to a cell, while row and col count cells.
    USHORT row, col, length;
    bool refused;
    std::vector<UCHAR> bytes; // what is copied, in order; its size is the length reported
};

TEST(ScreenRead, CopiesGlyphAttributePairsUpToTheEndOfTheScreen) {
    // "fewer_at_the_end_of_the_screen" asks for 8 bytes, or four cells, from index 10 of 12; two
    // cells remain, so the length comes back as 4. A refused read reports 0.
    const ReadCase cases[] = {
        {"one_cell", 1, 2, 2, false, {'g', 6}},
        {"across_a_row_end", 0, 3, 4, false, {'d', 3, 'e', 4}},
        {"odd_length_ends_on_a_glyph", 0, 0, 3, false, {'a', 0, 'b'}},
        {"fewer_at_the_end_of_the_screen", 2, 2, 8, false, {'k', 10, 'l', 11}},
        {"nothing_asked", 0, 0, 0, false, {}},
        {"row_below_the_screen_refused", 3, 0, 2, true, {}},
        {"column_past_the_edge_refused", 0, 4, 2, true, {}},
    };
    constexpr UCHAR UNTOUCHED = 0xEE;
    for (const ReadCase &test : cases) {
        SCOPED_TRACE(test.name);
        const TextScreen screen = lettered_screen(4, 3);
        // Larger than the longest request, 8 bytes, so buffer[length] below is always inside it.
        std::vector<UCHAR> buffer(16, UNTOUCHED);
        // A copy, because the service overwrites the requested length with the length it copied.
        USHORT length = test.length;
        USHORT status = screen_read_cells(screen, buffer.data(), &length, test.row, test.col);
        EXPECT_EQ(status != 0, test.refused);
        ASSERT_EQ(length, test.bytes.size());
        EXPECT_EQ(std::vector<UCHAR>(buffer.begin(), buffer.begin() + length), test.bytes);
        EXPECT_EQ(buffer[length], UNTOUCHED) << "copied past the length";
    }
}

TEST(ScreenCursor, PositionInsideIsKeptOutsideIsRefused) {
    TextScreen screen = lettered_screen(4, 3);
    ASSERT_EQ(screen_set_cursor(screen, 2, 3), 0);
    EXPECT_EQ(screen.cursor_row, 2);
    EXPECT_EQ(screen.cursor_col, 3);
    // The first row and the first column past the edge, each with the other value valid, then the
    // largest USHORT in both.
    const USHORT outside[][2] = {{3, 0}, {0, 4}, {65535, 65535}};
    for (const auto &position : outside) {
        EXPECT_NE(screen_set_cursor(screen, position[0], position[1]), 0);
        EXPECT_EQ(screen.cursor_row, 2);
        EXPECT_EQ(screen.cursor_col, 3);
    }
}

TEST(ScreenCursor, ShapeIsStoredAsGiven) {
    TextScreen screen = lettered_screen(4, 3);
    EXPECT_NE(screen.cursor_shape.attr, 0xFFFF) << "a new mode shows the cursor";
    const VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
    ASSERT_EQ(screen_set_cursor_shape(screen, hidden), 0);
    EXPECT_EQ(screen.cursor_shape.attr, 0xFFFF);
    const VIOCURSORINFO solid{0, 15, 0, 1};
    ASSERT_EQ(screen_set_cursor_shape(screen, solid), 0);
    EXPECT_EQ(screen.cursor_shape.yStart, 0);
    EXPECT_EQ(screen.cursor_shape.cEnd, 15);
    EXPECT_EQ(screen.cursor_shape.attr, 1);
}

TEST(ScreenMode, NewModeIsBlankWithCursorHomeAndEverythingChanged) {
    TextScreen screen = lettered_screen(4, 3);
    // Moves the cursor off 0,0 so that its return there is visible after the mode change.
    ASSERT_EQ(screen_set_cursor(screen, 2, 2), 0);
    ASSERT_TRUE(screen_set_text_mode(screen, 132, 43));
    EXPECT_EQ(screen.cols, 132);
    EXPECT_EQ(screen.rows, 43);
    // Fatal on a mismatch, because the loops below index every one of these cells.
    ASSERT_EQ(screen.cells.size(), 132u * 43u);
    for (int row = 0; row < 43; ++row) {
        for (int col = 0; col < 132; ++col) {
            EXPECT_EQ(screen_cell(screen, row, col).glyph, ' ');
            EXPECT_EQ(screen_cell(screen, row, col).attribute, 0x07);
            EXPECT_TRUE(screen_cell_changed(screen, row, col));
        }
    }
    EXPECT_TRUE(screen.all_changed);
    EXPECT_EQ(screen.cursor_row, 0);
    EXPECT_EQ(screen.cursor_col, 0);
    // The underline cursor: the cell's last two scan lines.
    EXPECT_EQ(screen.cursor_shape.yStart, CELL_HEIGHT - 2);
    EXPECT_EQ(screen.cursor_shape.cEnd, CELL_HEIGHT - 1);

    const VIOMODEINFO &mode = screen.mode;
    EXPECT_EQ(mode.cb, 34);
    EXPECT_EQ(mode.fbType & VGMT_GRAPHICS, 0);
    EXPECT_EQ(mode.color, 4);
    EXPECT_EQ(mode.col, 132);
    EXPECT_EQ(mode.row, 43);
    EXPECT_EQ(mode.vres / mode.row, CELL_HEIGHT);

    // Cleaning must clear the whole-screen flag as well as the marks of single cells.
    screen_mark_clean(screen);
    EXPECT_FALSE(screen.all_changed);
    EXPECT_FALSE(screen_cell_changed(screen, 0, 0));
}

TEST(ScreenMode, SizesOutsideOneTo255AreRefusedAndChangeNothing) {
    // The values next to the allowed range on each side, one dimension at a time with the other
    // valid, plus a negative one.
    const int sizes[][2] = {{0, 25}, {80, 0}, {256, 25}, {80, 256}, {-1, 25}};
    for (const auto &size : sizes) {
        TextScreen screen = lettered_screen(4, 3);
        EXPECT_FALSE(screen_set_text_mode(screen, size[0], size[1]));
        EXPECT_EQ(screen.cols, 4);
        EXPECT_EQ(screen.rows, 3);
        EXPECT_EQ(glyph_rows(screen), (std::vector<std::string>{"abcd", "efgh", "ijkl"}));
        // The mode record must keep the old size too, not just the cells and dimensions.
        EXPECT_EQ(screen.mode.col, 4);
    }
    TextScreen largest;
    EXPECT_TRUE(screen_set_text_mode(largest, 255, 255));
    EXPECT_EQ(largest.mode.vres, 255 * CELL_HEIGHT);
}

} // namespace
