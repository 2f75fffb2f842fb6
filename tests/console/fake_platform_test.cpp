// SPDX-License-Identifier: MIT
// The recording fake behaves as the platform does for the console: screen writes, cursor,
// scrolling, cell reads, refusals, mode and keyboard.
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace {

// The fake's state is reached through free functions and not held in the fixture, so the reset in
// SetUp is what keeps one test's cells, refusals and recorded calls out of the next.
class FakePlatform : public ::testing::Test {
  protected:
    void SetUp() override { fake_reset(); }
};

// Differs from the blank screen's 0x07, so a written cell can be told from an untouched one by its
// attribute.
const UCHAR kAttr = 0x1E;

TEST_F(FakePlatform, ResetGivesABlank80By25TextScreenAndCookedKeyboard) {
    // One change of each kind comes first, so the reset has something to undo. If the refusal of
    // VioGetMode survived, the ASSERT below would fail.
    fake_put_cell(3, 3, 'x', 0x4F);
    fake_set_fs_mask(0x0006);
    fake_push_key('a', 30);
    fake_refuse_always(FakeService::VioGetMode);
    fake_reset();

    VIOMODEINFO mode{};
    mode.cb = sizeof mode;
    ASSERT_EQ(0, VioGetMode(&mode, 0));
    // The unary plus makes an int value of the field, so the macro, which takes its arguments by
    // reference, binds to a temporary and prints a number even for a byte-sized field.
    EXPECT_EQ(0, +mode.fbType & VGMT_GRAPHICS);
    EXPECT_EQ(4, +mode.color);
    EXPECT_EQ(80, +mode.col);
    EXPECT_EQ(25, +mode.row);
    EXPECT_EQ(400, +mode.vres);
    EXPECT_EQ(' ', fake_glyph(3, 3));
    EXPECT_EQ(0x07, fake_attr(3, 3));
    EXPECT_EQ(KEYBOARD_ECHO_ON | KEYBOARD_ASCII_MODE, fake_fs_mask());
    EXPECT_EQ(0u, fake_keys_queued());
    // The one entry is the VioGetMode call above; the fake_ helpers used since the reset leave no
    // record.
    EXPECT_EQ(1u, fake_calls().size());
}

TEST_F(FakePlatform, StringWriteContinuesOnNextRowAndStopsAtScreenEnd) {
    // After the length come the row and then the column. From column 78 of row 0 two characters
    // fit, so 'c' and 'd' land in row 1.
    ASSERT_EQ(0, VioWrtCharStrAtt("abcd", 4, 0, 78, &kAttr, 0));
    EXPECT_EQ('a', fake_glyph(78, 0));
    EXPECT_EQ('b', fake_glyph(79, 0));
    EXPECT_EQ('c', fake_glyph(0, 1));
    EXPECT_EQ('d', fake_glyph(1, 1));
    EXPECT_EQ(kAttr, fake_attr(1, 1));
    EXPECT_EQ(0x07, fake_attr(2, 1));

    // Starts on the last cell of the screen, where only 'x' fits; the call still returns 0.
    ASSERT_EQ(0, VioWrtCharStrAtt("xyz", 3, 24, 79, &kAttr, 0));
    EXPECT_EQ('x', fake_glyph(79, 24));
    EXPECT_EQ(' ', fake_glyph(0, 0)); // nothing wraps round to the top

    const FakeCall call = fake_calls_of(FakeService::VioWrtCharStrAtt).at(0);
    EXPECT_EQ("abcd", call.chars);
    EXPECT_EQ(kAttr, call.attr);
    EXPECT_EQ(0, call.row);
    EXPECT_EQ(78, call.col);
}

// With the platform's codes: the row is checked first, then the column.
TEST_F(FakePlatform, StartOutsideTheScreenIsRefusedAndWritesNothing) {
    const UCHAR cell[2] = {'#', 0x70};
    UCHAR read[4] = {};
    USHORT length = sizeof read;
    EXPECT_EQ(ERROR_VIO_ROW, VioWrtCharStrAtt("a", 1, 25, 0, &kAttr, 0));
    EXPECT_EQ(ERROR_VIO_COL, VioWrtCharStrAtt("a", 1, 0, 80, &kAttr, 0));
    // The only call here with both coordinates out of range, so it is the one that pins the order
    // of the checks.
    EXPECT_EQ(ERROR_VIO_ROW, VioWrtNCell(cell, 5, 25, 80, 0));
    EXPECT_EQ(ERROR_VIO_COL, VioWrtNCell(cell, 5, 0, 80, 0));
    EXPECT_EQ(ERROR_VIO_COL, VioReadCellStr(read, &length, 0, 80, 0));
    for (int row = 0; row < fake_rows(); ++row)
        EXPECT_EQ(std::string(80, ' '), fake_row_text(row));

    EXPECT_EQ(ERROR_VIO_COL, VioSetCurPos(3, 80, 0));
    EXPECT_EQ(0, VioSetCurPos(3, 79, 0));
    // Comes after the accepted move to row 3, column 79, so the position read back also shows that
    // a refused move leaves the cursor where it was.
    EXPECT_EQ(ERROR_VIO_ROW, VioSetCurPos(25, 0, 0));
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, 0);
    EXPECT_EQ(3, row);
    EXPECT_EQ(79, col);
}

