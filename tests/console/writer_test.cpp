// SPDX-License-Identifier: MIT
/* The console writer and con_put_char against the recording fake: where text lands, how it
 * wraps and scrolls, and that each run of ordinary characters costs one platform write. */
#include "tests/console/screen_test_setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Differs from MARK_ATTR and from the normal attribute 0x07, so a cell's attribute shows whether
// the writer, the marking or neither touched it.
const UCHAR TEXT_ATTR = 0x1E;

// Runs before each test and puts wrap_line_advance and the window back, which several tests change
// and which would otherwise leak into the next one.
class WriterTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_screen_console(TEXT_ATTR); }
};

// Passes the length explicitly, so that a zero byte inside the text is written like the others and
// does not end it.
int write_text(const std::string &text) {
    return con_write(text.data(), static_cast<int>(text.size()), nullptr);
}

// The output-side calls of the record, one line each, in order; cursor queries and moves are
// left out (the final cursor is checked on its own).
std::vector<std::string> output_calls() {
    std::vector<std::string> lines;
    for (const FakeCall &c : fake_calls()) {
        switch (c.service) {
        case FakeService::VioWrtCharStrAtt:
            lines.push_back("write " + std::to_string(c.col) + "," + std::to_string(c.row) + " " +
                            c.chars);
            // These checks run inside the helper, so it suits only tests that keep TEXT_ATTR
            // throughout; a test that changes the attribute has to look at the cells instead.
            EXPECT_EQ(c.attr, TEXT_ATTR);
            EXPECT_EQ(c.length, c.chars.size());
            break;
        case FakeService::VioScrollUp:
            lines.push_back("scroll up " + std::to_string(c.left) + "," + std::to_string(c.top) +
                            "-" + std::to_string(c.right) + "," + std::to_string(c.bottom) + " " +
                            std::to_string(c.lines));
            break;
        case FakeService::DosBeep:
            lines.push_back("beep " + std::to_string(c.frequency) + " " +
                            std::to_string(c.duration));
            break;
        // Services without a case drop out silently; a test that cares about one must count it
        // separately.
        default:
            break;
        }
    }
    return lines;
}

// Reads what is on the screen now, not what was written, so overwritten and scrolled cells show
// their final content. The cells must lie in one row, as the column does not wrap.
std::string screen_text(int col, int row, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char>(fake_glyph(col + i, row)));
    return text;
}

// One write and everything it should cause. The result is the last byte handled as an unsigned
// value: 8 after a backspace, 200 for byte 0xC8, and 0 for empty text. The advance comes last with
// a default, so only cases that need a value other than 1 name it.
struct WriteCase {
    const char *name;
    int left, top, right, bottom; // window, 0-based absolute
    int start_col, start_row;
    std::string text;
    std::vector<std::string> calls;
    int end_col, end_row; // where the writer puts the cursor, on the screen or not
    int result;
    int32_t advance = 1; // wrap_line_advance
};

// Test names show the case, not the record's bytes.
void PrintTo(const WriteCase &c, std::ostream *os) {
    *os << c.name;
}

class WriteCaseTest : public WriterTest, public ::testing::WithParamInterface<WriteCase> {};

// The window and the advance are set over the fixture's defaults, and the record is cleared just
// before the write, so the expected calls contain nothing from the set-up.
TEST_P(WriteCaseTest, WritesRunsAndMovesTheCursor) {
    const WriteCase c = GetParam();
    set_window(c.left, c.top, c.right, c.bottom);
    wrap_line_advance = c.advance;
    fake_set_cursor(c.start_col, c.start_row);
    fake_clear_calls();

    EXPECT_EQ(write_text(c.text), c.result);

    EXPECT_EQ(output_calls(), c.calls);
    // The cursor as asked for: the fake refuses a position off its screen and stays put.
    const auto sets = fake_calls_of(FakeService::VioSetCurPos);
    // The cursor is set exactly once per write, however many runs, wraps or scrolls it takes, and
    // also for empty text. A fatal check, because the next lines index the list.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].col, c.end_col);
    EXPECT_EQ(sets[0].row, c.end_row);
}

using Calls = std::vector<std::string>;

