// SPDX-License-Identifier: MIT
// Keyboard input through the recording fake: extended keys in two halves, the keyboard mode
// switched for a read and always put back, failures, and the key-waiting test.
#include "console/console.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace {

// Starting mode for tests that expect a switch. Both halves differ from RAW_NO_ECHO, so the mask
// set before the read and the mask put back after it can't be confused.
const USHORT ECHO_ON_ASCII = KEYBOARD_ECHO_ON | KEYBOARD_ASCII_MODE;
const USHORT RAW_NO_ECHO = KEYBOARD_ECHO_OFF | KEYBOARD_BINARY_MODE;
const UCHAR SCAN_UP = 72;
const UCHAR SCAN_ESC = 1;

class Keyboard : public ::testing::Test {
  protected:
    // The fake's key queue, keyboard mode and call log are shared by free functions, so exact call
    // counts hold only from a fresh start.
    void SetUp() override { fake_reset(); }
};

struct ExtendedCase {
    UCHAR lead;
    UCHAR scan;
};

TEST(KeyboardExtended, DeliversZeroThenScanCodeWithOneReadForEitherLead) {
    // The last pair has scan code 0. Whether a second half is pending must therefore be remembered
    // apart from its value: code that took a zero scan code for "nothing pending" would read the
    // keyboard and return 'x'.
    const ExtendedCase cases[] = {{0x00, 72}, {0x00, 80}, {0xE0, 72}, {0xE0, 77}, {0x00, 0}};
    for (const ExtendedCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "lead " << int(c.lead) << " scan " << int(c.scan));
        fake_reset();
        fake_push_key(c.lead, c.scan);
        fake_push_key('x', 45); // must stay queued: the second half reads nothing

        EXPECT_EQ(0, con_read_char());
        fake_clear_calls();
        EXPECT_EQ(c.scan, con_read_char());
        EXPECT_TRUE(fake_calls().empty()) << "second half must make no platform call";
        EXPECT_EQ(1u, fake_keys_queued());

        EXPECT_EQ('x', con_read_char()); // and the one after reads the keyboard again
        EXPECT_EQ(0u, fake_keys_queued());
        // The log was cleared after the first half, so the one read counted here is the read of
        // 'x'.
        EXPECT_EQ(1u, fake_count(FakeService::KbdCharIn));
    }
}

TEST_F(Keyboard, OrdinaryAndControlCharactersComeInOneCall) {
    // 0xDF lies just below the lead byte 0xE0 and must not be taken for one. 0xFF must come back
    // as 255, because a sign-extended byte would look like the -1 of a failed read.
    const UCHAR chars[] = {27, 'a', 13, 3, 0xDF, 0xFF};
    for (UCHAR ch : chars) {
        SCOPED_TRACE(int(ch));
        // The same nonzero scan code goes with each character, so only the character byte can
        // decide whether a key is extended.
        fake_push_key(ch, SCAN_ESC);
        EXPECT_EQ(ch, con_read_char());
    }
    EXPECT_EQ(6u, fake_count(FakeService::KbdCharIn));
}

TEST_F(Keyboard, ReadArgumentsAreWaitFlagAndHandleZero) {
    fake_push_key('a', 30);
    con_read_char();
    std::vector<FakeCall> reads = fake_calls_of(FakeService::KbdCharIn);
    ASSERT_EQ(1u, reads.size());
    EXPECT_EQ(IO_WAIT, reads[0].wait);
    EXPECT_EQ(0, reads[0].handle);
    std::vector<FakeCall> queries = fake_calls_of(FakeService::KbdGetStatus);
    ASSERT_EQ(1u, queries.size());
    // The status record carries its own length in cb, which has to be filled in before the query.
    EXPECT_EQ(10, int(queries[0].kbd.cb));
}

TEST_F(Keyboard, SwitchesToRawNoEchoForTheReadAndPutsTheModeBack) {
    fake_set_fs_mask(ECHO_ON_ASCII);
    fake_push_key('a', 30);
    EXPECT_EQ('a', con_read_char());

    const std::vector<FakeCall> &calls = fake_calls();
    // The order is query, switch, read, restore. The query comes first because it supplies the
    // mask that the last call puts back.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(FakeService::KbdGetStatus, calls[0].service);
    EXPECT_EQ(FakeService::KbdSetStatus, calls[1].service);
    EXPECT_EQ(RAW_NO_ECHO, int(calls[1].kbd.fsMask));
    EXPECT_EQ(FakeService::KbdCharIn, calls[2].service);
    EXPECT_EQ(FakeService::KbdSetStatus, calls[3].service);
    EXPECT_EQ(ECHO_ON_ASCII, int(calls[3].kbd.fsMask));
    EXPECT_EQ(ECHO_ON_ASCII, fake_fs_mask());
}