TEST_F(FakePlatform, CellFillWrapsAndRecordsTheCell) {
    const UCHAR cell[2] = {'#', 0x70};
    // Three cells from column 79 of row 5 are one cell there and two at the start of row 6, which
    // leaves column 2 of row 6 blank.
    ASSERT_EQ(0, VioWrtNCell(cell, 3, 5, 79, 0));
    EXPECT_EQ('#', fake_glyph(79, 5));
    EXPECT_EQ(0x70, fake_attr(1, 6));
    EXPECT_EQ(' ', fake_glyph(2, 6));
    const FakeCall call = fake_calls_of(FakeService::VioWrtNCell).at(0);
    EXPECT_EQ('#', call.cell[0]);
    EXPECT_EQ(0x70, call.cell[1]);
    EXPECT_EQ(3, call.length);
}

// Rows 0..4 hold 'A'..'E' across the screen; rows 1..3 scroll from column 2 to a right edge
// past the screen, so column 0 never moves and column 79 moves with column 2.
struct ScrollCase {
    FakeService service;
    // May exceed the three rows of the rectangle; 3 and 9 both clear it entirely.
    USHORT lines;
    const char *column_2; // glyphs of rows 0..4 at column 2 afterwards
};

// FakePlatform brings the reset before each case, and WithParamInterface brings GetParam.
class FakeScroll : public FakePlatform, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(FakeScroll, MovesTheRectangleAndFillsFreedRows) {
    const ScrollCase &c = GetParam();
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 80; ++col)
            fake_put_cell(col, row, static_cast<UCHAR>('A' + row), 0x07);
    const UCHAR fill[2] = {'.', 0x2F};
    const auto service = c.service == FakeService::VioScrollUp ? VioScrollUp : VioScrollDn;
    // The rectangle is top 1, left 2, bottom 3, right 500. Scrolling up by 1 turns its rows B, C,
    // D into C, D and a filled row, so column 2 reads "ACD.E".
    ASSERT_EQ(0, service(1, 2, 3, 500, c.lines, fill, 0));
    std::string column_2, column_79, column_0;
    for (int row = 0; row < 5; ++row) {
        column_2 += static_cast<char>(fake_glyph(2, row));
        column_79 += static_cast<char>(fake_glyph(79, row));
        column_0 += static_cast<char>(fake_glyph(0, row));
    }
    EXPECT_EQ(c.column_2, column_2);
    EXPECT_EQ(c.column_2, column_79);
    EXPECT_EQ("ABCDE", column_0);
    // Scrolling up frees rows from the bottom of the rectangle and scrolling down from its top, so
    // this row is filled whatever the line count.
    const int freed_row = c.service == FakeService::VioScrollUp ? 3 : 1;
    EXPECT_EQ(0x2F, fake_attr(2, freed_row));
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeScroll,
                         ::testing::Values(ScrollCase{FakeService::VioScrollUp, 1, "ACD.E"},
                                           ScrollCase{FakeService::VioScrollDn, 1, "A.BCE"},
                                           ScrollCase{FakeService::VioScrollUp, 2, "AD..E"},
                                           ScrollCase{FakeService::VioScrollUp, 3, "A...E"},
                                           ScrollCase{FakeService::VioScrollDn, 9, "A...E"}));

