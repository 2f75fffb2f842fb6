// SPDX-License-Identifier: MIT
// The console start-up, called directly on a zeroed state: each of its three endings, the
// platform calls it makes, and the screen size and attribute it records.
#include "console/console.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace {

// The two types differ in bit 0x02 alone: clearing it turns 0x03 into 0x01, which is how the
// graphics tests tell the switched mode from the reported one.
const UCHAR kGraphics = 0x03; // colour, graphics
const UCHAR kText = 0x01;     // colour, text

// The start-up has already run once before main, so the state is zeroed again here. A field that
// still reads 0 after con_startup() was not written by it, which the test for the untouched state
// relies on.
class VideoStartup : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_reset();
        console_state = ConsoleState{};
    }
};

// Compares field by field so that a failure names the field. The brace lists passed in give the
// window as left, top, right, bottom, then the two attributes, then rows before columns: a 100 x
// 37 screen ends in 37, 100.
void expect_state(const ConsoleState &want) {
    const ConsoleState &s = console_state;
    EXPECT_EQ(want.win_left, s.win_left);
    EXPECT_EQ(want.win_top, s.win_top);
    EXPECT_EQ(want.win_right, s.win_right);
    EXPECT_EQ(want.win_bottom, s.win_bottom);
    EXPECT_EQ(want.attribute, s.attribute);
    EXPECT_EQ(want.normal_attribute, s.normal_attribute);
    EXPECT_EQ(want.screen_rows, s.screen_rows);
    EXPECT_EQ(want.screen_cols, s.screen_cols);
}

// Keeps only the order of the calls. Callers compare the whole list, so an extra, missing or
// reordered call fails the test.
std::vector<FakeService> services_called() {
    std::vector<FakeService> services;
    for (const FakeCall &call : fake_calls())
        services.push_back(call.service);
    return services;
}

TEST_F(VideoStartup, RefusedQueryGivesFixedDefaultsAndNoFurtherCall) {
    // A size unlike 80 x 25, so that the expected defaults cannot have come from the screen.
    fake_set_mode(kText, 4, 132, 43, 688);
    fake_refuse_always(FakeService::VioGetMode);
    con_startup();
    expect_state({0, 0, 79, 24, 0x07, 0x07, 25, 80});
    EXPECT_EQ(std::vector<FakeService>{FakeService::VioGetMode}, services_called());
}

TEST_F(VideoStartup, TextModeTakesTheAttributeOfTheCellUnderTheCursor) {
    // Away from the top left corner, so that a swapped row and column or a read of cell 0,0 would
    // show.
    fake_set_cursor(10, 4);
    fake_put_cell(10, 4, 'A', 0x1E);
    con_startup();
    expect_state({0, 0, 79, 24, 0x1E, 0x1E, 25, 80});

    const std::vector<FakeService> expected = {FakeService::VioGetMode, FakeService::VioGetCurPos,
                                               FakeService::VioReadCellStr};
    EXPECT_EQ(expected, services_called());
    const FakeCall &query = fake_calls().at(0);
    // The unary plus promotes byte fields to int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(34, +query.mode.cb);
    EXPECT_EQ(0, query.handle);
    const FakeCall &read = fake_calls().at(2);
    EXPECT_EQ(4, read.row);
    EXPECT_EQ(10, read.col);
    // One cell: its character byte and its attribute byte.
    EXPECT_EQ(2, read.length);
    EXPECT_EQ(0, read.handle);
}

struct CellCase {
    UCHAR cell_attribute;
    uint8_t initial_attribute;
};

// Test names show the case, not the record's bytes.
void PrintTo(const CellCase &c, std::ostream *os) {
    *os << +c.cell_attribute << " " << +c.initial_attribute;
}

class StartupCellAttribute : public VideoStartup, public ::testing::WithParamInterface<CellCase> {};

// The top bit goes and the other seven stay: 0x9E becomes 0x1E, while 0x70 has no top bit and is
// kept. Both the current and the normal attribute take the result.
TEST_P(StartupCellAttribute, DropsOnlyTheBlinkBit) {
    fake_put_cell(0, 0, ' ', GetParam().cell_attribute);
    con_startup();
    EXPECT_EQ(GetParam().initial_attribute, console_state.attribute);
    EXPECT_EQ(GetParam().initial_attribute, console_state.normal_attribute);
}

// 0x80 must give 0x00: a result of zero is a valid attribute and is not replaced by the default
// 0x07.
INSTANTIATE_TEST_SUITE_P(Cases, StartupCellAttribute,
                         ::testing::Values(CellCase{0x9E, 0x1E}, CellCase{0xFF, 0x7F},
                                           CellCase{0x80, 0x00}, CellCase{0x70, 0x70}));

TEST_F(VideoStartup, RefusedCellReadGivesAttribute7) {
    // Not 0x07, so the expected attribute can only be the fallback. The size still comes from the
    // mode query, which succeeded.
    fake_put_cell(0, 0, ' ', 0x1E);
    fake_refuse_always(FakeService::VioReadCellStr);
    con_startup();
    expect_state({0, 0, 79, 24, 0x07, 0x07, 25, 80});
}

