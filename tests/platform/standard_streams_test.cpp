// SPDX-License-Identifier: MIT
// The screen and the keyboard are the terminal's, whatever standard input, output and error
// are: a redirected stdout gets only what the program printed and a piped stdin is left to
// the program, the terminal is lent to a command run from the program and taken back, a
// line printed before an ending signal stays with the kept screen, a redirected stderr
// fills as it is written, and stdio, raw writes and the console reach the screen in the
// order they were written. End to end, with a small program on a pseudo-terminal.
#include "tests/support/live_checks.h"
#include "tests/support/live_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto ENDS_WITHIN = 15s;

LiveOptions edge_program(const std::vector<std::string> &arguments) {
    return program_options(EDGE_PROGRAM, arguments);
}

// ---- Redirected standard streams -----------------------------------------------------------

// `prog > log`, `prog | cat`, `echo piped | prog` and both: the program draws on the
// terminal and reads its key there; a redirected stdout holds exactly the lines it printed,
// and a piped stdin is left for the program to read.
TEST(StandardStreams, RedirectedStreamsLeaveTheScreenAndTheKeysOnTheTerminal) {
    struct Case {
        const char *name;
        LiveStream stdin_from;
        LiveStream stdout_to;
    };
    const Case cases[] = {
        {"prog > log", LiveStream::TERMINAL, LiveStream::FILE},
        {"prog | cat", LiveStream::TERMINAL, LiveStream::PIPE},
        {"echo piped | prog", LiveStream::PIPE, LiveStream::TERMINAL},
        {"echo piped | prog > log", LiveStream::PIPE, LiveStream::FILE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveOptions options = edge_program({"streams"});
        options.stdin_from = c.stdin_from;
        options.stdin_text = "piped\n";
        options.stdout_to = c.stdout_to;
        LiveRun run(options);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for("Press a key")) << run.errors();
        run.type("k");
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
        EXPECT_TRUE(run.shell_shows("got 107")) << "the key did not come from the terminal";
        if (c.stdin_from == LiveStream::PIPE) {
            EXPECT_TRUE(run.shell_shows("stdin=[piped]")) << "standard input was read";
        }
        if (c.stdout_to != LiveStream::TERMINAL) {
            EXPECT_EQ(run.out(), "printed one\nprinted two\n");
            EXPECT_EQ(run.count_sent("printed"), 0) << "printed lines reached the terminal";
        } else {
            EXPECT_TRUE(run.shell_shows("printed two"));
        }
        expect_terminal_given_back(run);
    }
}

// ---- Shelling out --------------------------------------------------------------------------

// con_release_terminal, a command that reads a line typed on the terminal, then
// con_reclaim_terminal: the command gets the shell's modes (the line is echoed and ends at
// Enter), writes on the shell's screen, and the program's screen is back after it, drawing
// done while it was lent included, without a key.
TEST(StandardStreams, ACommandRunBetweenReleaseAndReclaimHasTheTerminal) {
    char pattern[] = "/tmp/edge-shell-out-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string answer_path = pattern;
    LiveRun run(edge_program({"shell-out", answer_path}));
    ASSERT_GT(run.pid, 0);
    // Taken at the first drawing, then given back for the command: what was drawn before the
    // release need not have been shown, it is painted at the reclaim.
    ASSERT_TRUE(run.pump_until([&] {
        return run.leaves == 1 && has_line_editing_and_echo(run.master);
    })) << "the terminal was not given back for the command";
    run.type("hello\r");
    EXPECT_TRUE(run.pump_until([&] { return file_text(answer_path) == "got:hello\n"; }))
        << "the command read '" << file_text(answer_path) << "'";
    EXPECT_TRUE(run.pump_until([&] { return run.shows("before shell lent back 0"); }))
        << "the screen did not come back without a key: '" << run.row(0) << "'";
    EXPECT_FALSE(has_line_editing_and_echo(run.master)) << "the program's modes are not back";
    EXPECT_TRUE(run.shell_shows("hello")) << "the typed line was not echoed";
    EXPECT_TRUE(run.shell_shows("child wrote")) << "the command's output is not on the terminal";

    run.release();
    EXPECT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
    expect_terminal_given_back(run);
    unlink(answer_path.c_str());
}

// ---- Nothing printed is lost ---------------------------------------------------------------