TEST_F(FakePlatform, CellReadCopiesTheLengthAskedAndFewerAtTheScreenEnd) {
    fake_put_cell(10, 4, 'Q', 0x9E);
    fake_put_cell(79, 24, 'Z', 0x21);
    UCHAR cells[4] = {};
    USHORT length = 2;
    // The length counts bytes, and a cell takes two: the glyph, then the attribute.
    ASSERT_EQ(0, VioReadCellStr(cells, &length, 4, 10, 0));
    EXPECT_EQ(2, length);
    EXPECT_EQ('Q', cells[0]);
    EXPECT_EQ(0x9E, cells[1]);

    // Asks for two cells at the last cell of the screen. Only one exists, so the length comes back
    // as 2.
    length = 4;
    ASSERT_EQ(0, VioReadCellStr(cells, &length, 24, 79, 0));
    EXPECT_EQ(2, length);
    EXPECT_EQ('Z', cells[0]);
    EXPECT_EQ(0x21, cells[1]);

    EXPECT_NE(0, VioReadCellStr(cells, &length, 25, 0, 0));
    // The record keeps the 4 bytes asked for, although the caller's length was rewritten to 2.
    EXPECT_EQ(4, fake_calls_of(FakeService::VioReadCellStr).at(1).length);
}

TEST_F(FakePlatform, RefusalsAlwaysOrForTheNextCalls) {
    USHORT row = 0, col = 0;
    // The count runs out by itself: the third call succeeds without fake_accept.
    fake_refuse_next(FakeService::VioGetCurPos, 2);
    EXPECT_NE(0, VioGetCurPos(&row, &col, 0));
    EXPECT_NE(0, VioGetCurPos(&row, &col, 0));
    EXPECT_EQ(0, VioGetCurPos(&row, &col, 0));

    fake_refuse_always(FakeService::DosBeep);
    EXPECT_NE(0u, DosBeep(3000, 100));
    EXPECT_NE(0u, DosBeep(3000, 100));
    fake_accept(FakeService::DosBeep);
    EXPECT_EQ(0u, DosBeep(3000, 100));

    const std::vector<FakeCall> beeps = fake_calls_of(FakeService::DosBeep);
    ASSERT_EQ(3u, beeps.size());
    // Refused calls are recorded too, each with the status it returned, so a refusal does not
    // shift the indexes.
    EXPECT_NE(0, beeps[0].status);
    EXPECT_EQ(0, beeps[2].status);
    EXPECT_EQ(3000u, beeps[2].frequency);
    EXPECT_EQ(100u, beeps[2].duration);
}

// Each refusal returns a code the platform's service returns for it.
TEST_F(FakePlatform, RefusalsReturnThePlatformsCodes) {
    KBDKEYINFO key{};
    KBDINFO info{};
    // Down to the read from the empty queue, the calls are refused for their arguments or the
    // fake's state; the later ones are refused because the test orders it.
    EXPECT_EQ(ERROR_VIO_INVALID_PARMS, VioWrtCharStrAtt("a", 1, 0, 0, nullptr, 0));
    EXPECT_EQ(ERROR_VIO_INVALID_PARMS, VioSetCurType(nullptr, 0));
    EXPECT_EQ(ERROR_VIO_INVALID_PARMS, VioScrollUp(0, 0, 24, 79, 1, nullptr, 0));
    EXPECT_EQ(CONHUE_ERROR_KBD_PARAMETER, KbdGetStatus(nullptr, 0));
    EXPECT_EQ(CONHUE_ERROR_KBD_PARAMETER, KbdCharIn(nullptr, IO_WAIT, 0));
    EXPECT_EQ(CONHUE_ERROR_KBD_READ, KbdCharIn(&key, IO_WAIT, 0)); // nothing queued

    fake_refuse_always(FakeService::VioSetMode);
    VIOMODEINFO mode = fake_mode();
    EXPECT_EQ(ERROR_VIO_MODE, VioSetMode(&mode, 0));
    fake_refuse_always(FakeService::KbdPeek);
    EXPECT_EQ(CONHUE_ERROR_KBD_READ, KbdPeek(&key, 0));
    fake_refuse_always(FakeService::KbdSetStatus);
    EXPECT_EQ(CONHUE_ERROR_KBD_PARAMETER, KbdSetStatus(&info, 0));
    fake_refuse_always(FakeService::DosBeep);
    EXPECT_EQ(CONHUE_ERROR_BEEP_FREQUENCY, DosBeep(3000, 100));
}

