// SPDX-License-Identifier: MIT
// The edges of a program's life, with a small program as a careful porter writes one: a full
// stdout buffer at exit, standard descriptors closed at the start or replaced later, two exits
// at once and a handler's exit under a burst of signals, a thread printing while main returns,
// a command's output between two console calls, errno around console calls, too few
// descriptors, a start in the background. Whatever happens, the program ends and the terminal
// comes back; bounds on time only tell a hang from an end.
#include "tests/support/live_checks.h"
#include "tests/support/live_run.h"
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr int TWO_EXITS_STATUS = 5;
constexpr int TERM_EXIT_STATUS = 6;
constexpr int RACE_RUNS = 5;
constexpr int SIGNAL_BURST = 50;

LiveOptions life_program(const std::vector<std::string> &arguments) {
    return program_options(LIFE_PROGRAM, arguments);
}

// Whether any of the shell screen's rows is `line`.
bool shell_has_row(const LiveRun &run, const std::string &line) {
    for (int r = 0; r < run.options.rows; ++r)
        if (run.shell_row(r) == line)
            return true;
    return false;
}

// Fails on the exit path that flushed stdio into the session's own pseudo-terminal after the
// thread reading it had stopped: with more than the pseudo-terminal holds in a full buffer,
// the exit never ended. Every line reaches the kept screen, whatever the buffer's size.
TEST(ProgramLife, AFullStdoutBufferAtExitReachesTheKeptScreen) {
    for (const char *size : {"16384", "65536", "1048576"}) {
        SCOPED_TRACE(size);
        LiveRun run(life_program({"full-buffer", size}));
        EXPECT_EQ(run.exit_status(), 0) << run.errors();
        expect_terminal_given_back(run);
        EXPECT_TRUE(shell_has_row(run, "the end")) << run.sent_tail();
    }
}

// Standard descriptors closed at the start: the session's own descriptors never take their
// numbers. Fails when the terminal's descriptor lands on 0, 1 or 2 (it was then replaced by
// the capture, by held stderr, or by the program's freopen of stdin), or when held stderr's
// memory file lands on 1 and the exit empties the program's log put there.
TEST(ProgramLife, ClosedStandardDescriptorsStayTheProgramsToReuse) {
    char log_path[] = "/tmp/life-log-XXXXXX";
    const int log_fd = mkstemp(log_path);
    ASSERT_GE(log_fd, 0);
    close(log_fd);
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        LiveStream stdin_from, stdout_to, stderr_to;
        std::string shown; // on the screen the program leaves
    };
    const Case cases[] = {
        {"prog >&-",
         {"draw"},
         LiveStream::TERMINAL,
         LiveStream::CLOSED,
         LiveStream::FILE,
         "Screen is up"},
        {"prog 2>&-",
         {"draw"},
         LiveStream::TERMINAL,
         LiveStream::TERMINAL,
         LiveStream::CLOSED,
         "Screen is up"},
        {"prog <&-, then freopen of stdin",
         {"reopen-stdin"},
         LiveStream::CLOSED,
         LiveStream::TERMINAL,
         LiveStream::FILE,
         "key 120"},
        {"close(1), draw, a log on fd 1",
         {"log-on-fd1", log_path},
         LiveStream::TERMINAL,
         LiveStream::TERMINAL,
         LiveStream::TERMINAL,
         "Screen is up"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveOptions options = life_program(c.arguments);
        options.stdin_from = c.stdin_from;
        options.stdout_to = c.stdout_to;
        options.stderr_to = c.stderr_to;
        LiveRun run(options);
        if (c.shown == "key 120") {
            ASSERT_TRUE(run.wait_for("after")) << run.sent_tail();
            run.type("x");
        }
        EXPECT_EQ(run.exit_status(), 0) << run.errors();
        expect_terminal_given_back(run);
        EXPECT_TRUE(shell_has_row(run, c.shown)) << "not kept: " << run.sent_tail();
    }
    EXPECT_EQ(file_text(log_path), "the log's line\n");
    unlink(log_path);
}

