/* How con_printf hands its output to the writer: pieces of at most 80 characters, in order,
 * and the result. Each writer call sets the platform cursor exactly once at its end, so the
 * number of cursor sets on the fake is the number of hand-overs. */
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
// screen with wrap advance 1, so every 80 characters also fill exactly one screen row.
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

    EXPECT_EQ(fake_count(FakeService::VioSetCurPos), c.handovers);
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

    EXPECT_EQ(fake_count(FakeService::VioSetCurPos), c.handovers);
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
// piece continues where the first left the cursor.
TEST_F(PrintfHandoverTest, ThePieceBoundaryDoesNotShowOnTheScreen) {
    set_window(0, 0, 59, 24);
    const std::string first(79, '-');
    EXPECT_EQ(con_printf("%s%d\r\n%s", first.c_str(), 7, "end"), 79 + 1 + 2 + 3);
    EXPECT_EQ(fake_count(FakeService::VioSetCurPos), 2u);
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

TEST_F(PrintfHandoverTest, EmptyOutputCallsNothingAndReturnsZero) {
    EXPECT_EQ(con_printf(""), 0);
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