TEST_F(FakePlatform, ModeIsReportedAndSetPerRequestedSize) {
    fake_set_mode(0x03, 4, 132, 43, 688);
    // Applies to setting a mode only: the screen already has this size, and VioGetMode still
    // reports it.
    fake_refuse_mode_size(132, 43);
    VIOMODEINFO mode{};
    // Eight bytes reach as far as the row field; vres lies beyond them and keeps its zero.
    mode.cb = 8;
    ASSERT_EQ(0, VioGetMode(&mode, 0));
    EXPECT_EQ(8, +mode.cb);
    EXPECT_EQ(0x03, +mode.fbType);
    EXPECT_EQ(132, +mode.col);
    EXPECT_EQ(43, +mode.row);
    EXPECT_EQ(0, +mode.vres) << "only cb bytes are filled";

    // The structure still asks for 132 by 43, the refused size. Changing it to 80 by 25 is what
    // gets the second call accepted.
    mode.fbType = 0x01;
    EXPECT_NE(0, VioSetMode(&mode, 0));
    mode.col = 80;
    mode.row = 25;
    ASSERT_EQ(0, VioSetMode(&mode, 0));
    EXPECT_EQ(80, fake_cols());
    EXPECT_EQ(25, fake_rows());
    EXPECT_EQ(0x01, +fake_mode().fbType);
    const std::vector<FakeCall> sets = fake_calls_of(FakeService::VioSetMode);
    ASSERT_EQ(2u, sets.size());
    // The record holds the mode as it was at the call, so it still shows 132 after the caller's
    // structure was changed to 80.
    EXPECT_EQ(132, +sets[0].mode.col);
    EXPECT_EQ(8, +sets[1].mode.cb);
}

TEST_F(FakePlatform, KeyboardQueueStatusAndCursorShape) {
    KBDKEYINFO key{};
    // Peeking at an empty queue succeeds and reports it through a zero fbStatus, whereas a read
    // returns an error.
    EXPECT_EQ(0, KbdPeek(&key, 0));
    EXPECT_EQ(0, +key.fbStatus);
    EXPECT_NE(0, KbdCharIn(&key, IO_WAIT, 0)) << "an empty queue fails instead of waiting";

    fake_push_key(0xE0, 72);
    // A peek leaves the key in the queue; only KbdCharIn takes it out.
    EXPECT_EQ(0, KbdPeek(&key, 0));
    EXPECT_EQ(KBDTRF_FINAL_CHAR_IN, +key.fbStatus);
    EXPECT_EQ(1u, fake_keys_queued());
    ASSERT_EQ(0, KbdCharIn(&key, IO_WAIT, 0));
    EXPECT_EQ(0xE0, +key.chChar);
    EXPECT_EQ(72, +key.chScan);
    EXPECT_EQ(0u, fake_keys_queued());

    KBDINFO info{};
    info.cb = sizeof info;
    ASSERT_EQ(0, KbdGetStatus(&info, 0));
    EXPECT_EQ(KEYBOARD_ECHO_ON | KEYBOARD_ASCII_MODE, +info.fsMask);
    info.fsMask = KEYBOARD_ECHO_OFF | KEYBOARD_BINARY_MODE;
    ASSERT_EQ(0, KbdSetStatus(&info, 0));
    EXPECT_EQ(KEYBOARD_ECHO_OFF | KEYBOARD_BINARY_MODE, fake_fs_mask());
    EXPECT_EQ(KEYBOARD_ECHO_OFF | KEYBOARD_BINARY_MODE,
              +fake_calls_of(FakeService::KbdSetStatus).at(0).kbd.fsMask);

    VIOCURSORINFO shape{13, 14, 1, 0xFFFF};
    ASSERT_EQ(0, VioSetCurType(&shape, 0));
    EXPECT_EQ(0xFFFF, +fake_cursor_shape().attr);
    EXPECT_EQ(13, +fake_calls_of(FakeService::VioSetCurType).at(0).cursor.yStart);
}

} // namespace