// Two threads call exit() at once while main draws: one gives the terminal back, completely,
// and the other waits for it. Fails when the second exit ends the process in the middle of
// the first one's give-back.
TEST(ProgramLife, TwoExitsAtOnceGiveTheTerminalBackOnce) {
    for (int run_number = 0; run_number < RACE_RUNS; ++run_number) {
        SCOPED_TRACE(run_number);
        LiveRun run(life_program({"two-exits"}));
        EXPECT_EQ(run.exit_status(), TWO_EXITS_STATUS) << run.errors();
        expect_terminal_given_back(run);
        EXPECT_EQ(run.leaves, 1);
        EXPECT_TRUE(shell_has_row(run, "Screen is up")) << run.sent_tail();
    }
}

// A SIGTERM handler that calls exit(), hit by a burst of SIGTERMs while four threads draw:
// the exits that come during the first one's give-back wait for it.
TEST(ProgramLife, ABurstOfSignalsToAnExitingHandlerGivesTheTerminalBack) {
    for (int run_number = 0; run_number < RACE_RUNS; ++run_number) {
        SCOPED_TRACE(run_number);
        LiveRun run(with_unsafe_handler(life_program({"term-exit"})));
        ASSERT_TRUE(run.wait_for("drawn")) << run.sent_tail();
        for (int n = 0; n < SIGNAL_BURST; ++n)
            kill(run.pid, SIGTERM);
        EXPECT_EQ(run.exit_status(), TERM_EXIT_STATUS) << run.errors();
        expect_terminal_given_back(run);
        EXPECT_TRUE(shell_has_row(run, "Screen is up")) << run.sent_tail();
    }
}