// A wrap happens as soon as the right column is filled, not at the next character. With the cursor
// on row 8 below a window ending at row 5, each byte scrolls once and moves up one row, through 7
// and 6 to 5, where scrolling stops. With INT32_MIN the first wrap from row 3 gives -2147483645,
// whose low 16 bits are again 3, so the second run lands on row 3 too; only the second wrap leaves
// the 32-bit range and gives 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteCaseTest,
    ::testing::Values(
        WriteCase{"EmptyText", 0, 0, 79, 24, 5, 3, "", Calls{}, 5, 3, 0},
        WriteCase{"BellBetweenLetters", 0, 0, 79, 24, 4, 2, "ab\acd",
                  Calls{"write 4,2 ab", "beep 3000 100", "write 6,2 cd"}, 8, 2, 'd'},
        WriteCase{"BackspaceAtLeftEdge", 10, 2, 40, 10, 10, 4, "\b", Calls{}, 10, 4, 8},
        WriteCase{"BackspaceNeverLeavesTheRow", 10, 2, 40, 10, 10, 4, "ab\b\b\bc",
                  Calls{"write 10,4 ab", "write 10,4 c"}, 11, 4, 'c'},
        WriteCase{"BackspaceOverALetter", 10, 2, 40, 10, 10, 4, "ab\bc",
                  Calls{"write 10,4 ab", "write 11,4 c"}, 12, 4, 'c'},
        WriteCase{"LineFeedGoesStraightDown", 0, 0, 79, 24, 3, 2, "ab\nc",
                  Calls{"write 3,2 ab", "write 5,3 c"}, 6, 3, 'c'},
        WriteCase{"CarriageReturnLineFeedStartsTheNextLine", 10, 0, 79, 24, 12, 2, "ab\r\nc",
                  Calls{"write 12,2 ab", "write 10,3 c"}, 11, 3, 'c'},
        WriteCase{"TabIsAGlyph", 0, 0, 79, 24, 0, 0, "a\tb", Calls{"write 0,0 a\tb"}, 3, 0, 'b'},
        WriteCase{"OtherBytesAreGlyphs", 0, 0, 79, 24, 0, 0, std::string("\x0c\x1b\x00\xc8", 4),
                  Calls{"write 0,0 " + std::string("\x0c\x1b\x00\xc8", 4)}, 4, 0, 200},
        WriteCase{"WrapInATenWideWindow", 5, 2, 14, 10, 5, 2, "ABCDEFGHIJKL",
                  Calls{"write 5,2 ABCDEFGHIJ", "write 5,3 KL"}, 7, 3, 'L'},
        WriteCase{"LongTextOneWritePerRow", 0, 0, 79, 24, 0, 0, std::string(200, 'x'),
                  Calls{"write 0,0 " + std::string(80, 'x'), "write 0,1 " + std::string(80, 'x'),
                        "write 0,2 " + std::string(40, 'x')},
                  40, 2, 'x'},
        WriteCase{"CursorRightOfTheWindow", 0, 0, 9, 5, 20, 2, "ab",
                  Calls{"write 20,2 a", "write 0,3 b"}, 1, 3, 'b'},
        WriteCase{"CursorBelowTheWindowScrollsOnceAByte", 0, 2, 79, 5, 3, 8, "abcd",
                  Calls{"write 3,8 a", "scroll up 0,2-79,5 1", "write 4,7 b",
                        "scroll up 0,2-79,5 1", "write 5,6 c", "scroll up 0,2-79,5 1",
                        "write 6,5 d"},
                  7, 5, 'd'},
        WriteCase{"BottomRightCellScrollsAtOnce", 10, 5, 19, 8, 19, 8, "Z",
                  Calls{"write 19,8 Z", "scroll up 10,5-19,8 1"}, 10, 8, 'Z'},
        // Advances at the ends of the int range. A row past the 32-bit range is off every
        // screen (platform row 65535): the text goes there, the cursor lands there and a
        // row below the window scrolls, instead of the row wrapping round into the window.
        WriteCase{"WrapAdvanceIntMaxPastRowZeroGoesOffTheScreen", 0, 0, 79, 24, 0, 5,
                  std::string(80, 'x') + "y",
                  Calls{"write 0,5 " + std::string(80, 'x'), "scroll up 0,0-79,24 1",
                        "write 0,65535 y", "scroll up 0,0-79,24 1"},
                  1, 65535, 'y', INT32_MAX},
        WriteCase{"WrapAdvanceIntMinTwiceGoesOffTheScreen", 0, 0, 9, 24, 0, 3,
                  "ABCDEFGHIJKLMNOPQRSTU",
                  Calls{"write 0,3 ABCDEFGHIJ", "write 0,3 KLMNOPQRST", "write 0,65535 U"}, 1,
                  65535, 'U', INT32_MIN}),
    [](const auto &info) { return std::string(info.param.name); });

// The count decides, not the text: "abc" with count 0 writes nothing. The cursor is still set
// once, to the position it already had.
TEST_F(WriterTest, CountZeroReadsAndRestoresTheCursorOnly) {
    fake_set_cursor(5, 3);
    fake_clear_calls();
    EXPECT_EQ(con_write("abc", 0, nullptr), 0);
    EXPECT_EQ(fake_count(FakeService::VioGetCurPos), 2u);
    const auto sets = fake_calls_of(FakeService::VioSetCurPos);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].col, 5);
    EXPECT_EQ(sets[0].row, 3);
    EXPECT_EQ(fake_count(FakeService::VioWrtCharStrAtt), 0u);
}

// After "ab" the cursor is at column 12; the backspace moves it to 11 and "c" replaces the "b"
// there. Column 12 was never written and stays blank.
TEST_F(WriterTest, BackspaceOverwritesWithoutErasing) {
    fake_set_cursor(10, 4);
    write_text("ab\bc");
    EXPECT_EQ(screen_text(10, 4, 3), "ac ");
    EXPECT_EQ(fake_attr(11, 4), TEXT_ATTR);
}

