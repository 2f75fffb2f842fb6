// SPDX-License-Identifier: MIT
/* How con_printf hands its output to the writer: pieces of at most 80 characters, in order,
 * each written with a string write of its own, the cursor read and set once for the whole
 * call, and the result. */
#include "tests/console/screen_test_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PrintfHandoverTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_screen_console(0x07); }
};

std::vector<size_t> written_run_lengths() {
    std::vector<size_t> lengths;
    for (const FakeCall &c : fake_calls_of(FakeService::VioWrtCharStrAtt))
        lengths.push_back(c.chars.size());
    return lengths;
}

// Lengths of output, the hand-overs they take. Written from the top-left corner of the full
// screen with wrap advance 1, so every 80 characters also fill exactly one screen row, and a
// piece is one string write.
struct PieceCase {
    int length;
    size_t handovers;
};

class PieceTest : public PrintfHandoverTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceTest, HandsOverPiecesOfAtMostEightyInOrder) {
    const PieceCase c = GetParam();
    std::string text;
    for (int i = 0; i < c.length; ++i)
        text.push_back(static_cast<char>('A' + i % 26));

    EXPECT_EQ(con_printf("%s", text.c_str()), c.length);

    EXPECT_EQ(fake_count(FakeService::VioWrtCharStrAtt), c.handovers);
    EXPECT_EQ(fake_count(FakeService::VioSetCurPos), 1u);
    std::string shown;
    for (int row = 0; row * SCREEN_COLS < c.length; ++row)
        shown += fake_row_text(row);
    EXPECT_EQ(shown.substr(0, text.size()), text);
    EXPECT_EQ(fake_glyph(c.length % SCREEN_COLS, c.length / SCREEN_COLS), ' ');
}

// Zero padding reaches the buffer as one run of any length; it is cut at the same places.
TEST_P(PieceTest, PaddingIsHandedOverInTheSamePieces) {
    const PieceCase c = GetParam();

    EXPECT_EQ(con_printf("%0*d", c.length, 0), c.length);

    EXPECT_EQ(fake_count(FakeService::VioWrtCharStrAtt), c.handovers);
    std::string shown;
    for (int row = 0; row * SCREEN_COLS < c.length; ++row)
        shown += fake_row_text(row);
    EXPECT_EQ(shown.substr(0, static_cast<size_t>(c.length)),
              std::string(static_cast<size_t>(c.length), '0'));
    EXPECT_EQ(fake_glyph(c.length % SCREEN_COLS, c.length / SCREEN_COLS), ' ');
}

INSTANTIATE_TEST_SUITE_P(Lengths, PieceTest,
                         ::testing::Values(PieceCase{1, 1}, PieceCase{79, 1}, PieceCase{80, 1},
                                           PieceCase{81, 2}, PieceCase{160, 2}, PieceCase{161, 3}));

TEST_F(PrintfHandoverTest, EightyOneCharactersArriveAsEightyThenOne) {
    const std::string text(81, 'q');
    con_printf("%s", text.c_str());
    EXPECT_EQ(written_run_lengths(), (std::vector<size_t>{80, 1}));
    EXPECT_EQ(fake_glyph(0, 1), 'q');
    EXPECT_EQ(fake_cursor_col(), 1);
    EXPECT_EQ(fake_cursor_row(), 1);
}

// A piece split inside a line, with a control character right after the split: the second
// piece continues where the first ended.
TEST_F(PrintfHandoverTest, ThePieceBoundaryDoesNotShowOnTheScreen) {
    set_window(0, 0, 59, 24);
    const std::string first(79, '-');
    EXPECT_EQ(con_printf("%s%d\r\n%s", first.c_str(), 7, "end"), 79 + 1 + 2 + 3);
    EXPECT_EQ(written_run_lengths(), (std::vector<size_t>{60, 20, 3}));
    EXPECT_EQ(fake_row_text(0).substr(0, 60), std::string(60, '-'));
    EXPECT_EQ(fake_row_text(1).substr(0, 20), std::string(19, '-') + "7");
    EXPECT_EQ(fake_row_text(2).substr(0, 4), "end ");
    EXPECT_EQ(fake_cursor_col(), 3);
    EXPECT_EQ(fake_cursor_row(), 2);
}

// A run of padding that starts in a part-filled buffer: it tops the buffer up first.
TEST_F(PrintfHandoverTest, APaddingRunFillsThePieceItStartsIn) {
    EXPECT_EQ(con_printf("<%0*d", 200, 7), 201);
    EXPECT_EQ(written_run_lengths(), (std::vector<size_t>{80, 80, 41}));
    EXPECT_EQ(fake_row_text(0), "<" + std::string(79, '0'));
    EXPECT_EQ(fake_row_text(1), std::string(80, '0'));
    EXPECT_EQ(fake_row_text(2).substr(0, 42), std::string(40, '0') + "7 ");
}

