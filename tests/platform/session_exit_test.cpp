// SPDX-License-Identifier: MIT
// The session's edges end to end, with a small program as a porter writes one: its own
// handlers that call exit() or the console, exit() from another thread, its own
// redirections of stdout and stderr, forked children, output paused by Ctrl+S, a stop and a
// resize while it draws without reading keys. Whatever ends the process ends it, and the
// terminal comes back: the leave sequence sent, the modes restored, the held standard error
// written once. Bounds on time are generous: they tell a hang from an end, nothing more.
#include "tests/support/live_checks.h"
#include "tests/support/live_run.h"
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto ENDS_WITHIN = 15s;
constexpr int EXIT_FROM_HANDLER = 3;
constexpr int EXIT_FROM_THREAD = 4;

LiveOptions edge_program(const std::vector<std::string> &arguments) {
    return program_options(EDGE_PROGRAM, arguments);
}

// `line` reached the terminal exactly once, after the alternate screen was left.
void expect_written_once_after_leaving(const LiveRun &run, const std::string &line) {
    EXPECT_EQ(run.count_sent(line), 1) << "'" << line << "' was not written exactly once";
    const size_t left_at = run.sent.find(LEAVE_ALTERNATE_SCREEN);
    const size_t line_at = run.sent.find(line);
    EXPECT_TRUE(left_at != std::string::npos && line_at != std::string::npos && line_at > left_at)
        << "'" << line << "' did not come after the alternate screen was left";
}

// A program that forks while its other threads run: the sanitizers' allocator is not
// prepared for a fork (glibc's is), so a child forked while the frame thread allocates
// inherits the allocator's lock taken, and the leak check at the child's exit() waits for it
// for ever. That is the sanitizer's, not the library's: the check is not asked for.
LiveOptions without_leak_check(LiveOptions options) {
    const char *given = std::getenv("ASAN_OPTIONS");
    options.env.push_back(
        {"ASAN_OPTIONS", std::string(given != nullptr ? given : "") + ":detect_leaks=0"});
    return options;
}

// ---- Ending from a handler or another thread -----------------------------------------------

// A program whose own SIGINT handler calls exit() while it draws in a loop: the handler may
// interrupt it inside a service that holds the screen. Ctrl+C ends it, every time, with the
// handler's status, and the terminal comes back. Whether the handler came before or after the
// session's own does not matter.
TEST(SessionExit, CtrlCEndsAProgramWhoseHandlerCallsExit) {
    constexpr int RUNS = 10;
    for (const char *installed : {"before", "after"}) {
        for (int attempt = 1; attempt <= RUNS; ++attempt) {
            SCOPED_TRACE(std::string("handler installed ") + installed +
                         " the first drawing, run " + std::to_string(attempt));
            LiveRun run(with_unsafe_handler(edge_program({"sigint-exit", installed})));
            ASSERT_GT(run.pid, 0);
            ASSERT_TRUE(run.wait_for("Drawing")) << run.errors();
            run.type("\x03");
            ASSERT_EQ(run.exit_status(ENDS_WITHIN), EXIT_FROM_HANDLER)
                << "Ctrl+C did not end the program; " << run.errors();
            expect_terminal_given_back(run);
            EXPECT_TRUE(run.shell_shows("Ctrl+C ends me")) << "the kept screen did not stay";
        }
    }
}

// con_printf from a SIGALRM handler, every half millisecond, while the main thread draws:
// an alarm that interrupts one of the main thread's services finds the screen taken by its
// own thread, and the services it calls are refused (CONHUE_ERROR_VIO_BUSY) instead of
// waiting for a lock that cannot be let go; the others draw. The program goes on, the alarms
// keep coming, and it ends by itself, without a crash or a sanitizer's report.
TEST(SessionExit, ConsoleCalledFromASignalHandlerDoesNotHang) {
    LiveRun run(with_unsafe_handler(edge_program({"alarm-printf"})));
    ASSERT_GT(run.pid, 0);
    ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << "the program hung or crashed; " << run.errors();
    EXPECT_EQ(run.errors(), "");
    expect_terminal_given_back(run);
    EXPECT_TRUE(run.shell_shows("alarms, the main thread went on"))
        << "the kept screen did not stay";
}

// exit() from another thread while the main thread draws and prints: the process ends with
// that status, the terminal comes back, and nothing is used after it was freed (a sanitizer
// report would change the status and fill standard error).
TEST(SessionExit, ExitFromAnotherThreadWhileTheMainThreadDraws) {
    constexpr int RUNS = 5;
    for (int attempt = 1; attempt <= RUNS; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        LiveRun run(edge_program({"thread-exit"}));
        ASSERT_GT(run.pid, 0);
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), EXIT_FROM_THREAD) << run.errors();
        EXPECT_EQ(run.errors(), "");
        expect_terminal_given_back(run);
    }
}

