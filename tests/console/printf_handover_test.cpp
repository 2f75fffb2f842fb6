// SPDX-License-Identifier: MIT
/* How con_printf hands its output to the writer: pieces of at most 80 characters, in order,
 * each one con_write call that reads the cursor at its start and sets it at its end; when the
 * split shows; and the result. */
#include "tests/console/screen_test_setup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

class PrintfHandoverTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_screen_console(0x07); }
};

std::string position(const FakeCall &c) {
    return std::to_string(c.col) + "," + std::to_string(c.row);
}

// The recorded calls, one line each: "get col,row" (a cursor read and its answer), "write
// col,row xlength", "set col,row", "scroll"; a refused call ends in " refused".
std::vector<std::string> trace() {
    std::vector<std::string> lines;
    for (const FakeCall &c : fake_calls()) {
        std::string line;
        switch (c.service) {
        case FakeService::VioGetCurPos:
            line = "get " + position(c);
            break;
        case FakeService::VioSetCurPos:
            line = "set " + position(c);
            break;
        case FakeService::VioWrtCharStrAtt:
            line = "write " + position(c) + " x" + std::to_string(c.chars.size());
            break;
        case FakeService::VioScrollUp:
            line = "scroll";
            break;
        default:
            line = fake_service_name(c.service);
            break;
        }
        if (c.status != 0)
            line += " refused";
        lines.push_back(line);
    }
    return lines;
}

// The pieces the writer was handed, by their lengths: each con_write call reads the cursor
// twice (column, then row), writes, and sets the cursor once at its end.
std::vector<size_t> piece_lengths() {
    std::vector<size_t> pieces;
    size_t reads = 0;
    size_t written = 0;
    for (const FakeCall &c : fake_calls()) {
        if (c.service == FakeService::VioGetCurPos) {
            EXPECT_EQ(written, 0u) << "a cursor read inside a piece";
            ++reads;
        } else if (c.service == FakeService::VioWrtCharStrAtt) {
            EXPECT_EQ(reads, 2u) << "a write before the piece's two cursor reads";
            written += c.chars.size();
        } else if (c.service == FakeService::VioSetCurPos) {
            EXPECT_EQ(reads, 2u) << "a cursor set without the piece's two cursor reads";
            pieces.push_back(written);
            reads = 0;
            written = 0;
        }
    }
    EXPECT_EQ(reads, 0u) << "a piece whose cursor is never set";
    return pieces;
}

std::vector<size_t> written_run_lengths() {
    std::vector<size_t> lengths;
    for (const FakeCall &c : fake_calls_of(FakeService::VioWrtCharStrAtt))
        lengths.push_back(c.chars.size());
    return lengths;
}

std::string letters(int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char>('A' + i % 26));
    return text;
}

// Lengths of output and the pieces they reach the writer in. Written from the top-left
// corner of the full screen with wrap advance 1, so every 80 characters also fill exactly
// one screen row, and a piece is one string write.
struct PieceCase {
    int length;
    std::vector<size_t> pieces;
};

void PrintTo(const PieceCase &c, std::ostream *os) {
    *os << c.length << " characters";
}

class PieceTest : public PrintfHandoverTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceTest, HandsOverPiecesOfAtMostEightyInOrder) {
    const PieceCase c = GetParam();
    const std::string text = letters(c.length);

    EXPECT_EQ(con_printf("%s", text.c_str()), c.length);

    EXPECT_EQ(piece_lengths(), c.pieces);
    std::string shown;
    for (int row = 0; row * SCREEN_COLS < c.length; ++row)
        shown += fake_row_text(row);
    EXPECT_EQ(shown.substr(0, text.size()), text);
    EXPECT_EQ(fake_glyph(c.length % SCREEN_COLS, c.length / SCREEN_COLS), ' ');
    EXPECT_EQ(fake_cursor_col(), c.length % SCREEN_COLS);
    EXPECT_EQ(fake_cursor_row(), c.length / SCREEN_COLS);
}