// A line printed to stdout while the screen is up, the kept screen and the held standard
// error stay on the shell's screen however the program ends: normally (with no usable
// temporary folder for the held stderr), by an ending signal, or by a crash.
TEST(StandardStreams, PrintedLineAndKeptScreenStayAfterEveryEnd) {
    struct Case {
        const char *name;
        int signal_sent; // 0: released, and the program ends by itself
        const char *how;
        int status;
    };
    const Case cases[] = {
        {"normal exit", 0, "", 0},
        {"TERM", SIGTERM, "", LIVE_SIGNALLED + SIGTERM},
        {"INT", SIGINT, "", LIVE_SIGNALLED + SIGINT},
        {"HUP", SIGHUP, "", LIVE_SIGNALLED + SIGHUP},
        {"abort", 0, "abort", LIVE_SIGNALLED + SIGABRT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveOptions options = edge_program({"keep", c.how});
        options.stderr_to = LiveStream::TERMINAL;
        options.env = {{"TMPDIR", "/nonexistent/temporary/folder"}};
        LiveRun run(options);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for("waiting"));
        if (c.signal_sent != 0)
            ASSERT_EQ(kill(run.pid, c.signal_sent), 0);
        else
            run.release();
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), c.status) << run.sent_tail();
        expect_terminal_given_back(run);
        // In which order the printed line and the console's text landed is the order test's.
        EXPECT_TRUE(run.shell_shows("kept screen")) << "the kept screen is lost";
        EXPECT_TRUE(run.shell_shows("waiting")) << "the kept screen is lost";
        EXPECT_TRUE(run.shell_shows("OUT: computed result 42")) << "the printed line is lost";
        EXPECT_EQ(run.count_sent("ERR: about to end"), 1) << "held standard error not written once";
        EXPECT_TRUE(run.shell_shows("ERR: about to end"));
    }
}

// A standard error redirected to a file or a pipe is the program's: each line is there as
// soon as it is written, while the screen is up, and stays after SIGKILL.
TEST(StandardStreams, RedirectedStderrFillsAsWrittenAndKeepsItAfterSigkill) {
    for (const LiveStream where : {LiveStream::FILE, LiveStream::PIPE}) {
        SCOPED_TRACE(where == LiveStream::FILE ? "2>log" : "2>&1 | cat");
        LiveOptions options = edge_program({"stderr"});
        options.stderr_to = where;
        LiveRun run(options);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for("screen up"));
        EXPECT_TRUE(run.pump_until([&] { return run.errors() == "first error line\n"; }))
            << "while the program runs: '" << run.errors() << "'";
        run.release();
        ASSERT_TRUE(run.wait_for("screen up, second"));
        EXPECT_TRUE(run.pump_until([&] {
            return run.errors() == "first error line\nsecond error line\n";
        })) << "while the program runs: '"
            << run.errors() << "'";
        EXPECT_TRUE(run.running());

        ASSERT_EQ(kill(run.pid, SIGKILL), 0);
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), LIVE_SIGNALLED + SIGKILL);
        EXPECT_EQ(run.errors(), "first error line\nsecond error line\n");
        EXPECT_EQ(run.count_sent("error line"), 0) << "standard error reached the terminal";
    }
}

// ---- Order -----------------------------------------------------------------------------------

// A piece written another way, then one by con_printf, eight times: each lands on the screen
// after the one written before it. The other way is printf without a new line (held by the C
// library until something flushes it) or printf of a whole line (written at once: standard
// output is a terminal, line-buffered), both in order from the first call; or a raw write(1),
// which no call sees without a system call: the first one goes on the screen as it comes,
// and from then on every call looks for more first.
TEST(StandardStreams, StdioRawWritesAndTheConsoleKeepTheirOrder) {
    constexpr int PAIRS = 8;
    struct Case {
        const char *how;
        char written; // the letter of the pieces not written by the console
        bool lines;   // each piece is a line of its own
    };
    const Case cases[] = {{"stdio", 'p', false}, {"lines", 'l', true}, {"raw", 'w', false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        std::vector<std::string> expected;
        if (c.written == 'w')
            expected.push_back("w00");
        for (int pair = 1; pair <= PAIRS; ++pair) {
            char written[8];
            char console[8];
            std::snprintf(written, sizeof written, "%c%02d", c.written, pair);
            std::snprintf(console, sizeof console, "c%02d", pair);
            if (c.lines) {
                expected.push_back(written);
                expected.push_back(console);
            } else {
                if (expected.empty())
                    expected.push_back("");
                expected[0] +=
                    std::string(expected[0].empty() ? "" : " ") + written + " " + console;
            }
        }
        expected.push_back("end");
        LiveRun run(edge_program({"order", c.how}));
        ASSERT_GT(run.pid, 0);
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
        // Row by row, one string, so that a fault reads as the order it shows.
        std::string want;
        std::string shown;
        for (size_t r = 0; r < expected.size(); ++r) {
            want += expected[r] + " | ";
            shown += run.shell_row(static_cast<int>(r)) + " | ";
        }
        EXPECT_EQ(shown, want);
    }
}

} // namespace
