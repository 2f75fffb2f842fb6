// SPDX-License-Identifier: MIT
/* Clearing the window, scrolling a rectangle and the cursor shape, against the recording
 * fake: what lands on the screen and which platform calls it took. */
#include "tests/console/screen_test_setup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// SetUp makes this the current attribute, so blanks written by a clear or a scroll are expected to
// carry it.
const UCHAR CLEAR_ATTR = 0x1E; // yellow on blue

class ScreenOpsTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_screen_console(CLEAR_ATTR); }
};

// Every cell inside the rectangle is a blank in `attr`; every cell outside still has its mark.
void expect_only_rectangle_blank(int left, int top, int right, int bottom, UCHAR attr) {
    // Visits all 80 x 25 cells. ASSERT stops at the first wrong cell instead of reporting up to
    // 2000, but it returns only from this helper, and the calling test goes on.
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            if (inside(col, row, left, top, right, bottom)) {
                ASSERT_EQ(fake_glyph(col, row), ' ') << col << "," << row;
                ASSERT_EQ(fake_attr(col, row), attr) << col << "," << row;
            } else {
                ASSERT_EQ(fake_glyph(col, row), mark_glyph(row)) << col << "," << row;
                ASSERT_EQ(fake_attr(col, row), MARK_ATTR) << col << "," << row;
            }
        }
    }
}

void expect_all_marks_remain() {
    // A right edge of -1 with a left edge of 0 is an empty rectangle, so each cell is checked for
    // its mark and the attribute 0 is never compared.
    expect_only_rectangle_blank(0, 0, -1, -1, 0);
}

TEST_F(ScreenOpsTest, ClearingTheFullScreenIsOneCallOfAllCellsAtTheOrigin) {
    mark_screen();
    fake_set_cursor(40, 12);

    con_clear_window();

    const auto writes = fake_calls_of(FakeService::VioWrtNCell);
    ASSERT_EQ(writes.size(), 1u);
    // 80 columns x 25 rows. One write can cover them because the rows of a full-width window
    // follow each other without a gap.
    EXPECT_EQ(writes[0].length, 2000);
    EXPECT_EQ(writes[0].row, 0);
    EXPECT_EQ(writes[0].col, 0);
    // A cell is two bytes, the glyph first and then its attribute.
    EXPECT_EQ(writes[0].cell[0], ' ');
    EXPECT_EQ(writes[0].cell[1], CLEAR_ATTR);
    expect_only_rectangle_blank(0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1, CLEAR_ATTR);
    EXPECT_EQ(fake_cursor_col(), 0);
    EXPECT_EQ(fake_cursor_row(), 0);
}

struct PartialWindow {
    const char *name;
    int left, top, right, bottom; // 0-based absolute
};

// Test names show the case, not the record's bytes.
void PrintTo(const PartialWindow &c, std::ostream *os) {
    *os << c.name;
}

class PartialClearTest : public ScreenOpsTest,
                         public ::testing::WithParamInterface<PartialWindow> {};

TEST_P(PartialClearTest, ClearsRowByRowInTheCurrentAttributeAndHomesTheCursor) {
    const PartialWindow w = GetParam();
    set_window(w.left, w.top, w.right, w.bottom);
    mark_screen();
    // None of the windows has its top-left corner at 0,0, so a cursor that was not homed to the
    // window would be noticed.
    fake_set_cursor(0, 0);

    con_clear_window();

    const auto writes = fake_calls_of(FakeService::VioWrtNCell);
    // Window edges are inclusive, hence the + 1. "Inner" runs from column 22 to 53 and row 1 to
    // 20, which gives 20 writes of 32 cells. "AllColumnsSomeRows" is full width but still takes
    // four writes of 80, because only the full screen is cleared in one call.
    ASSERT_EQ(writes.size(), static_cast<size_t>(w.bottom - w.top + 1));
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].row, w.top + static_cast<int>(i));
        EXPECT_EQ(writes[i].col, w.left);
        EXPECT_EQ(writes[i].length, w.right - w.left + 1);
        EXPECT_EQ(writes[i].cell[1], CLEAR_ATTR);
    }
    expect_only_rectangle_blank(w.left, w.top, w.right, w.bottom, CLEAR_ATTR);
    EXPECT_EQ(fake_cursor_col(), w.left);
    EXPECT_EQ(fake_cursor_row(), w.top);
}