// Ctrl+S pauses the terminal's output while the program draws; the program then ends. It
// ends (the exit does not wait for a Ctrl+Q), and once output flows again the leave sequence
// and the held standard error are there.
TEST(SessionExit, ExitWithOutputPausedStillGivesTheTerminalBack) {
    LiveOptions options = edge_program({"xoff"});
    options.stderr_to = LiveStream::TERMINAL;
    LiveRun run(options);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.wait_for("ready"));
    run.type("\x13"); // Ctrl+S
    // The terminal's line discipline acts on the key before the program draws again.
    std::this_thread::sleep_for(200ms);
    run.release();
    ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << "the program did not end with output paused";
    run.type("\x11"); // Ctrl+Q: the program's terminal may have gone already
    run.pump_until([&] { return run.leaves > 0; }, 2s);
    expect_terminal_given_back(run);
    expect_written_once_after_leaving(run, "held until the end");
    EXPECT_TRUE(run.shell_shows("drawn while output is paused 19")) << "the kept screen is lost";
}

// ---- The session's own descriptor ----------------------------------------------------------

// The program redirects its own stdout or stderr to a file once the screen is up, by
// freopen, dup2, or close and open. The file gets exactly what the program wrote there
// afterwards, not a byte of the session's; the screen goes on drawing on the terminal, and
// the terminal is given back through it.
TEST(SessionDescriptor, ProgramsOwnRedirectionGetsOnlyWhatItWrites) {
    for (const char *stream : {"stdout", "stderr"}) {
        for (const char *how : {"freopen", "dup2", "reopen"}) {
            SCOPED_TRACE(std::string(how) + " of " + stream);
            ScratchFile file("redirected");
            LiveOptions options = edge_program({"redirect", how, stream, file.path});
            options.stderr_to = LiveStream::TERMINAL;
            LiveRun run(options);
            ASSERT_GT(run.pid, 0);
            ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
            EXPECT_EQ(file_text(file.path), "result=42\n");
            expect_terminal_given_back(run);
            EXPECT_TRUE(run.shell_shows("hello")) << "the kept screen did not stay";
            EXPECT_TRUE(run.shell_shows(" world")) << "drawing after the redirection was lost";
            // Written before the redirection: on the screen, or held and written at the end.
            EXPECT_TRUE(run.shell_shows("before"));
        }
    }
}

// ---- Forked children -----------------------------------------------------------------------

// A forked child draws on its own copy of the screen, then ends: by exit(), by _exit, by a
// crash, or by a signal. The parent's terminal stays as it is (still the alternate screen,
// still the program's modes, nothing of the child's drawing), and the parent's held standard
// error is written once, at the parent's own exit.
TEST(SessionFork, ChildsEndLeavesTheParentsTerminalAlone) {
    for (const char *how : {"exit", "_exit", "abort", "term"}) {
        SCOPED_TRACE(std::string("child ends by ") + how);
        LiveOptions options = without_leak_check(edge_program({"fork", how}));
        options.stderr_to = LiveStream::TERMINAL;
        LiveRun run(options);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for("child ended"));
        EXPECT_EQ(run.leaves, 0) << "the child left the parent's alternate screen";
        EXPECT_FALSE(has_line_editing_and_echo(run.master)) << "the child restored the modes";
        EXPECT_EQ(run.count_sent("held by the parent"), 0)
            << "the child wrote out the parent's held standard error";
        EXPECT_EQ(run.row(0), "parent screen");
        EXPECT_EQ(run.row(4), "") << "the child's drawing reached the terminal";

        run.release();
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.sent_tail();
        expect_terminal_given_back(run);
        expect_written_once_after_leaving(run, "held by the parent");
        EXPECT_TRUE(run.shell_shows("child ended, parent goes on"));
    }
}

// fork() while the frame thread is stuck writing to a terminal nobody reads: the fork does
// not wait for the terminal, and the program ends.
TEST(SessionFork, ForkDoesNotWaitForAStalledTerminal) {
    LiveOptions options = edge_program({"fork-stalled"});
    options.env = {{"TEXT_MODE", "255x255"}};
    LiveRun run(options);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(run.exit_status_unread(ENDS_WITHIN), 0)
        << "the program hung in fork(); " << run.errors();
    EXPECT_TRUE(has_line_editing_and_echo(run.master)) << "the modes were not restored";
}

// ---- Repainting without a key, in a real terminal ------------------------------------------

constexpr int STATIC_ROWS = 18;
constexpr int COUNTER_ROW = 19; // 0-based
const std::regex COUNTER("count [0-9]{6}");

std::string static_row(int row) {
    char text[80];
    std::snprintf(text, sizeof text, "static row %02d: the quick brown fox jumps over the lazy dog",
                  row + 1);
    return text;
}