// A thread prints numbered lines while main returns, and goes on until an exit handler of
// the program stops it after the give-back: every line printed up to the moment stdout is
// handed back is on the kept screen once, and the lines after follow it, so the numbers the
// terminal received after the alternate screen was left run on without a gap or a repeat.
// Fails when lines written between the last look and the hand-back are lost, or when what
// stdio holds is put on the kept screen and written again by the exit's flush.
TEST(ProgramLife, LinesPrintedWhileMainReturnsComeOnceInOrder) {
    const std::regex number("n=([0-9]+)");
    for (int run_number = 0; run_number < RACE_RUNS - 1; ++run_number) {
        SCOPED_TRACE(run_number);
        LiveRun run(life_program({"print-while-exit"}));
        EXPECT_EQ(run.exit_status(), 0) << run.errors();
        expect_terminal_given_back(run);
        const size_t left = run.sent.find(LEAVE_ALTERNATE_SCREEN);
        ASSERT_NE(left, std::string::npos);
        const std::string after = run.sent.substr(left);
        std::vector<long> numbers;
        for (auto it = std::sregex_iterator(after.begin(), after.end(), number);
             it != std::sregex_iterator(); ++it)
            numbers.push_back(std::stol((*it)[1].str()));
        ASSERT_GT(numbers.size(), 10u) << run.sent_tail();
        for (size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "after n=" << numbers[i - 1];
    }
}

// `con_printf("Today is: "); system("echo Friday"); con_goto(40, row); con_printf("N) Quit")`
// on ten rows: the command's output is in place before the next call draws, every time, also
// while the frame thread cannot take it (stuck writing to a terminal nobody reads). Fails
// when a console call does not look for a child's output before it draws.
TEST(ProgramLife, ACommandsOutputIsInPlaceBeforeTheNextCall) {
    constexpr auto FRAME_THREAD_STUCK = 2s;
    constexpr int ROWS = 10;
    constexpr size_t QUIT_COLUMN = 39;
    constexpr int RUNS = 2; // ten commands each, all while the frame thread is stuck
    for (int run_number = 0; run_number < RUNS; ++run_number) {
        SCOPED_TRACE(run_number);
        LiveRun run(life_program({"friday"}));
        // Nothing is read meanwhile: the frame thread is stuck on the full terminal and puts
        // nothing of standard output on the screen; only the console's calls can.
        std::this_thread::sleep_for(FRAME_THREAD_STUCK);
        run.release();
        EXPECT_EQ(run.exit_status(), 0) << run.errors();
        // The screen as the program left it, kept on the shell's screen.
        for (int r = 0; r < ROWS; ++r) {
            std::string expected = "Today is: Friday";
            expected.resize(QUIT_COLUMN, ' ');
            expected += std::to_string(r + 1) + ") Quit";
            EXPECT_EQ(run.shell_row(r), expected) << "row " << r;
        }
        EXPECT_EQ(run.shell_row(ROWS + 1), "done");
    }
}

// errno set before each kind of console call (a write, a move, a clear, the cursor's shape, a
// look at the keyboard, a scroll, a handler that draws, a release and reclaim) is what the
// program finds after it. Fails when a service lets its system calls' errno through.
TEST(ProgramLife, ConsoleCallsAndHandlersLeaveErrnoAsTheyFoundIt) {
    // Its handler calls the console: unsafe on purpose.
    LiveRun run(with_unsafe_handler(life_program({"errno"})));
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    EXPECT_TRUE(shell_has_row(run, "errno after: 2 2 2 2 2 2 2 2 (ENOENT 2)")) << run.sent_tail();
}

// A descriptor limit that leaves too few for the take: the one-line refusal with the reason,
// status 1, and nothing sent to the terminal. Fails when a missing descriptor is skipped
// silently (nothing drawn, status 0) or reported as an unknown terminal type.
TEST(ProgramLife, TooFewDescriptorsAreRefusedInOneLineBeforeAnythingIsSent) {
    for (const char *limit : {"4", "5", "6", "7"}) {
        SCOPED_TRACE(limit);
        LiveOptions options = life_program({"descriptors", limit});
        // The leak check at exit opens files of its own.
        options.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
        LiveRun run(options);
        EXPECT_EQ(run.exit_status(), 1);
        EXPECT_EQ(run.errors(),
                  "platform_life_program: cannot take the terminal: Too many open files\n");
        EXPECT_EQ(run.sent, "");
    }
}

TmuxOptions shell_pane() {
    TmuxOptions options;
    options.command = "exec bash --norc --noprofile -i";
    options.env = {{"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS},
                   {"LC_ALL", "C.UTF-8"},
                   {"PS1", "shell>"}};
    return options;
}

// Started in the background, the program stops before it takes the terminal, as full-screen
// programs do: `kill %1` (TERM, then CONT) ends it without touching the terminal, and `fg`
// lets it draw. Fails when the program takes the terminal from the background (it stops
// there with its handlers installed, and the TERM's give-back stops it again).
TEST(ProgramLife, ABackgroundProgramWaitsForTheForeground) {
    TmuxSession tmux(shell_pane());
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("shell>", LIVE_WAIT));
    const std::string program = std::string(LIFE_PROGRAM) + " draw </dev/null >/dev/null 2>&1";

    ASSERT_TRUE(tmux.send_text(program + " &\r"));
    ASSERT_TRUE(tmux.wait_until(
        [&] {
            tmux.send_text("jobs\r");
            return tmux.wait_for_text("Stopped", 500ms);
        },
        LIVE_WAIT));
    ASSERT_TRUE(tmux.send_text("kill %1\r"));
    // The shell tells of the job's end at its next prompt.
    EXPECT_TRUE(tmux.wait_until(
        [&] {
            tmux.send_text("jobs\r");
            return tmux.wait_for_text("Terminated", 500ms);
        },
        LIVE_WAIT));
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    EXPECT_FALSE(tmux.shows("Screen is up"));

    ASSERT_TRUE(tmux.send_text("clear; " + program + " & sleep 1; fg; echo \"fg=$?\"\r"));
    EXPECT_TRUE(tmux.wait_for_text("fg=0", LIVE_WAIT));
    EXPECT_TRUE(tmux.shows("Screen is up"));
}

} // namespace
