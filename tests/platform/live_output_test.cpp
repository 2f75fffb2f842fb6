// SPDX-License-Identifier: MIT
// Frames that follow the writes and standard output on the screen, end to end: a small
// program on a pseudo-terminal of the test's own, whose output is fed into the test
// emulator. The test never waits for a key wait or the exit to see the screen.
#include "tests/support/live_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The live program with these arguments, its standard error into a file.
LiveOptions live_program(const std::vector<std::string> &arguments) {
    LiveOptions options;
    options.program = LIVE_PROGRAM;
    options.arguments = arguments;
    return options;
}

TEST(FramesFollowTheWrites, TextShowsWhileTheProgramIsBlocked) {
    LiveRun run(live_program({"block"}));
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(run.wait_for("Working..."))
        << "the text written before a blocking read never reached the terminal";
    run.release();
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    EXPECT_EQ(run.shell_row(0), "Working... done");
}

TEST(FramesFollowTheWrites, TheLastLineOfABurstShowsWhenTheProgramGoesQuiet) {
    LiveRun run(live_program({"burst", "20000"}));
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(run.wait_for("line 20000"));
    EXPECT_FALSE(run.shows("line 19990")) << "the window shows more than its 10 rows";
    run.release();
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
}

// A bell presents its screen first, and the call returns only once the frame is written: the
// program ends with _exit right after it, and no exit handler writes anything, yet the text
// and then the bell are on the terminal.
TEST(FramesFollowTheWrites, ABellGoesOutAfterItsScreenBeforeTheCallReturns) {
    LiveRun run(live_program({"bell"}));
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    const size_t text = run.sent.find("Ring");
    ASSERT_NE(text, std::string::npos) << "the screen before the bell was not written";
    EXPECT_NE(run.sent.find('\a', text), std::string::npos) << "the bell did not follow it";
}

TEST(StandardOutput, APrintfPromptBeforeAKeyWaitIsOnTheScreen) {
    LiveRun run(live_program({"prompt"}));
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(run.wait_for("Press any key")) << "the prompt without a new line is not shown";
    run.type("x");
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    EXPECT_EQ(run.shell_row(0), "Press any key got 120");
}

// printf, a child's output and a raw write(1) land in the model at its cursor, one after
// the other; the program hears that its standard output is a terminal; what it printed last,
// without a new line and without a flush, is on the kept screen that stays on the shell's.
TEST(StandardOutput, EveryKindOfOutputLandsOnTheScreenAtTheCursor) {
    LiveRun run(live_program({"stdout"}));
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    const char *const kept[] = {
        "", "", "isatty=1", "a       b", "from a child", "raw", "console last words", ""};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(run.shell_row(r), kept[r]) << "row " << r;
}

} // namespace
