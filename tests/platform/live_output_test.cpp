// SPDX-License-Identifier: MIT
// Frames that follow the writes and standard output on the screen, end to end: a small
// program on a pseudo-terminal of the test's own, whose output is fed into the test
// emulator. The test never waits for a key wait or the exit to see the screen.
#include "terminal/glyph_map.h"
#include "tests/support/vt_emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

constexpr auto WAIT = std::chrono::seconds(20);
constexpr int COLS = 80;
constexpr int ROWS = 25;
constexpr int POLL_MS = 20;
constexpr int SIGNALLED = 128;
// What xterm-256color sends to leave the alternate screen.
const std::string LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";

std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program on a new pseudo-terminal of 80 x 25, everything it sends kept and fed into
// emulators: the alternate screen the program draws on, and the shell's screen that what
// comes after leaving the alternate screen is written onto. A pipe lets the test hold the
// program in a blocking read.
struct LiveRun {
    int master = -1;
    pid_t pid = -1;
    int release_fd = -1;
    std::string errors_path;
    std::string sent;  // all the terminal received
    size_t fed = 0;    // of it, fed into the emulators
    bool left = false; // the alternate screen was left
    VtEmulator vt = vt_make(COLS, ROWS, true, true, true);
    VtEmulator shell = vt_make(COLS, ROWS, true, true, true);

    explicit LiveRun(const std::vector<std::string> &arguments) {
        char pattern[] = "/tmp/live-output-XXXXXX";
        const int errors = mkstemp(pattern);
        errors_path = pattern;
        int hold[2];
        if (errors < 0 || pipe2(hold, O_CLOEXEC) != 0)
            return;
        struct winsize size {};
        size.ws_col = COLS;
        size.ws_row = ROWS;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("LSAN_OPTIONS", (std::string("suppressions=") + LSAN_SUPPRESSIONS).c_str(), 1);
            setenv("LIVE_BLOCK_FD", std::to_string(hold[0]).c_str(), 1);
            unsetenv("TEXT_MODE");
            unsetenv("COLORTERM"); // the palette form, whatever the host's terminal says
            fcntl(hold[0], F_SETFD, 0);
            dup2(errors, STDERR_FILENO);
            std::vector<char *> argv{const_cast<char *>(LIVE_PROGRAM)};
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execv(LIVE_PROGRAM, argv.data());
            _exit(127);
        }
        close(errors);
        close(hold[0]);
        release_fd = hold[1];
    }
    ~LiveRun() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, release_fd})
            if (fd >= 0)
                close(fd);
        unlink(errors_path.c_str());
    }

    // Takes what the program has sent within one poll interval.
    void pump() {
        struct pollfd fd {
            master, POLLIN, 0
        };
        if (poll(&fd, 1, POLL_MS) <= 0)
            return;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            sent.append(buffer, static_cast<size_t>(got));
            feed();
        }
    }

    // Up to the leaving of the alternate screen into `vt`, the rest into `shell`. The end of
    // what came is held back while it may be the start of that sequence.
    void feed() {
        if (!left) {
            const size_t at = sent.find(LEAVE_ALTERNATE_SCREEN, fed);
            if (at == std::string::npos) {
                size_t held = std::min(LEAVE_ALTERNATE_SCREEN.size() - 1, sent.size() - fed);
                while (held > 0 &&
                       sent.compare(sent.size() - held, held, LEAVE_ALTERNATE_SCREEN, 0, held) != 0)
                    --held;
                vt_feed(vt, sent.substr(fed, sent.size() - held - fed));
                fed = sent.size() - held;
                return;
            }
            vt_feed(vt, sent.substr(fed, at - fed));
            fed = at + LEAVE_ALTERNATE_SCREEN.size();
            left = true;
        }
        vt_feed(shell, sent.substr(fed));
        fed = sent.size();
    }

    template <typename Ready> bool pump_until(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (!ready() && std::chrono::steady_clock::now() < deadline)
            pump();
        return ready();
    }

    static std::string row_of(const VtEmulator &screen, int r) {
        std::string text;
        for (int c = 0; c < COLS; ++c)
            append_utf8(text, vt_cell(screen, r, c).glyph);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // A row of the program's screen, and of the shell's screen after the program.
    std::string row(int r) const { return row_of(vt, r); }
    std::string shell_row(int r) const { return row_of(shell, r); }

    bool shows(const std::string &needle) const {
        for (int r = 0; r < ROWS; ++r)
            if (row(r).find(needle) != std::string::npos)
                return true;
        return false;
    }

    bool wait_for(const std::string &needle) {
        return pump_until([&] { return shows(needle); });
    }

    void release() { ASSERT_EQ(write(release_fd, "x", 1), 1); }

    void type(const std::string &bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits for the program's end (taking all it sends); its exit status, 128 + the signal
    // that ended it, or -1 when it did not end.
    int exit_status() {
        int status = 0;
        bool ended = false;
        pump_until([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; });
        // What is still in the terminal's queue.
        for (int i = 0; i < 10; ++i)
            pump();
        pid = -1;
        if (!ended)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : SIGNALLED + WTERMSIG(status);
    }

    std::string errors() const { return file_text(errors_path); }
};

TEST(FramesFollowTheWrites, TextShowsWhileTheProgramIsBlocked) {
    LiveRun run({"block"});
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(run.wait_for("Working..."))
        << "the text written before a blocking read never reached the terminal";
    run.release();
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    EXPECT_EQ(run.shell_row(0), "Working... done");
}

TEST(FramesFollowTheWrites, TheLastLineOfABurstShowsWhenTheProgramGoesQuiet) {
    LiveRun run({"burst", "20000"});
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(run.wait_for("line 20000"));
    EXPECT_FALSE(run.shows("line 19990")) << "the window shows more than its 10 rows";
    run.release();
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
}

TEST(StandardOutput, APrintfPromptBeforeAKeyWaitIsOnTheScreen) {
    LiveRun run({"prompt"});
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(run.wait_for("Press any key")) << "the prompt without a new line is not shown";
    run.type("x");
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    EXPECT_EQ(run.shell_row(0), "Press any key got 120");
}

// printf, a child's output and a raw write(1) land in the model at its cursor, one after
// the other; the program hears that its standard output is a terminal; what it printed last,
// without a new line and without a flush, is on the final screen that stays on the shell's.
TEST(StandardOutput, EveryKindOfOutputLandsOnTheScreenAtTheCursor) {
    LiveRun run({"stdout"});
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(run.exit_status(), 0) << run.errors();
    const char *const kept[] = {
        "", "", "isatty=1", "a       b", "from a child", "raw", "console last words", ""};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(run.shell_row(r), kept[r]) << "row " << r;
}

} // namespace