INSTANTIATE_TEST_SUITE_P(Windows, PartialClearTest,
                         ::testing::Values(PartialWindow{"OneCell", 4, 4, 4, 4},
                                           PartialWindow{"AllColumnsSomeRows", 0, 3, 79, 6},
                                           PartialWindow{"AllRowsSomeColumns", 10, 0, 20, 24},
                                           PartialWindow{"Inner", 22, 1, 53, 20},
                                           PartialWindow{"BottomRightCell", 79, 24, 79, 24}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScreenOpsTest, ClearingUsesTheAttributeCurrentAtTheCall) {
    set_window(2, 2, 5, 3);
    mark_screen();
    // Changed after the fixture set CLEAR_ATTR, so a clear that used an attribute remembered from
    // earlier would fail.
    con_set_attribute(0x70);
    con_clear_window();
    expect_only_rectangle_blank(2, 2, 5, 3, 0x70);
}

// The rectangle used by the scroll cases, with a margin of marked cells on every side.
const int SL = 10, ST = 5, SR = 30, SB = 9;

// passed_lines is the count that reaches the platform. It differs from lines only when lines is 0,
// which is passed as 255: more than the rectangle's height, so every row in it is blanked. A
// positive shift means that content moves up.
struct ScrollCase {
    const char *name;
    uint8_t direction;
    uint8_t lines;
    FakeService service;
    USHORT passed_lines;
    int shift; // source row = row + shift for moved rows
};

// Test names show the case, not the record's bytes.
void PrintTo(const ScrollCase &c, std::ostream *os) {
    *os << c.name;
}

class ScrollTest : public ScreenOpsTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, MovesOnlyTheRectangleAndFillsFreedRowsWithBlanks) {
    const ScrollCase c = GetParam();
    mark_screen();
    fake_set_cursor(3, 17);

    con_scroll(c.direction, SL, ST, SR, SB, c.lines);

