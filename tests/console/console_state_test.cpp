// SPDX-License-Identifier: MIT
// The text window, window-relative and absolute cursor positioning, and the six attribute
// operations, on an 80 x 25 screen of the recording fake.
#include "console/console.h"
#include "tests/support/fake_platform.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// Drives the console calls against a fake platform that records the service calls it gets, then
// compares the shared console_state, the fake's cursor and the recorded calls with what is
// expected. The fixture puts this 80 x 25 state back before each test, because console_state is
// global and a test's changes would otherwise reach the next one. Window bounds here are 0-based
// and inclusive, while the window and goto calls take 1-based arguments.
const ConsoleState kWholeScreen = {0, 0, 79, 24, 0x07, 0x07, 25, 80};

class ConsoleStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_reset();
        console_state = kWholeScreen;
        // No window case has its corner at column 40, row 12, so a cursor still there shows that a
        // refused call did not move it. Placing it this way adds nothing to the recorded calls,
        // which tests below expect to be empty.
        fake_set_cursor(40, 12);
    }
};

void expect_window(int left, int top, int right, int bottom) {
    EXPECT_EQ(left, console_state.win_left);
    EXPECT_EQ(top, console_state.win_top);
    EXPECT_EQ(right, console_state.win_right);
    EXPECT_EQ(bottom, console_state.win_bottom);
}

struct WindowCase {
    int left, top, right, bottom; // arguments, 1-based
    bool accepted;
};

class ConWindow : public ConsoleStateTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ConWindow, AcceptsOnlyWindowsOnTheScreenAndMovesTheCursorToTheirCorner) {
    const WindowCase &c = GetParam();
    con_window(c.left, c.top, c.right, c.bottom);
    if (c.accepted) {
        expect_window(c.left - 1, c.top - 1, c.right - 1, c.bottom - 1);
        EXPECT_EQ(c.left - 1, fake_cursor_col());
        EXPECT_EQ(c.top - 1, fake_cursor_row());
    } else {
        expect_window(0, 0, 79, 24);
        EXPECT_EQ(40, fake_cursor_col());
        EXPECT_EQ(12, fake_cursor_row());
        // A refusal has to come before any platform call, not just leave the cursor where it was.
        EXPECT_EQ(0u, fake_calls().size());
    }
}

// Accepted cases include the whole screen and single cells, one of them the last cell. Refused
// ones go one past an edge, start at 0 or have their ends crossed by one. INT_MIN would overflow
// if 1 were subtracted before the check, and 300 would pass as column 43 if 299 were cut to a byte
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConWindow,
    ::testing::Values(WindowCase{1, 1, 80, 25, true}, WindowCase{23, 2, 54, 21, true},
                      WindowCase{5, 5, 5, 5, true}, WindowCase{80, 25, 80, 25, true},
                      WindowCase{1, 1, 81, 25, false}, WindowCase{1, 1, 80, 26, false},
                      WindowCase{0, 1, 10, 10, false}, WindowCase{1, 0, 10, 10, false},
                      WindowCase{10, 5, 9, 20, false}, WindowCase{5, 20, 10, 19, false},
                      WindowCase{INT_MIN, 1, 10, 10, false}, WindowCase{1, 1, INT_MAX, 10, false},
                      WindowCase{1, 1, 300, 10, false}));

TEST_F(ConsoleStateTest, RepeatingTheCurrentWindowStillHomesTheCursor) {
    con_window(23, 2, 54, 21);
    // Takes the cursor off the corner, so the second, identical call has something to put back.
    fake_set_cursor(30, 10);
    con_window(23, 2, 54, 21);
    EXPECT_EQ(22, fake_cursor_col());
    EXPECT_EQ(1, fake_cursor_row());
    const std::vector<FakeCall> moves = fake_calls_of(FakeService::VioSetCurPos);
    // Two moves show that an unchanged window is not skipped; the assertion stops the test before
    // moves[1] is read from a shorter list.
    ASSERT_EQ(2u, moves.size());
    EXPECT_EQ(1, moves[1].row); // row first, then column, on the default screen
    EXPECT_EQ(22, moves[1].col);
    EXPECT_EQ(0, moves[1].handle);
}

TEST_F(ConsoleStateTest, WindowIsCheckedAgainstTheScreenSizeTheStartUpFound) {
    console_state.screen_cols = 132;
    console_state.screen_rows = 30;
    // The fake gets the same size as console_state, so the cursor move and the window check work
    // on one screen. Limits fixed at 80 and 25 would refuse this window.
    fake_set_mode(0x01, 4, 132, 30, 480);
    con_window(1, 1, 132, 30);
    expect_window(0, 0, 131, 29);
}

// x and y count from 1 within the window; col and row are absolute and count from 0.
struct GotoCase {
    int x, y;
    int col, row; // where the cursor is afterwards; (40, 12) is where it started
};

class ConGoto : public ConsoleStateTest, public ::testing::WithParamInterface<GotoCase> {
  protected:
    void SetUp() override {
        // Has to run first, since it overwrites console_state with the whole screen. The bounds
        // are then set directly, not with con_window, which would move the cursor to the corner.
        ConsoleStateTest::SetUp();
        console_state.win_left = 22;
        console_state.win_top = 1;
        console_state.win_right = 53;
        console_state.win_bottom = 20;
    }
};

TEST_P(ConGoto, MovesOnlyToCellsInsideTheWindow) {
    const GotoCase &c = GetParam();
    con_goto(c.x, c.y);
    EXPECT_EQ(c.col, fake_cursor_col());
    EXPECT_EQ(c.row, fake_cursor_row());
}