// The two cells carry different attributes, so the result tells which one was read: 0x4F would
// mean the cursor position was used after all.
TEST_F(VideoStartup, FailedCursorQueryReadsTheTopLeftCell) {
    fake_set_cursor(10, 4);
    fake_put_cell(10, 4, ' ', 0x4F);
    fake_put_cell(0, 0, ' ', 0x2E);
    fake_refuse_always(FakeService::VioGetCurPos);
    con_startup();
    EXPECT_EQ(0x2E, console_state.attribute);
}

struct SizeCase {
    USHORT cols, rows;
};

// Test names show the case, not the record's bytes.
void PrintTo(const SizeCase &c, std::ostream *os) {
    *os << c.cols << "x" << c.rows;
}

class StartupTextModeSize : public VideoStartup, public ::testing::WithParamInterface<SizeCase> {};

// The window edges are 0-based and inclusive, so 132 x 43 gives a right edge of 131 and a bottom
// edge of 42. No mode is set, because a text mode is kept as found.
TEST_P(StartupTextModeSize, RecordsTheSizeAsReportedAndCoversIt) {
    const SizeCase &c = GetParam();
    fake_set_mode(kText, 4, c.cols, c.rows, static_cast<USHORT>(c.rows * 16));
    con_startup();
    EXPECT_EQ(c.cols, console_state.screen_cols);
    EXPECT_EQ(c.rows, console_state.screen_rows);
    EXPECT_EQ(0, console_state.win_left);
    EXPECT_EQ(0, console_state.win_top);
    EXPECT_EQ(c.cols - 1, console_state.win_right);
    EXPECT_EQ(c.rows - 1, console_state.win_bottom);
    EXPECT_EQ(0u, fake_count(FakeService::VioSetMode));
}

// 255 is the largest value a byte holds; its window edges are 254.
INSTANTIATE_TEST_SUITE_P(Cases, StartupTextModeSize,
                         ::testing::Values(SizeCase{132, 25}, SizeCase{80, 30}, SizeCase{132, 43},
                                           SizeCase{40, 25}, SizeCase{255, 255}));

// After a switch the attribute is the fixed 0x07, since no cell is read to supply another.
TEST_F(VideoStartup, GraphicsModeWhoseTextFormIsAcceptedTakesThatSize) {
    fake_set_mode(kGraphics, 4, 100, 37, 480);
    con_startup();
    expect_state({0, 0, 99, 36, 0x07, 0x07, 37, 100});

    const std::vector<FakeService> expected = {FakeService::VioGetMode, FakeService::VioSetMode};
    EXPECT_EQ(expected, services_called()) << "no cursor query or cell read after a switch";
    const VIOMODEINFO set = fake_calls().at(1).mode;
    EXPECT_EQ(8, +set.cb);
    EXPECT_EQ(kText, +set.fbType) << "only the graphics bit is cleared";
    EXPECT_EQ(4, +set.color);
    EXPECT_EQ(100, +set.col);
    EXPECT_EQ(37, +set.row);
    EXPECT_EQ(0, +set.vres) << "only the first 8 bytes of the answer are passed on";
    EXPECT_EQ(kText, fake_mode().fbType);
}

TEST_F(VideoStartup, GraphicsModeFallsBackTo80By25) {
    // The extra type bit 0x04 and colour 2 must survive: 0x07 without the graphics bit is 0x05, in
    // the first attempt and in the fallback alike.
    fake_set_mode(kGraphics | 0x04, 2, 100, 37, 480);
    fake_refuse_mode_size(100, 37);
    con_startup();
    expect_state({0, 0, 79, 24, 0x07, 0x07, 25, 80});

    const std::vector<FakeCall> sets = fake_calls_of(FakeService::VioSetMode);
    ASSERT_EQ(2u, sets.size());
    EXPECT_NE(0, sets[0].status);
    EXPECT_EQ(0, sets[1].status);
    EXPECT_EQ(8, +sets[1].mode.cb);
    EXPECT_EQ(kText | 0x04, +sets[1].mode.fbType) << "type and colour as in the first attempt";
    EXPECT_EQ(2, +sets[1].mode.color);
    EXPECT_EQ(80, +sets[1].mode.col);
    EXPECT_EQ(25, +sets[1].mode.row);
}

// The reported size is already 80 x 25, yet the fallback is still tried after the first refusal,
// hence two set calls. With both refused, nothing is stored, not even the defaults a refused query
// gives.
TEST_F(VideoStartup, NoTextModeAcceptedLeavesTheStateAsLoaded) {
    fake_set_mode(kGraphics, 4, 80, 25, 480);
    fake_refuse_always(FakeService::VioSetMode);
    con_startup();
    expect_state(ConsoleState{});
    const std::vector<FakeService> expected = {FakeService::VioGetMode, FakeService::VioSetMode,
                                               FakeService::VioSetMode};
    EXPECT_EQ(expected, services_called());
}

} // namespace