// Whether a pane of `cols` x `rows` shows the program's screen as far as it fits: its 18
// static rows, the counter, blanks elsewhere. The differences, for the message, in `why`.
bool shows_the_program(TmuxSession &tmux, int cols, int pane_rows, std::string &why) {
    const std::vector<std::string> rows = tmux.capture_text();
    why.clear();
    if (rows.size() != static_cast<size_t>(pane_rows)) {
        why = "the pane shows " + std::to_string(rows.size()) + " rows";
        return false;
    }
    for (int r = 0; r < pane_rows; ++r) {
        const std::string &shown = rows[static_cast<size_t>(r)];
        bool right = true;
        if (r < STATIC_ROWS)
            right = shown == static_row(r).substr(0, static_cast<size_t>(cols));
        else if (r == COUNTER_ROW)
            right = std::regex_match(shown, COUNTER);
        else
            right = shown.empty();
        if (!right)
            why += "row " + std::to_string(r) + ": '" + shown + "'\n";
    }
    return why.empty();
}

struct StopFile : ScratchFile {
    StopFile() : ScratchFile("stop") { unlink(path.c_str()); }
    void stop() { std::ofstream(path) << "stop\n"; }
};

TmuxOptions pane_options(const std::string &command, const char *term, const StopFile &stop) {
    TmuxOptions options;
    options.command = command;
    options.cols = 80;
    options.rows = 30;
    options.term = term;
    options.env = {{"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS},
                   {"LC_ALL", "C.UTF-8"},
                   {"PS1", "shell>"},
                   {"EDGE_STOP_FILE", stop.path}};
    return options;
}

// Ctrl+Z, then fg, while the program draws without reading keys: every row comes back and
// the counter goes on at its place, without a key.
TEST(SessionRepaint, StopAndContinueRepaintWithoutAKey) {
    StopFile stop;
    TmuxSession tmux(pane_options("exec bash --norc --noprofile -i", "xterm-256color", stop));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("shell>", LIVE_WAIT));
    ASSERT_TRUE(tmux.send_text(std::string(EDGE_PROGRAM) + " static-rows\r"));
    std::string why;
    ASSERT_TRUE(tmux.wait_until([&] { return shows_the_program(tmux, 80, 30, why); }, LIVE_WAIT))
        << why;

    ASSERT_TRUE(tmux.send_keys({"C-z"}));
    ASSERT_TRUE(tmux.wait_for_text("Stopped", LIVE_WAIT));
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    ASSERT_TRUE(tmux.send_text("fg\r"));
    EXPECT_TRUE(tmux.wait_until([&] { return shows_the_program(tmux, 80, 30, why); }, LIVE_WAIT))
        << "not repainted after fg:\n"
        << why;

    stop.stop();
    EXPECT_TRUE(tmux.wait_until([&] { return tmux.display("#{alternate_on}") == "0"; }, LIVE_WAIT));
    EXPECT_TRUE(tmux.wait_for_text("shell>", LIVE_WAIT));
}

// The window shrinks to 40 x 12 and grows back to 80 x 30 while the program draws without
// reading keys: after each resize the pane shows what fits, with no blank rows, without a
// key. At the end the kept screen lands right under the shell's line that started the
// program, on every terminal type.
TEST(SessionRepaint, ResizeRepaintsWithoutAKeyAndTheKeptScreenLandsUnderThePrompt) {
    for (const char *term : {"xterm-256color", "tmux-256color", "screen"}) {
        SCOPED_TRACE(term);
        StopFile stop;
        TmuxSession tmux(pane_options("echo started; " + std::string(EDGE_PROGRAM) +
                                          " static-rows; echo \"exit=$?\"; exec sleep 60",
                                      term, stop));
        ASSERT_TRUE(tmux.started()) << tmux.error();
        std::string why;
        ASSERT_TRUE(
            tmux.wait_until([&] { return shows_the_program(tmux, 80, 30, why); }, LIVE_WAIT))
            << why;
        ASSERT_TRUE(tmux.resize(40, 12));
        EXPECT_TRUE(
            tmux.wait_until([&] { return shows_the_program(tmux, 40, 12, why); }, LIVE_WAIT))
            << "at 40x12:\n"
            << why;
        ASSERT_TRUE(tmux.resize(80, 30));
        EXPECT_TRUE(
            tmux.wait_until([&] { return shows_the_program(tmux, 80, 30, why); }, LIVE_WAIT))
            << "back at 80x30:\n"
            << why;

        stop.stop();
        ASSERT_TRUE(tmux.wait_for_text("exit=", LIVE_WAIT));
        EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
        const std::vector<std::string> rows = tmux.capture_text();
        ASSERT_GT(rows.size(), static_cast<size_t>(COUNTER_ROW + 2));
        EXPECT_EQ(rows[0], "started");
        for (int r = 0; r < STATIC_ROWS; ++r)
            EXPECT_EQ(rows[static_cast<size_t>(r + 1)], static_row(r)) << "pane row " << r + 1;
        EXPECT_TRUE(std::regex_match(rows[COUNTER_ROW + 1], COUNTER))
            << "pane row " << COUNTER_ROW + 1 << ": " << rows[COUNTER_ROW + 1];
        EXPECT_EQ(rows[COUNTER_ROW + 2], "exit=0");
    }
}

} // namespace