// The window is 32 columns by 20 rows, so 7, 2 lands on 22 + 7 - 1 = 28 and 1 + 2 - 1 = 2, and 32,
// 20 is its last cell. 33 and 21 are one past it. INT_MAX and INT_MIN need the range check to come
// before arithmetic that could overflow.
INSTANTIATE_TEST_SUITE_P(Cases, ConGoto,
                         ::testing::Values(GotoCase{1, 1, 22, 1}, GotoCase{7, 2, 28, 2},
                                           GotoCase{32, 20, 53, 20}, GotoCase{33, 1, 40, 12},
                                           GotoCase{1, 21, 40, 12}, GotoCase{0, 1, 40, 12},
                                           GotoCase{1, -1, 40, 12}, GotoCase{1, 0, 40, 12},
                                           GotoCase{INT_MAX, 1, 40, 12},
                                           GotoCase{1, INT_MIN, 40, 12}));

TEST_F(ConsoleStateTest, CursorQueriesAreAbsoluteWhateverTheWindow) {
    con_window(23, 2, 54, 21);
    EXPECT_EQ(22, con_cursor_col());
    EXPECT_EQ(1, con_cursor_row());
    // This cell lies outside the window, which ends at column 53, row 20, so clamping to the
    // window or subtracting its corner would show in the answers.
    con_set_cursor(79, 24);
    EXPECT_EQ(79, con_cursor_col());
    EXPECT_EQ(24, con_cursor_row());
    EXPECT_EQ(4u, fake_count(FakeService::VioGetCurPos)) << "one query per answer";
}

TEST_F(ConsoleStateTest, CursorQueryThatFailsAnswersZero) {
    // The cursor is really at 40, 12, so the zeros can only come from the failed query.
    fake_refuse_always(FakeService::VioGetCurPos);
    EXPECT_EQ(0, con_cursor_col());
    EXPECT_EQ(0, con_cursor_row());
}

TEST_F(ConsoleStateTest, SetCursorPassesRowThenColumnWithoutARangeCheck) {
    con_set_cursor(200, 3);
    const std::vector<FakeCall> moves = fake_calls_of(FakeService::VioSetCurPos);
    // The move is recorded even though the fake refuses it, which shows that the column went
    // through unchanged instead of being clamped to 79.
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(3, moves[0].row);
    EXPECT_EQ(200, moves[0].col);
    EXPECT_EQ(40, fake_cursor_col()) << "the platform refuses a cell off the screen";
}

struct AttributeCase {
    const char *name;
    uint8_t before;
    // A plain function pointer: the lambdas in the cases capture nothing, so they convert to it,
    // and each carries its own argument.
    void (*operation)();
    uint8_t after;
};

class AttributeOperation : public ConsoleStateTest,
                           public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeOperation, ChangesOnlyTheCurrentAttribute) {
    const AttributeCase &c = GetParam();
    console_state.attribute = c.before;
    // Differs from each case's starting attribute, so an operation that wrote the normal attribute
    // too, or restored the wrong byte, would be noticed.
    console_state.normal_attribute = 0x1F;
    c.operation();
    EXPECT_EQ(c.after, console_state.attribute);
    EXPECT_EQ(0x1F, console_state.normal_attribute);
    EXPECT_EQ(0u, fake_calls().size()) << "attribute operations never touch the screen";
}

// A foreground change replaces bits 0-3 and blink but keeps the background: 0x8E over 0x17 gives
// 0x9E, and 2 over 0xF0 clears blink to give 0x72. A background change uses three bits and keeps
// the rest: 9 becomes 1, turning 0x0E into 0x1E. The intensity calls set or clear 0x08 alone, and
// setting the whole byte keeps the low 8 bits, so -1 gives 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeOperation,
    ::testing::Values(
        AttributeCase{"foreground_blinking", 0x17, [] { con_set_foreground(0x8E); }, 0x9E},
        AttributeCase{"foreground_drops_bit_4", 0x17, [] { con_set_foreground(0x1E); }, 0x1E},
        AttributeCase{"foreground_keeps_background", 0xF0, [] { con_set_foreground(2); }, 0x72},
        AttributeCase{"background_low_3_bits", 0x0E, [] { con_set_background(9); }, 0x1E},
        AttributeCase{"background_keeps_blink", 0x8E, [] { con_set_background(7); }, 0xFE},
        AttributeCase{"high_intensity", 0x07, [] { con_high_intensity(); }, 0x0F},
        AttributeCase{"high_intensity_keeps_rest", 0x97, [] { con_high_intensity(); }, 0x9F},
        AttributeCase{"low_intensity", 0x1E, [] { con_low_intensity(); }, 0x16},
        AttributeCase{"low_intensity_keeps_blink", 0x9F, [] { con_low_intensity(); }, 0x97},
        AttributeCase{"set_whole_byte", 0x07, [] { con_set_attribute(0x9E); }, 0x9E},
        AttributeCase{"set_low_8_bits", 0x07, [] { con_set_attribute(0x11E); }, 0x1E},
        AttributeCase{"set_negative", 0x07, [] { con_set_attribute(-1); }, 0xFF},
        AttributeCase{"normal", 0x4E, [] { con_normal_intensity(); }, 0x1F}),
    [](const ::testing::TestParamInfo<AttributeCase> &info) { return info.param.name; });

TEST_F(ConsoleStateTest, NormalIntensityRestoresTheStartUpAttributeAfterAnyChange) {
    console_state.normal_attribute = 0x1E;
    // After these two calls the attribute is 0x3F, which shares neither colour with 0x1E, so the
    // whole byte has to be restored.
    con_set_attribute(0x4F);
    con_set_background(3);
    con_normal_intensity();
    EXPECT_EQ(0x1E, console_state.attribute);
    EXPECT_EQ(0x1E, console_state.normal_attribute);
}

} // namespace