// Zero padding reaches the buffer as one run of any length; it is cut at the same places.
TEST_P(PieceTest, PaddingIsHandedOverInTheSamePieces) {
    const PieceCase c = GetParam();

    EXPECT_EQ(con_printf("%0*d", c.length, 0), c.length);

    EXPECT_EQ(piece_lengths(), c.pieces);
    std::string shown;
    for (int row = 0; row * SCREEN_COLS < c.length; ++row)
        shown += fake_row_text(row);
    EXPECT_EQ(shown.substr(0, static_cast<size_t>(c.length)),
              std::string(static_cast<size_t>(c.length), '0'));
}

INSTANTIATE_TEST_SUITE_P(Lengths, PieceTest,
                         ::testing::Values(PieceCase{1, {1}}, PieceCase{79, {79}},
                                           PieceCase{80, {80}}, PieceCase{81, {80, 1}},
                                           PieceCase{160, {80, 80}}, PieceCase{161, {80, 80, 1}}));

// Every call of a hand-over, in order: each piece is one con_write, with its own two cursor
// reads before it and its own cursor set after it, also where the cursor set between two
// pieces is not a wrap (a mode wider than the piece).
struct CallsCase {
    const char *what;
    int cols; // the mode's columns; the window is the whole screen
    std::string (*print)();
    std::vector<std::string> calls;
};

void PrintTo(const CallsCase &c, std::ostream *os) {
    *os << c.what;
}

class CallsTest : public PrintfHandoverTest, public ::testing::WithParamInterface<CallsCase> {};