// Whatever the window, the wrap advance and where the output starts, con_printf leaves the
// screen and the cursor as one con_write of its whole output does, also when the write
// position leaves the screen, where the cursor cannot follow it between pieces.
struct SameAsOneWriteCase {
    const char *what;
    int left, top, right, bottom; // the window, 0-based
    int32_t advance;              // wrap_line_advance
    int col, row;                 // the cursor at the start
    int length;                   // characters, in runs of 40 of one letter: A..., B..., ...
};

class SameAsOneWriteTest : public PrintfHandoverTest,
                           public ::testing::WithParamInterface<SameAsOneWriteCase> {
  protected:
    void start(const SameAsOneWriteCase &c) {
        reset_screen_console(0x07);
        mark_screen();
        set_window(c.left, c.top, c.right, c.bottom);
        wrap_line_advance = c.advance;
        fake_set_cursor(c.col, c.row);
    }
    static std::vector<std::string> screen() {
        std::vector<std::string> rows;
        for (int row = 0; row < SCREEN_ROWS; ++row)
            rows.push_back(fake_row_text(row));
        return rows;
    }
};

TEST_P(SameAsOneWriteTest, ScreenAndCursorEndAsAfterOneWrite) {
    const SameAsOneWriteCase c = GetParam();
    const int RUN = 40;
    std::string text;
    for (int i = 0; i < c.length; ++i)
        text.push_back(static_cast<char>('A' + i / RUN % 26));

    start(c);
    con_write(text.data(), static_cast<int>(text.size()), nullptr);
    const std::vector<std::string> written = screen();
    const int written_col = fake_cursor_col(), written_row = fake_cursor_row();

    start(c);
    EXPECT_EQ(con_printf("%s", text.c_str()), c.length);
    EXPECT_EQ(screen(), written);
    EXPECT_EQ(fake_cursor_col(), written_col);
    EXPECT_EQ(fake_cursor_row(), written_row);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, SameAsOneWriteTest,
    ::testing::Values(
        // Upwards off the top of the screen after the first row: row 0 keeps the A's.
        SameAsOneWriteCase{"up off the screen", 0, 0, 39, 4, -1, 0, 0, 200},
        // Back on the screen after leaving it (an advance of -1 from the bottom row up).
        SameAsOneWriteCase{"up from the bottom", 10, 20, 49, 24, -1, 10, 24, 400},
        // A piece ends on the screen and a later one off it: the cursor stays at the start.
        SameAsOneWriteCase{"on then off", 0, 0, 39, 4, -1, 0, 3, 240},
        // An advance past the bottom row, scrolling the window back one line per byte.
        SameAsOneWriteCase{"down past the bottom", 0, 0, 39, 4, 30, 0, 0, 300},
        SameAsOneWriteCase{"same row", 5, 5, 44, 9, 0, 5, 5, 170},
        SameAsOneWriteCase{"scrolling", 0, 0, 29, 2, 1, 0, 2, 250}),
    [](const ::testing::TestParamInfo<SameAsOneWriteCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            name += *p == ' ' ? '_' : *p;
        return name;
    });

TEST_F(PrintfHandoverTest, EmptyOutputCallsNothingAndReturnsZero) {
// The empty format is the case under test, not a slip the compiler should point out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    EXPECT_EQ(con_printf(""), 0);
#pragma GCC diagnostic pop
    EXPECT_EQ(con_printf("%s", ""), 0);
    EXPECT_TRUE(fake_calls().empty());
}

TEST_F(PrintfHandoverTest, ResultIsTheNumberOfCharactersProduced) {
    EXPECT_EQ(con_printf("%3d|%-4s|%02X", 5, "ab", 0xE), 3 + 1 + 4 + 1 + 2);
    EXPECT_EQ(fake_row_text(0).substr(0, 11), "  5|ab  |0E");
}

// The writer returns the last byte it wrote, so a piece ending in NUL comes back as 0 although
// it was written in full; that is not a failed hand-over.
TEST_F(PrintfHandoverTest, APieceEndingInNulIsNotReportedAsAFailure) {
    EXPECT_EQ(con_printf("ab%c", 0), 3);
    EXPECT_EQ(fake_glyph(2, 0), 0);
    EXPECT_EQ(fake_cursor_col(), 3);

    fake_set_cursor(0, 5);
    const std::string first(79, 'n');
    EXPECT_EQ(con_printf("%s%c%s", first.c_str(), 0, "tail"), 84);
    EXPECT_EQ(written_run_lengths().back(), 4u);
    EXPECT_EQ(fake_glyph(79, 5), 0);
    EXPECT_EQ(fake_row_text(6).substr(0, 4), "tail");
}

} // namespace
