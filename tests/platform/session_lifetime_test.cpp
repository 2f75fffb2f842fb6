// SPDX-License-Identifier: MIT
// When the session takes the terminal and how it gives it back: a program that never draws
// runs off a terminal and leaves a terminal alone; a program that ends normally leaves its
// screen on the shell's screen; a signal ends the program even when nobody reads the
// terminal.
#include "terminal/colour_map.h"
#include "tests/support/off_terminal.h"
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

using namespace std::chrono_literals;
constexpr auto WAIT = std::chrono::seconds(20);
const std::string LSAN = std::string("suppressions=") + LSAN_SUPPRESSIONS;

// ---- Programs run with pipes and on pseudo-terminals ---------------------------------------

// The value that removes a variable from a program's environment, where a test gives one.
const std::string UNSET = "(unset)";

void set_environment(const std::vector<std::pair<std::string, std::string>> &env) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LSAN_OPTIONS", LSAN.c_str(), 1);
    unsetenv("TEXT_MODE");
    unsetenv("COLORTERM"); // the palette form, whatever the host's terminal says
    for (const auto &[name, value] : env) {
        if (value == UNSET)
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

// A program on a new pseudo-terminal (80 x 25 unless asked) whose output the test reads, or
// not.
struct OnPty {
    int master = -1;
    pid_t pid = -1;

    OnPty(const std::vector<std::string> &argv,
          const std::vector<std::pair<std::string, std::string>> &env, unsigned short cols = 80,
          unsigned short rows = 25) {
        struct winsize size {};
        size.ws_col = cols;
        size.ws_row = rows;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            set_environment(env);
            std::vector<char *> args;
            for (const std::string &arg : argv)
                args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~OnPty() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }

    // Everything the program writes until it has ended and its output is read; false when the
    // time is up first.
    bool read_until_ended(std::string &output, int &status) {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable = {master, POLLIN, 0};
            if (poll(&readable, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t got = read(master, buffer, sizeof buffer);
                if (got > 0) {
                    output.append(buffer, static_cast<size_t>(got));
                    continue;
                }
            }
            if (ended)
                return true; // ended, and nothing more to read
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (ended)
                pid = -1;
        }
        return false;
    }

    // Reads until `text` has come, the program has ended or the time is up; true for the text.
    bool read_until(const std::string &text, std::string &output,
                    std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline &&
               output.find(text) == std::string::npos) {
            pollfd readable = {master, POLLIN, 0};
            if (poll(&readable, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t got = read(master, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                output.append(buffer, static_cast<size_t>(got));
            }
        }
        return output.find(text) != std::string::npos;
    }

    // Waits for the program to end, reading none of its output.
    bool wait_unread(int &status, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

bool has_line_editing_and_echo(int master) {
    struct termios modes {};
    return tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) != 0 &&
           (modes.c_lflag & ECHO) != 0;
}

// ---- Nothing is taken before it is needed --------------------------------------------------

// `program --version | cat`: the console's start-up runs before main, answered by the
// screen model; only drawing needs the terminal, and is refused there in one line.
TEST(SessionStart, ProgramThatDoesNotDrawRunsWithoutATerminal) {
    const std::string usage = "usage: usage_program [draw] (screen 80x25)\n";
    const std::string refusal =
        "platform_usage_program: standard input and output must be a terminal\n";
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        const char *text_mode; // nullptr: unset
        int status;
        std::string out;
        std::string errors;
    };
    const Case cases[] = {
        {"usage", {}, nullptr, 0, usage, ""},
        // No terminal to take the size from: the standard mode.
        {"usage, TEXT_MODE=terminal", {}, "terminal", 0, usage, ""},
        // Refused only where a screen is needed.
        {"usage, invalid TEXT_MODE", {}, "0x0", 0, usage, ""},
        {"drawing", {"draw"}, nullptr, 1, "", refusal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {USAGE_PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // As `program </dev/null | cat` from a job with no terminal (cron, a CI runner).
        std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                        "LSAN_OPTIONS=" + LSAN, "TEXT_MODE", "COLORTERM"};
        if (c.text_mode != nullptr)
            env.push_back(std::string("TEXT_MODE=") + c.text_mode);
        const OffTerminalRun ended = run_off_terminal(argv, env);
        EXPECT_EQ(ended.status, c.status);
        EXPECT_EQ(ended.out, c.out);
        EXPECT_EQ(ended.errors, c.errors);
    }
}

// On a terminal too, a program that never draws leaves it alone: no alternate screen, no
// modes, nothing sent but its own text.
TEST(SessionStart, ProgramThatDoesNotDrawLeavesTheTerminalAlone) {
    OnPty program({USAGE_PROGRAM}, {});
    ASSERT_GT(program.pid, 0);
    std::string output;
    int status = -1;
    ASSERT_TRUE(program.read_until_ended(output, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(output, "usage: usage_program [draw] (screen 80x25)\r\n");
    EXPECT_TRUE(has_line_editing_and_echo(program.master));
}

// ---- Asking first whether the terminal can be taken ---------------------------------------

// The reason con_terminal_usable gives is the line the first drawing call prints before it
// ends the process, without the program's name: for each refusal the take has.
TEST(SessionAskFirst, EachRefusalIsForetoldWordForWord) {
    const std::string program = "platform_usage_program: ";
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> env;
        const char *reason_part; // a part of the reason that names the problem
    };
    const Case cases[] = {
        {"unknown TERM",
         {{"TERM", "no-such-terminal"}},
         "unknown terminal type 'no-such-terminal'"},
        {"TERM=dumb", {{"TERM", "dumb"}}, "'dumb' cannot move its cursor"},
        {"TERM unset", {{"TERM", UNSET}}, "TERM is not set"},
        {"invalid TEXT_MODE", {{"TEXT_MODE", "0x0"}}, "TEXT_MODE=\"0x0\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnPty asked({USAGE_PROGRAM, "ask", "draw"}, c.env);
        ASSERT_GT(asked.pid, 0);
        std::string output;
        int status = -1;
        ASSERT_TRUE(asked.read_until_ended(output, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        const size_t end_of_answer = output.find("\r\n");
        ASSERT_NE(end_of_answer, std::string::npos) << output;
        const std::string answer = output.substr(0, end_of_answer);
        ASSERT_EQ(answer.rfind("refused: ", 0), 0u) << output;
        const std::string reason = answer.substr(std::string("refused: ").size());
        EXPECT_NE(reason.find(c.reason_part), std::string::npos) << reason;
        EXPECT_EQ(output.substr(end_of_answer + 2), program + reason + "\r\n");
    }

    // No terminal at all: a job in a session of its own, its streams pipes. A short buffer
    // gets the reason's start, terminated.
    const std::string no_terminal = "standard input and output must be a terminal";
    const std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                          "LSAN_OPTIONS=" + LSAN, "TEXT_MODE"};
    const OffTerminalRun refused =
        run_off_terminal({USAGE_PROGRAM, "ask-short", "ask", "draw"}, env);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "refused: " + no_terminal.substr(0, 9) + "\nrefused: " + no_terminal +
                                  "\n" + program + no_terminal + "\n");
}

// Where the terminal can be taken the answer is 1 and nothing is taken by asking: the
// terminal keeps its modes, and nothing but the program's own lines is sent. After the take
// the answer is 1 too.
TEST(SessionAskFirst, UsableTerminalIsLeftAloneAndAnswersOneAfterTheTakeToo) {
    OnPty asked({USAGE_PROGRAM, "ask"}, {});
    ASSERT_GT(asked.pid, 0);
    std::string output;
    int status = -1;
    ASSERT_TRUE(asked.read_until_ended(output, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(output, "usable\r\nusage: usage_program [draw] (screen 80x25)\r\n");
    EXPECT_TRUE(has_line_editing_and_echo(asked.master));

    OnPty taken({USAGE_PROGRAM, "ask", "draw", "ask"}, {});
    ASSERT_GT(taken.pid, 0);
    output.clear();
    ASSERT_TRUE(taken.read_until_ended(output, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(output.rfind("usable\r\n", 0), 0u) << output;
    EXPECT_NE(output.find("drawn"), std::string::npos) << "the take did not follow the question";
    // The second answer was held with standard error while the screen was up.
    EXPECT_NE(output.find("usable\r\n", 1), std::string::npos) << output;
    EXPECT_EQ(output.find("refused"), std::string::npos) << output;
}

// ---- A signal ends the program even when nobody reads the terminal -------------------------

// Keys typed until the program stops reading them: it is then stuck writing its screen to a
// terminal whose output nobody reads. The ending signals still end it, by that signal, with
// the terminal's modes restored.
TEST(SessionEnd, SignalsEndAProgramWhoseOutputIsBlocked) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        OnPty probe({PROBE_PATH}, {});
        ASSERT_GT(probe.pid, 0);
        ASSERT_EQ(fcntl(probe.master, F_SETFL, fcntl(probe.master, F_GETFL) | O_NONBLOCK), 0);
        // Typed until the input has been refused for a while: the probe no longer reads. Each
        // key differs from the one before, so that each changes the probe's screen and puts a
        // frame on the unread terminal: the same key again would change nothing and send
        // nothing, and the probe could go on reading for as long as keys come.
        std::string keys;
        for (int i = 0; i < 64; ++i)
            keys += static_cast<char>('0' + i % 10);
        auto last_taken = std::chrono::steady_clock::now();
        const auto deadline = last_taken + WAIT;
        while (std::chrono::steady_clock::now() - last_taken < 1s &&
               std::chrono::steady_clock::now() < deadline) {
            if (write(probe.master, keys.data(), keys.size()) > 0)
                last_taken = std::chrono::steady_clock::now();
            else
                std::this_thread::sleep_for(10ms);
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the probe kept reading";

        ASSERT_EQ(kill(probe.pid, signal_number), 0);
        int status = 0;
        // Generous: the point is that it ends at all, which it did not while blocked.
        ASSERT_TRUE(probe.wait_unread(status, 15s)) << "the signal did not end the program";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << "status " << status;
        EXPECT_TRUE(has_line_editing_and_echo(probe.master)) << "the modes were not restored";
    }
}

// A program that ends normally with more to write at exit than the terminal holds (its final
// screen, every cell in another colour), on a terminal nobody reads: it still ends, with
// its status, and the terminal's modes restored.
TEST(SessionEnd, NormalExitEndsWhenNobodyReadsTheTerminal) {
    OnPty program({REPORT_PROGRAM, "fill"}, {{"TEXT_MODE", "255x255"}});
    ASSERT_GT(program.pid, 0);
    int status = 0;
    ASSERT_TRUE(program.wait_unread(status, 15s)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(has_line_editing_and_echo(program.master)) << "the modes were not restored";
}

// ---- Hostile terminal sizes ----------------------------------------------------------------

// The resident set of a running process in KiB (VmRSS), or -1.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Any process may give a pseudo-terminal any size. The program shows an 80 x 25 screen in it,
// so a terminal of 65535 x 65535, at start or after a resize, costs what a small one does:
// the program draws, keeps running and ends normally.
TEST(SessionSize, HugeTerminalCostsWhatTheScreenDoes) {
    constexpr unsigned short HUGE_SIDE = 65535;
    // Far above what the program needs (a few MiB, more under the sanitizers); far below
    // what cells for the whole terminal would take.
    constexpr long RESIDENT_BOUND_KIB = 256 * 1024;
    for (const char *term : {"xterm-256color", "tmux-256color"}) {
        for (const bool at_start : {true, false}) {
            SCOPED_TRACE(std::string(term) + (at_start ? ", huge at start" : ", resized"));
            const unsigned short side = at_start ? HUGE_SIDE : 80;
            OnPty probe({PROBE_PATH}, {{"TERM", term}}, side, at_start ? HUGE_SIDE : 25);
            ASSERT_GT(probe.pid, 0);
            std::string output;
            ASSERT_TRUE(probe.read_until("Probe ready", output, WAIT)) << "it did not draw";
            if (!at_start) {
                struct winsize huge {};
                huge.ws_col = HUGE_SIDE;
                huge.ws_row = HUGE_SIDE;
                ASSERT_EQ(ioctl(probe.master, TIOCSWINSZ, &huge), 0);
                // The repaint after the resize draws the screen again.
                output.clear();
                ASSERT_TRUE(probe.read_until("Probe ready", output, WAIT)) << "it did not repaint";
            }
            int status = 0;
            ASSERT_EQ(waitpid(probe.pid, &status, WNOHANG), 0) << "it ended, status " << status;
            const long resident = resident_kib(probe.pid);
            EXPECT_GT(resident, 0);
            EXPECT_LT(resident, RESIDENT_BOUND_KIB);
            ASSERT_EQ(write(probe.master, "\x1b", 1), 1);
            output.clear();
            ASSERT_TRUE(probe.read_until_ended(output, status));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
    }
}

// ---- The screen stays after the program ends -----------------------------------------------

const char PANE_TERM[] = "screen-256color"; // no background-colour erase: tmux reports colours
constexpr int PANE_COLOURS = 256;
const std::string TITLE = "Weekly report: fruit sold, by kind and colour";
const std::string ITEM = "  apples   12";
const std::string TOTAL = "  total    12";

// `text` at the start of a pane row, in the colours of `attribute`.
void expect_row(const std::vector<std::vector<TmuxCell>> &cells, int row, const std::string &text,
                uint8_t attribute) {
    ASSERT_LT(row, static_cast<int>(cells.size()));
    const TerminalColours want = map_attribute(attribute, PANE_COLOURS);
    std::string shown;
    for (size_t col = 0; col < text.size() && col < cells[row].size(); ++col) {
        const TmuxCell &cell = cells[row][col];
        shown += cell.text;
        if (cell.text != " ") {
            EXPECT_EQ(cell.foreground, TmuxColour::palette(want.foreground))
                << "row " << row << " col " << col;
        }
        EXPECT_EQ(cell.background, TmuxColour::palette(want.background))
            << "row " << row << " col " << col;
    }
    EXPECT_EQ(shown, text.substr(0, cells[row].size())) << "row " << row;
}

TmuxOptions pane_running(const std::string &command, int cols, const char *term) {
    TmuxOptions options;
    options.command = command + "; exec sleep 60";
    options.cols = cols;
    options.rows = 25;
    options.term = term;
    options.env = {{"LSAN_OPTIONS", LSAN}, {"LC_ALL", "C.UTF-8"}};
    return options;
}

// The report's rows come back on the shell's screen below what was there, cut to the
// terminal's width; the shell goes on where the cursor was, or below the last text.
TEST(SessionEnd, ReportStaysOnTheShellsScreen) {
    struct Case {
        const char *name;
        int cols;
        const char *cursor_row; // the report's argument, or nullptr
        int exit_row;           // the pane row of the shell's next line
    };
    const Case cases[] = {
        {"cursor below the text", 80, nullptr, 4},
        {"cursor further down", 80, "7", 8},
        {"narrower terminal", 30, nullptr, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = std::string("echo before; ") + REPORT_PROGRAM;
        if (c.cursor_row != nullptr)
            command += std::string(" ") + c.cursor_row;
        command += "; echo \"exit=$?\"";
        TmuxSession tmux(pane_running(command, c.cols, PANE_TERM));
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_text("exit=", WAIT));
        EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
        const std::vector<std::string> rows = tmux.capture_text();
        ASSERT_GT(rows.size(), static_cast<size_t>(c.exit_row));
        EXPECT_EQ(rows[0], "before");
        EXPECT_EQ(rows[static_cast<size_t>(c.exit_row)], "exit=0");
        for (int row = 4; row < c.exit_row; ++row)
            EXPECT_EQ(rows[static_cast<size_t>(row)], "") << "row " << row;
        const std::vector<std::vector<TmuxCell>> cells = tmux.capture_cells();
        expect_row(cells, 1, TITLE, 0x1E);
        expect_row(cells, 2, ITEM, 0x0A);
        expect_row(cells, 3, TOTAL, 0x4F);
    }
}

// Without an alternate screen the terminal shows the kept screen already: nothing is
// written twice, and the shell goes on below it.
TEST(SessionEnd, ReportIsNotWrittenTwiceWithoutAnAlternateScreen) {
    TmuxSession tmux(pane_running(std::string(REPORT_PROGRAM) + "; echo \"exit=$?\"", 80, "linux"));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("exit=", WAIT));
    const std::vector<std::string> rows = tmux.capture_text();
    ASSERT_GT(rows.size(), 4u);
    EXPECT_EQ(rows[0], TITLE);
    EXPECT_EQ(rows[1], ITEM);
    EXPECT_EQ(rows[2], TOTAL);
    EXPECT_EQ(rows[3], "exit=0");
    EXPECT_EQ(rows[4], "");
}

} // namespace