TEST_F(Keyboard, ModeWithOnlyOneOfTheTwoBitsIsStillSwitchedToExactlyRawNoEcho) {
    // Each mask lacks at least one wanted bit. The switch must also clear the opposite bits:
    // binary with echo on becomes binary with echo off, not both echo bits at once. The restore
    // passes the old mask unchanged, even when it is 0.
    const USHORT masks[] = {KEYBOARD_ECHO_OFF, KEYBOARD_BINARY_MODE | KEYBOARD_ECHO_ON, 0};
    for (USHORT mask : masks) {
        SCOPED_TRACE(mask);
        fake_reset();
        fake_set_fs_mask(mask);
        fake_push_key('a', 30);
        con_read_char();
        std::vector<FakeCall> sets = fake_calls_of(FakeService::KbdSetStatus);
        ASSERT_EQ(2u, sets.size());
        EXPECT_EQ(RAW_NO_ECHO, int(sets[0].kbd.fsMask));
        EXPECT_EQ(mask, int(sets[1].kbd.fsMask));
        EXPECT_EQ(mask, fake_fs_mask());
    }
}

TEST_F(Keyboard, AlreadyRawWithEchoOffLeavesTheModeAlone) {
    // Extra bits beside the two that matter do not force a switch.
    const USHORT masks[] = {RAW_NO_ECHO, RAW_NO_ECHO | 0x0100};
    for (USHORT mask : masks) {
        SCOPED_TRACE(mask);
        fake_reset();
        fake_set_fs_mask(mask);
        fake_push_key('a', 30);
        EXPECT_EQ('a', con_read_char());
        EXPECT_EQ(0u, fake_count(FakeService::KbdSetStatus));
        // The two calls are the status query and the read itself.
        EXPECT_EQ(2u, fake_calls().size());
    }
}

TEST_F(Keyboard, FailedReadPutsTheModeBackReturnsMinusOneAndLeavesNothingPending) {
    fake_set_fs_mask(ECHO_ON_ASCII);
    fake_refuse_next(FakeService::KbdCharIn, 1);
    EXPECT_EQ(-1, con_read_char());
    std::vector<FakeCall> sets = fake_calls_of(FakeService::KbdSetStatus);
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(ECHO_ON_ASCII, int(sets[1].kbd.fsMask));
    EXPECT_EQ(ECHO_ON_ASCII, fake_fs_mask());
    // The restore is the last call, so it also runs on the path where the read failed.
    EXPECT_EQ(FakeService::KbdSetStatus, fake_calls().back().service);

    // Nothing pending: the next call reads the keyboard again.
    fake_push_key('q', 16);
    fake_clear_calls();
    EXPECT_EQ('q', con_read_char());
    EXPECT_EQ(1u, fake_count(FakeService::KbdCharIn));
}

// With no mode known there is nothing to restore, so the switch is skipped altogether. The
// extended key shows that delivery in two halves does not depend on the query.
TEST_F(Keyboard, FailedStatusQueryReadsWithoutAnyModeChange) {
    fake_set_fs_mask(ECHO_ON_ASCII);
    fake_refuse_next(FakeService::KbdGetStatus, 1);
    fake_push_key(0, SCAN_UP);
    EXPECT_EQ(0, con_read_char());
    EXPECT_EQ(SCAN_UP, con_read_char());
    EXPECT_EQ(0u, fake_count(FakeService::KbdSetStatus));
    EXPECT_EQ(1u, fake_count(FakeService::KbdCharIn));
}

TEST_F(Keyboard, RefusedModeSwitchDoesNotStopTheReadAndIsStillPutBack) {
    fake_set_fs_mask(ECHO_ON_ASCII);
    fake_refuse_next(FakeService::KbdSetStatus, 1);
    fake_push_key('z', 44);
    EXPECT_EQ('z', con_read_char());
    std::vector<FakeCall> sets = fake_calls_of(FakeService::KbdSetStatus);
    // Only the first set is refused. The second is still attempted and succeeds, so the restore
    // does not depend on the switch having worked.
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(ECHO_ON_ASCII, int(sets[1].kbd.fsMask));
    EXPECT_EQ(0, sets[1].status);
}

TEST_F(Keyboard, KeyWaitingReportsSixtyFourWithoutRemovingOrSwitching) {
    EXPECT_EQ(0, con_key_waiting());
    fake_push_key('a', 30);
    // The result is the status bit itself, not 1, so callers should test for nonzero.
    EXPECT_EQ(KBDTRF_FINAL_CHAR_IN, con_key_waiting());
    EXPECT_EQ(1u, fake_keys_queued());
    EXPECT_EQ(0u, fake_count(FakeService::KbdSetStatus));
    EXPECT_EQ(0u, fake_count(FakeService::KbdCharIn));

    fake_refuse_next(FakeService::KbdPeek, 1);
    // A refused peek looks the same as an empty queue, but the key stays queued for the next read.
    EXPECT_EQ(0, con_key_waiting());
    EXPECT_EQ('a', con_read_char());
}

TEST_F(Keyboard, KeyWaitingSeesOnlyTheKeyboardWhileAScanCodeIsPending) {
    fake_push_key(0xE0, 80);
    EXPECT_EQ(0, con_read_char());
    // The pending half is held on the reading side, not in the keyboard queue. After con_read_char
    // returns 0, a caller must fetch the scan code without waiting for this function to report a
    // key.
    EXPECT_EQ(0, con_key_waiting());
    EXPECT_EQ(80, con_read_char());
}

} // namespace