    // A scroll is a single platform call. It neither reads nor sets the cursor, which is checked
    // at its old place at the end.
    ASSERT_EQ(fake_calls().size(), 1u);
    const FakeCall &call = fake_calls()[0];
    EXPECT_EQ(call.service, c.service);
    EXPECT_EQ(call.top, ST);
    EXPECT_EQ(call.left, SL);
    EXPECT_EQ(call.bottom, SB);
    EXPECT_EQ(call.right, SR);
    EXPECT_EQ(call.lines, c.passed_lines);
    EXPECT_EQ(call.cell[0], ' ');
    EXPECT_EQ(call.cell[1], CLEAR_ATTR);

    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            UCHAR glyph = mark_glyph(row);
            UCHAR attr = MARK_ATTR;
            if (inside(col, row, SL, ST, SR, SB)) {
                // For "UpOne", row 5 shows what was in row 6, while row 9 would need row 10, which
                // is outside the rectangle, and so becomes blank. For "DownOne" the shift is -1
                // and row 5 is the blank one.
                const int source = row + c.shift;
                // The test on lines is needed because a shift of 0 makes each row its own source,
                // which would wrongly expect an unchanged rectangle where everything is blanked.
                if (c.lines != 0 && source >= ST && source <= SB) {
                    // The attribute stays MARK_ATTR, since a moved cell takes its colour along and
                    // only freed rows get the current one.
                    glyph = mark_glyph(source);
                } else {
                    glyph = ' ';
                    attr = CLEAR_ATTR;
                }
            }
            ASSERT_EQ(fake_glyph(col, row), glyph) << col << "," << row;
            ASSERT_EQ(fake_attr(col, row), attr) << col << "," << row;
        }
    }
    EXPECT_EQ(fake_cursor_col(), 3);
    EXPECT_EQ(fake_cursor_row(), 17);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ScrollTest,
    ::testing::Values(ScrollCase{"UpOne", SCROLL_UP, 1, FakeService::VioScrollUp, 1, 1},
                      ScrollCase{"DownOne", SCROLL_DOWN, 1, FakeService::VioScrollDn, 1, -1},
                      ScrollCase{"UpTwo", SCROLL_UP, 2, FakeService::VioScrollUp, 2, 2},
                      ScrollCase{"UpZeroBlanksAll", SCROLL_UP, 0, FakeService::VioScrollUp, 255, 0},
                      ScrollCase{"DownZeroBlanksAll", SCROLL_DOWN, 0, FakeService::VioScrollDn, 255,
                                 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScreenOpsTest, ScrollInAnUnknownDirectionDoesNothing) {
    mark_screen();
    for (uint8_t direction : {uint8_t{2}, uint8_t{255}}) {
        con_scroll(direction, SL, ST, SR, SB, 1);
        // A count of 0 is tried too, so blanking the whole rectangle also requires a known
        // direction.
        con_scroll(direction, SL, ST, SR, SB, 0);
    }
    EXPECT_TRUE(fake_calls().empty());
    expect_all_marks_remain();
}

// The cursor record in plain fields: the platform record is packed, and its members cannot
// be bound to the references the assertion macros take.
struct Shape {
    int start, end, cx, attr;
    bool operator==(const Shape &o) const {
        return start == o.start && end == o.end && cx == o.cx && attr == o.attr;
    }
};

// Lets a failed comparison print the fields.
std::ostream &operator<<(std::ostream &out, const Shape &s) {
    return out << "{" << s.start << ".." << s.end << " cx " << s.cx << " attr " << s.attr << "}";
}

Shape current_shape() {
    const VIOCURSORINFO c = fake_cursor_shape();
    return Shape{c.yStart, c.cEnd, c.cx, c.attr};
}

const int VISIBLE = 1;
// This is -1 in the record's unsigned 16-bit attribute field, which reads as 65535 once copied to
// an int.
const int HIDDEN = 0xFFFF;

struct ShapeCase {
    const char *name;
    USHORT rows, vres;
    int normal_start, normal_end;
    int solid_end;
};

// Test names show the case, not the record's bytes.
void PrintTo(const ShapeCase &c, std::ostream *os) {
    *os << c.name;
}

class CursorShapeTest : public ScreenOpsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(CursorShapeTest, ShapesFollowTheCellHeightOfTheMode) {
    const ShapeCase c = GetParam();
    fake_set_mode(0, 4, 80, c.rows, c.vres);
    fake_clear_calls();

    con_set_cursor_shape(CURSOR_NORMAL);
    EXPECT_EQ(current_shape(), (Shape{c.normal_start, c.normal_end, 0, VISIBLE}));
    con_set_cursor_shape(CURSOR_SOLID);
    EXPECT_EQ(current_shape(), (Shape{0, c.solid_end, 0, VISIBLE}));

    const auto queries = fake_calls_of(FakeService::VioGetMode);
    // One query for each shape set: the height is not kept between calls, so a change of mode
    // takes effect at the next call.
    ASSERT_EQ(queries.size(), 2u);
    // Copied to an int first because the assertion macros cannot bind a reference to a packed
    // member.
    const int record_length = queries[0].mode.cb;
    EXPECT_EQ(record_length, 34);
}

INSTANTIATE_TEST_SUITE_P(
    CellHeights, CursorShapeTest,
    ::testing::Values(ShapeCase{"Height16", 25, 400, 14, 15, 15},
                      ShapeCase{"Height14", 25, 350, 12, 13, 13},
                      ShapeCase{"Height9", 25, 225, 7, 8, 8},
                      ShapeCase{"Height8", 50, 400, 7, 7, 7},
                      ShapeCase{"Height8From43Rows", 43, 350, 7, 7, 7},
                      // 16-bit fields: a zero cell height wraps rather than going negative.
                      ShapeCase{"Height0", 25, 10, 0xFFFF, 0xFFFF, 0xFFFF}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScreenOpsTest, HiddenThenNormalBringsBackTheUnderlineAtTheSamePlace) {
    fake_set_cursor(12, 7);
    fake_clear_calls();

    con_set_cursor_shape(CURSOR_HIDDEN);
    EXPECT_EQ(current_shape(), (Shape{0, 0, 0, HIDDEN}));
    EXPECT_EQ(fake_count(FakeService::VioGetMode), 1u); // queried for the hidden shape too

    con_set_cursor_shape(CURSOR_NORMAL);
    EXPECT_EQ(current_shape(), (Shape{14, 15, 0, VISIBLE}));
    EXPECT_EQ(fake_cursor_col(), 12);
    EXPECT_EQ(fake_cursor_row(), 7);
    // The position survives because changing the shape never sets it.
    EXPECT_EQ(fake_count(FakeService::VioSetCurPos), 0u);
}

// Without a usable mode there is no cell height to divide out: the standard 16-line cell
// is assumed instead.
TEST_F(ScreenOpsTest, AnUnusableModeFallsBackToTheStandardCellHeight) {
    fake_refuse_always(FakeService::VioGetMode);
    con_set_cursor_shape(CURSOR_NORMAL);
    EXPECT_EQ(current_shape(), (Shape{14, 15, 0, VISIBLE}));
    fake_accept(FakeService::VioGetMode);

    fake_set_mode(0, 4, 80, 0, 400);
    con_set_cursor_shape(CURSOR_SOLID);
    EXPECT_EQ(current_shape(), (Shape{0, 15, 0, VISIBLE}));
}

TEST_F(ScreenOpsTest, AnUnknownShapeLeavesTheCursorAsItWas) {
    con_set_cursor_shape(CURSOR_SOLID);
    const Shape before = current_shape();
    fake_clear_calls();
    // 256 + CURSOR_HIDDEN would equal CURSOR_HIDDEN if the argument were cut to 8 bits, so the
    // whole int has to be compared.
    for (int shape : {3, -1, 256 + CURSOR_HIDDEN})
        con_set_cursor_shape(shape);
    EXPECT_EQ(fake_count(FakeService::VioSetCurType), 0u);
    EXPECT_EQ(current_shape(), before);
}

} // namespace