TEST_P(CallsTest, EachPieceIsOneWriterCall) {
    const CallsCase c = GetParam();
    fake_set_mode(0, 4, static_cast<USHORT>(c.cols), SCREEN_ROWS, 400);
    console_state.screen_cols = static_cast<uint8_t>(c.cols);
    console_state.win_right = static_cast<uint8_t>(c.cols - 1);
    fake_clear_calls();

    const std::string shown = c.print();

    EXPECT_EQ(trace(), c.calls);
    std::string screen;
    for (int row = 0; row < 2; ++row)
        screen += fake_row_text(row);
    EXPECT_EQ(screen.substr(0, shown.size()), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, CallsTest,
    ::testing::Values(CallsCase{"81 characters",
                                80,
                                [] {
                                    const std::string text(81, 'q');
                                    EXPECT_EQ(con_printf("%s", text.c_str()), 81);
                                    return text;
                                },
                                {"get 0,0", "get 0,0", "write 0,0 x80", "set 0,1", //
                                 "get 0,1", "get 0,1", "write 0,1 x1", "set 1,1"}},
                      CallsCase{"a field of 100",
                                80,
                                [] {
                                    EXPECT_EQ(con_printf("%100d", 7), 100);
                                    return std::string(99, ' ') + "7";
                                },
                                {"get 0,0", "get 0,0", "write 0,0 x80", "set 0,1", //
                                 "get 0,1", "get 0,1", "write 0,1 x20", "set 20,1"}},
                      CallsCase{"81 characters in a 200-column mode",
                                200,
                                [] {
                                    const std::string text(81, 'w');
                                    EXPECT_EQ(con_printf("%s", text.c_str()), 81);
                                    return text;
                                },
                                {"get 0,0", "get 0,0", "write 0,0 x80", "set 80,0", //
                                 "get 80,0", "get 80,0", "write 80,0 x1", "set 81,0"}},
                      CallsCase{"exactly 80 characters",
                                200,
                                [] {
                                    const std::string text(80, 'e');
                                    EXPECT_EQ(con_printf("%s", text.c_str()), 80);
                                    return text;
                                },
                                {"get 0,0", "get 0,0", "write 0,0 x80", "set 80,0"}}),
    [](const ::testing::TestParamInfo<CallsCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            name += (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ? *p : '_';
        return name;
    });

// A piece split inside a line, with a control character right after the split: the second
// piece continues where the first ended.
TEST_F(PrintfHandoverTest, ThePieceBoundaryDoesNotShowOnTheScreen) {
    set_window(0, 0, 59, 24);
    const std::string first(79, '-');
    EXPECT_EQ(con_printf("%s%d\r\n%s", first.c_str(), 7, "end"), 79 + 1 + 2 + 3);
    EXPECT_EQ(piece_lengths(), (std::vector<size_t>{80, 3}));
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
    EXPECT_EQ(piece_lengths(), (std::vector<size_t>{80, 80, 41}));
    EXPECT_EQ(fake_row_text(0), "<" + std::string(79, '0'));
    EXPECT_EQ(fake_row_text(1), std::string(80, '0'));
    EXPECT_EQ(fake_row_text(2).substr(0, 42), std::string(40, '0') + "7 ");
}

// Wherever each piece ends on the screen, the cursor holds that position and the split does
// not show: con_printf leaves the screen and the cursor as one con_write of its whole output.
struct SameAsOneWriteCase {
    const char *what;
    int left, top, right, bottom; // the window, 0-based
    int32_t advance;              // wrap_line_advance
    int col, row;                 // the cursor at the start
    int length;                   // characters, in runs of 40 of one letter: A..., B..., ...
};

void PrintTo(const SameAsOneWriteCase &c, std::ostream *os) {
    *os << c.what;
}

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
    for (const FakeCall &set : fake_calls_of(FakeService::VioSetCurPos))
        EXPECT_EQ(set.status, 0) << "every piece ends on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, SameAsOneWriteTest,
    ::testing::Values(
        // Upwards with an advance of -1 from the bottom row, staying on the screen.
        SameAsOneWriteCase{"up from the bottom", 10, 20, 49, 24, -1, 10, 24, 400},
        SameAsOneWriteCase{"same row", 5, 5, 44, 9, 0, 5, 5, 170},
        SameAsOneWriteCase{"scrolling", 0, 0, 29, 2, 1, 0, 2, 250},
        // Below the window: each character scrolls it and moves up a row, until the bottom.
        SameAsOneWriteCase{"from below the window", 0, 0, 39, 4, 1, 0, 10, 200}),
    [](const ::testing::TestParamInfo<SameAsOneWriteCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            name += *p == ' ' ? '_' : *p;
        return name;
    });

// Where the split shows: a piece that ends off the screen (an advance of -1 carries the
// output above the top row) leaves a position the cursor cannot hold. Its set is refused,
// the cursor stays where the piece started, and the next piece starts from there: the C's
// of the second piece overwrite the A's of the first, where one con_write would have put
// them off the screen too.
TEST_F(PrintfHandoverTest, APieceEndingOffTheScreenLeavesTheNextWhereTheCursorIs) {
    mark_screen();
    set_window(0, 0, 39, 4);
    wrap_line_advance = -1;
    const std::string text = std::string(40, 'A') + std::string(40, 'B') + std::string(40, 'C');

    EXPECT_EQ(con_printf("%s", text.c_str()), 120);

    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "get 0,0", "get 0,0", "write 0,0 x40", "write 0,65535 x40 refused",
                           "set 0,65534 refused", //
                           "get 0,0", "get 0,0", "write 0,0 x40", "set 0,65535 refused"}));
    EXPECT_EQ(fake_row_text(0), std::string(40, 'C') + std::string(40, mark_glyph(0)));
    EXPECT_EQ(fake_cursor_col(), 0);
    EXPECT_EQ(fake_cursor_row(), 0);
}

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
// it was written in full; con_printf does not count that as a failed hand-over.
TEST_F(PrintfHandoverTest, APieceEndingInNulIsNotReportedAsAFailure) {
    ASSERT_EQ(con_write("ab", 3, nullptr), 0) << "the writer's result for a piece ending in NUL";
    reset_screen_console(0x07);

    EXPECT_EQ(con_printf("ab%c", 0), 3);
    EXPECT_EQ(trace(), (std::vector<std::string>{"get 0,0", "get 0,0", "write 0,0 x3", "set 3,0"}));
    EXPECT_EQ(fake_glyph(2, 0), 0);

    fake_set_cursor(0, 5);
    fake_clear_calls();
    const std::string first(79, 'n');
    EXPECT_EQ(con_printf("%s%c%s", first.c_str(), 0, "tail"), 84);
    EXPECT_EQ(trace(), (std::vector<std::string>{"get 0,5", "get 0,5", "write 0,5 x80", "set 0,6",
                                                 "get 0,6", "get 0,6", "write 0,6 x4", "set 4,6"}));
    EXPECT_EQ(fake_glyph(79, 5), 0);
    EXPECT_EQ(fake_row_text(6).substr(0, 4), "tail");
}

} // namespace