// With an advance of 0 a wrap returns to the left edge of the same row, so the row never passes
// the bottom of the window and later text overwrites earlier text.
TEST_F(WriterTest, WrapAdvanceZeroNeverScrollsOnTheLastRow) {
    wrap_line_advance = 0;
    for (int length : {80, 85}) {
        fake_set_cursor(0, 24);
        fake_clear_calls();
        std::string text(80, 'r');
        text += std::string(static_cast<size_t>(length - 80), 'S');
        write_text(text);
        EXPECT_EQ(fake_count(FakeService::VioScrollUp), 0u) << length;
        EXPECT_EQ(fake_cursor_col(), length - 80) << length;
        EXPECT_EQ(fake_cursor_row(), 24) << length;
        // For length 85 the five S land on columns 0 to 4 and 160 - 85 = 75 r remain; for length
        // 80 the row is all r and the cursor is back at column 0.
        EXPECT_EQ(fake_row_text(24), std::string(static_cast<size_t>(length - 80), 'S') +
                                         std::string(static_cast<size_t>(160 - length), 'r'));
    }
}

// A window (10,5)-(19,8) on a marked screen; the writer scrolls only inside it.
TEST_F(WriterTest, ScrollingMovesOnlyTheWindow) {
    set_window(10, 5, 19, 8);
    // Each row has its own letter, so the loop below can tell which row a cell came from.
    mark_screen();
    fake_set_cursor(19, 8);
    write_text("Z");
    EXPECT_EQ(fake_glyph(19, 7), 'Z'); // written on the bottom row, then moved up with it
    fake_set_cursor(12, 8);
    // A line feed on the bottom row scrolls too, but keeps the column, so the cursor stays at 12,8
    // while the Z moves up a second time.
    write_text("\n");
    EXPECT_EQ(fake_glyph(19, 6), 'Z');
    EXPECT_EQ(fake_cursor_col(), 12);
    EXPECT_EQ(fake_cursor_row(), 8);

    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            UCHAR glyph = mark_glyph(row);
            UCHAR attr = MARK_ATTR;
            // Two scrolls of one row have happened. Rows 5 and 6 now hold the marks of rows 7 and
            // 8, 'h' and 'i', with their old attribute; rows 7 and 8 are blank in the current
            // attribute; the Z, written on row 8, is on row 6.
            if (inside(col, row, 10, 5, 19, 8)) {
                if (row >= 7) {
                    glyph = ' ';
                    attr = TEXT_ATTR;
                } else if (col == 19 && row == 6) {
                    glyph = 'Z';
                    attr = TEXT_ATTR;
                } else {
                    glyph = mark_glyph(row + 2);
                }
            }
            // Fatal, so that a wrong scroll stops at the first bad cell and does not report up to
            // 2000 of them.
            ASSERT_EQ(fake_glyph(col, row), glyph) << col << "," << row;
            ASSERT_EQ(fake_attr(col, row), attr) << col << "," << row;
        }
    }
}

// The second write continues where the first left the cursor, at column 2. Changing the attribute
// affects later writes only; cells already on the screen keep theirs.
TEST_F(WriterTest, RunsTakeTheAttributeCurrentAtTheWrite) {
    fake_set_cursor(0, 0);
    write_text("ab");
    con_set_attribute(0x2F);
    write_text("cd");
    EXPECT_EQ(screen_text(0, 0, 4), "abcd");
    EXPECT_EQ(fake_attr(1, 0), TEXT_ATTR);
    EXPECT_EQ(fake_attr(2, 0), 0x2F);
}

struct PutCharCase {
    int c;
    UCHAR glyph;
};

// Test names show the case, not the record's bytes.
void PrintTo(const PutCharCase &c, std::ostream *os) {
    *os << +c.c << " " << +c.glyph;
}

class PutCharTest : public WriterTest, public ::testing::WithParamInterface<PutCharCase> {};

// The argument is an int, of which only the low byte counts: 0x141 writes and returns 0x41, 'A'.
TEST_P(PutCharTest, WritesTheLowByteAndReturnsIt) {
    const PutCharCase c = GetParam();
    // The cell starts with another glyph and attribute, so that even writing byte 0 leaves a
    // visible change.
    fake_put_cell(7, 3, '#', MARK_ATTR);
    fake_set_cursor(7, 3);
    EXPECT_EQ(con_put_char(c.c), c.glyph);
    EXPECT_EQ(fake_glyph(7, 3), c.glyph);
    EXPECT_EQ(fake_attr(7, 3), TEXT_ATTR);
    EXPECT_EQ(fake_cursor_col(), 8);
    EXPECT_EQ(fake_cursor_row(), 3);
}

// 200 must come back as 200, not as a negative char, and 0 is a glyph like the others that still
// advances the cursor.
INSTANTIATE_TEST_SUITE_P(Bytes, PutCharTest,
                         ::testing::Values(PutCharCase{65, 'A'}, PutCharCase{200, 200},
                                           PutCharCase{0, 0}, PutCharCase{0x141, 'A'}));

} // namespace
