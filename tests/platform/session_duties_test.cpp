// SPDX-License-Identifier: MIT
// The session's quieter duties, end to end, each where a one-line slip in the session would
// show: the keypad put back on every give-back, the terminal lent with output
// pending in stdio and on standard error, a command that inherits none of the session's
// descriptors and hears the screen's size, output nobody asks the console to show, output
// written just before the end, a program's own stdout left to it, a stack overflow, a second
// Ctrl+Z, a stop and a continue from outside, a forked child that draws. Bounds on time are
// generous: they tell a hang or a lack from an outcome, nothing more.
#include "tests/support/live_checks.h"
#include "tests/support/live_run.h"
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto ENDS_WITHIN = 15s;
// How long a screen that should come by itself is waited for: a frame or a repaint comes
// within milliseconds, and a fault leaves it away for good.
constexpr auto SHOWS_WITHIN = 5s;

LiveOptions duty_program(const std::vector<std::string> &arguments) {
    return program_options(DUTY_PROGRAM, arguments);
}

LiveOptions edge_program(const std::vector<std::string> &arguments) {
    return program_options(EDGE_PROGRAM, arguments);
}

// The sanitizers' options for the program, on top of what the run was given: the same
// common flags for AddressSanitizer and ThreadSanitizer, whichever the program was built with.
LiveOptions with_sanitizer_options(LiveOptions options, const std::string &more) {
    for (const char *variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char *given = std::getenv(variable);
        options.env.push_back({variable, std::string(given != nullptr ? given : "") + ":" + more});
    }
    return options;
}

// Whether the last of `on` in what the terminal received is followed by an `off`: the mode it
// switches is off now (or was never switched on).
bool switched_off(const std::string &sent, const std::string &on, const std::string &off) {
    const size_t last_on = sent.rfind(on);
    const size_t last_off = sent.rfind(off);
    return last_on == std::string::npos || (last_off != std::string::npos && last_off > last_on);
}

// What xterm-256color sends to put the keypad in its application mode and back (smkx and
// rmkx: two switches each).
const std::string KEYPAD_CURSOR_KEYS_ON = "\x1b[?1h";
const std::string KEYPAD_CURSOR_KEYS_OFF = "\x1b[?1l";
const std::string KEYPAD_APPLICATION_ON = "\x1b=";
const std::string KEYPAD_APPLICATION_OFF = "\x1b>";

// ---- The leave sequence ----------------------------------------------------------------------

// However the terminal is given back (at exit, on an ending signal, lent to a command) the
// keypad is out of its application mode: a shell or a command after the program gets the
// arrow and keypad keys it expects, not the program's. Fails if the exit sequence leaves out
// the keypad-off string (rmkx).
TEST(SessionDuties, EveryGiveBackTurnsTheKeypadOff) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        int signal_sent; // 0: released
        bool lent;       // checked while the terminal is lent, not at the end
        int status;
    };
    const Case cases[] = {
        {"exit", {"keep", ""}, 0, false, 0},
        {"TERM", {"keep", ""}, SIGTERM, false, LIVE_SIGNALLED + SIGTERM},
        {"lent to a command", {"shell-out", "/dev/null"}, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveRun run(edge_program(c.arguments));
        ASSERT_GT(run.pid, 0);
        if (c.lent) {
            ASSERT_TRUE(run.pump_until([&] {
                return run.leaves == 1 && has_line_editing_and_echo(run.master);
            })) << "the terminal was not lent";
        } else {
            ASSERT_TRUE(run.wait_for("waiting"));
            if (c.signal_sent != 0)
                ASSERT_EQ(kill(run.pid, c.signal_sent), 0);
            else
                run.release();
            ASSERT_EQ(run.exit_status(ENDS_WITHIN), c.status) << run.errors();
            expect_terminal_given_back(run);
        }
        EXPECT_NE(run.count_sent(KEYPAD_APPLICATION_ON), 0) << "the keypad was never switched";
        EXPECT_TRUE(switched_off(run.sent, KEYPAD_CURSOR_KEYS_ON, KEYPAD_CURSOR_KEYS_OFF) &&
                    switched_off(run.sent, KEYPAD_APPLICATION_ON, KEYPAD_APPLICATION_OFF))
            << "the keypad was left in its application mode: " << run.sent_tail();
        if (c.lent) {
            run.type("\r");
            run.release();
            EXPECT_EQ(run.exit_status(ENDS_WITHIN), c.status) << run.errors();
        }
    }
}

// ---- Lending the terminal --------------------------------------------------------------------

// The lend program, up to the reclaim: it wrote a line on standard error and left a printf
// without a new line in stdio, was lent the terminal, printed a line there and ran a command
// that listed its descriptors into `listing`; then it took the terminal back and draws
// nothing more until released.
struct LendRun {
    ScratchFile listing{"descriptors"};
    LiveRun run;
    LendRun() : run(lend_options(listing.path)) {}
    static LiveOptions lend_options(const std::string &path) {
        LiveOptions options = duty_program({"lend", path});
        options.stderr_to = LiveStream::TERMINAL;
        return options;
    }
    // Until the terminal is taken back (entered a second time).
    bool reclaimed() {
        return run.pump_until([&] { return run.enters >= 2; });
    }
};

// What stdio holds at the release is the program's, written for its screen: it is on that
// screen after the reclaim and at the end, not on the shell's screen where the command runs.
// Fails if con_release_terminal does not put what stdio holds on the program's screen first.
TEST(SessionDuties, ReleasePutsWhatStdioHoldsOnTheProgramsScreen) {
    LendRun lend;
    LiveRun &run = lend.run;
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(lend.reclaimed()) << "the terminal was not taken back; " << run.sent_tail();
    EXPECT_TRUE(run.shell_shows("printed while lent")) << "the line printed while lent is lost";
    EXPECT_FALSE(run.shell_shows("printed before the lending"))
        << "what stdio held at the release went to the shell's screen";
    run.release();
    ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.sent_tail();
    EXPECT_TRUE(run.shell_shows("drawn before the lending"));
    EXPECT_TRUE(run.shell_shows("printed before the lending"))
        << "what stdio held at the release is not on the kept screen";
}

// Taken back, the program's whole screen is painted again at once, although the program
// draws nothing more and no key comes. Fails if con_reclaim_terminal does not repaint (the
// screen would wait for the next drawing or key).
TEST(SessionDuties, ReclaimRepaintsWithoutADrawingOrAKey) {
    LendRun lend;
    LiveRun &run = lend.run;
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(lend.reclaimed()) << "the terminal was not taken back; " << run.sent_tail();
    EXPECT_TRUE(run.pump_until([&] { return run.shows("drawn before the lending"); }, SHOWS_WITHIN))
        << "the screen was not repainted after the reclaim: '" << run.row(0) << "'";
    run.release();
    EXPECT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.sent_tail();
}

// A line on standard error while the screen is up is written out at the release, and is
// not written again at the exit. Fails if held standard error is not emptied after a release
// (the line shows twice).
TEST(SessionDuties, HeldStderrIsWrittenOnceAcrossALending) {
    LendRun lend;
    LiveRun &run = lend.run;
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(lend.reclaimed()) << "the terminal was not taken back; " << run.sent_tail();
    EXPECT_TRUE(run.shell_shows("held error line")) << "not written out at the release";
    run.release();
    ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.sent_tail();
    EXPECT_EQ(run.count_sent("held error line"), 1) << "held standard error not written once";
}

// The descriptors past the standard three in a listing by `ls -l /proc/self/fd/` that are of
// the kinds the session opens: a terminal or a pseudo-terminal, an eventfd, a memfd.
std::vector<std::string> session_kind_descriptors(const std::string &listing) {
    static const std::regex ENTRY(R"(\s([0-9]+) -> (.*)$)");
    static const std::regex SESSION_KIND(R"(^(/dev/pts/.*|/dev/ptmx|/dev/tty.*|/memfd:.*|)"
                                         R"(anon_inode:\[eventfd\])$)");
    std::vector<std::string> found;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch entry;
        if (!std::regex_search(line, entry, ENTRY))
            continue;
        const int fd = std::stoi(entry[1]);
        // The standard three are the command's own.
        if (fd <= STDERR_FILENO)
            continue;
        const std::string target = entry[2];
        if (std::regex_match(target, SESSION_KIND))
            found.push_back(std::to_string(fd) + " -> " + target);
    }
    return found;
}

// A command run between the release and the reclaim has the terminal as its standard
// streams and nothing else of the session's: not the session's own descriptor of the
// terminal, not the capture's pseudo-terminal, not the held standard error's memfd, not the
// change signal's eventfd. Fails if any of them is opened without close-on-exec (O_CLOEXEC,
// MFD_CLOEXEC, EFD_CLOEXEC).
TEST(SessionDuties, CommandRunWhileLentInheritsNoneOfTheSessionsDescriptors) {
    LendRun lend;
    LiveRun &run = lend.run;
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(lend.reclaimed()) << "the terminal was not taken back; " << run.sent_tail();
    const std::string listing = file_text(lend.listing.path);
    ASSERT_NE(listing.find(" 0 -> "), std::string::npos) << "no listing: '" << listing << "'";
    EXPECT_EQ(session_kind_descriptors(listing), std::vector<std::string>{}) << listing;
    run.release();
    EXPECT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.sent_tail();
}

// A command run while the screen is up, asking the size of the terminal on its standard
// output (the program's: the capture), hears the screen's size, which a program lays its
// output out by. Fails if the capture's pseudo-terminal is not given the screen's size
// (TIOCSWINSZ): the command hears 0 0.
TEST(SessionDuties, CommandHearsTheScreensSizeOnTheProgramsStdout) {
    struct Case {
        const char *text_mode; // nullptr: the standard mode
        const char *size;      // as stty says it: rows, then columns
    };
    const Case cases[] = {{nullptr, "25 80"}, {"100x30", "30 100"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text_mode != nullptr ? c.text_mode : "standard mode");
        ScratchFile answer("size");
        LiveOptions options = duty_program({"child-size", answer.path});
        options.cols = 120;
        options.rows = 40;
        if (c.text_mode != nullptr)
            options.env.push_back({"TEXT_MODE", c.text_mode});
        LiveRun run(options);
        ASSERT_GT(run.pid, 0);
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
        EXPECT_EQ(file_text(answer.path), std::string(c.size) + "\n");
    }
}

// ---- Output nobody asks the console to show --------------------------------------------------

// A printf without a new line right after a drawing, then no console call (the program sleeps
// or waits for something else): the text shows with the drawing's frame, which flushes what
// stdio holds first. A printf that comes only after that frame (the program held up between
// the two calls) waits for a frame that never comes: such a run tells nothing, so up to three
// are made. Fails if the frame thread does not flush what stdio holds before a frame.
TEST(SessionDuties, PrintfWithoutNewLineShowsWithoutAConsoleCall) {
    constexpr int MOST_RUNS = 3;
    bool shown = false;
    std::string row;
    for (int attempt = 1; attempt <= MOST_RUNS && !shown; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        LiveRun run(duty_program({"partial-line"}));
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for("screen up")) << run.errors();
        shown = run.pump_until([&] { return run.shows("a line not ended yet"); }, SHOWS_WITHIN);
        row = run.row(1);
        run.release();
        EXPECT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
    }
    EXPECT_TRUE(shown) << "the printed text is not on the screen: '" << row << "'";
}

// Lines written by write(1), many times 4 KiB of them, just before main returns: the exit takes
// all the capture holds, and the kept screen on the shell's screen ends with the last
// of them. The frame thread may have taken some before it stopped, so the run is repeated.
// Fails if a drain takes one chunk instead of all it may (MOST_CHUNKS_PER_DRAIN of 1).
TEST(SessionDuties, RawOutputWrittenJustBeforeTheEndIsAllKept) {
    constexpr int RUNS = 3;
    for (int attempt = 1; attempt <= RUNS; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        LiveRun run(duty_program({"raw-burst"}));
        ASSERT_GT(run.pid, 0);
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
        expect_terminal_given_back(run);
        // The last screen of lines, the bottom row left for the cursor after the last one.
        EXPECT_EQ(run.shell_row(0), "raw line 376: the quick brown fox jumps over the dog");
        EXPECT_EQ(run.shell_row(23), "raw line 399: the quick brown fox jumps over the dog");
    }
}

// ---- The program's own stdout ----------------------------------------------------------------

// The program points stdout at a file by dup2, while the screen is up or while the terminal
// is lent, and leaves its last printf without a new line to the C library's flush at exit,
// which comes after the session's give-back: the file gets it, the terminal does not. Fails
// if the give-back or the reclaim puts its own descriptor on stdout when stdout is no longer
// the one it put there (or the terminal).
TEST(SessionDuties, ProgramsRedirectedStdoutKeepsItsLastUnflushedPrintf) {
    for (const char *when : {"now", "lent"}) {
        SCOPED_TRACE(std::string("redirected ") + when);
        ScratchFile file("stdout");
        LiveRun run(duty_program({"unflushed", when, file.path}));
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for("drawn after")) << run.errors();
        run.release();
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
        EXPECT_EQ(file_text(file.path), "last words");
        EXPECT_EQ(run.count_sent("last words"), 0) << "the printf went to the terminal";
        EXPECT_TRUE(run.shell_shows("on the screen")) << "what was printed before is lost";
        EXPECT_TRUE(run.shell_shows("drawn after")) << "the kept screen is lost";
        expect_terminal_given_back(run);
    }
}

// ---- A stack overflow ------------------------------------------------------------------------

// A recursion without end: the crash's handler can run only on a stack of its own, and gives
// the terminal back before the process ends by the crash's signal. The sanitizer is told to
// leave the crash and the stack to the program. Fails if the session installs no alternate
// signal stack (sigaltstack).
TEST(SessionDuties, StackOverflowStillGivesTheTerminalBack) {
    LiveRun run(
        with_sanitizer_options(duty_program({"overflow"}), "handle_segv=0:use_sigaltstack=0"));
    ASSERT_GT(run.pid, 0);
    ASSERT_EQ(run.exit_status(ENDS_WITHIN), LIVE_SIGNALLED + SIGSEGV) << run.errors();
    expect_terminal_given_back(run);
    EXPECT_TRUE(run.shell_shows("about to overflow the stack")) << "the kept screen is lost";
}

// ---- An ending signal with output paused -----------------------------------------------------

// Ctrl+S pauses the terminal's output while the program waits; an ending signal comes. The
// program ends by it (the give-back does not wait for a Ctrl+Q), and once output flows
// again the leave sequence and the held standard error are there. Fails if the give-back on
// a signal does not restart the terminal's output first.
TEST(SessionDuties, EndingSignalWithOutputPausedStillGivesTheTerminalBack) {
    for (const int signal_sent : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_sent));
        LiveOptions options = edge_program({"xoff"});
        options.stderr_to = LiveStream::TERMINAL;
        LiveRun run(options);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for("ready"));
        run.type("\x13"); // Ctrl+S
        // The terminal's line discipline acts on the key before the signal comes.
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(kill(run.pid, signal_sent), 0);
        ASSERT_EQ(run.exit_status(ENDS_WITHIN), LIVE_SIGNALLED + signal_sent)
            << "the program did not end with output paused";
        run.type("\x11"); // Ctrl+Q
        run.pump_until([&] { return run.leaves > 0; }, 2s);
        expect_terminal_given_back(run);
        EXPECT_EQ(run.count_sent("held until the end"), 1);
        EXPECT_TRUE(run.shell_shows("ready")) << "the kept screen is lost";
    }
}

// ---- A forked child --------------------------------------------------------------------------

// A child forked by a program whose screen is up draws on its own copy of the screen: its
// console calls do the work, as in the parent (the move and the text leave the cursor after
// the text). Fails if the fork leaves the child with the parent's hold on the screen's lock
// (its calls are refused as busy).
TEST(SessionDuties, ForkedChildsConsoleCallsAreNotRefused) {
    LiveRun run(duty_program({"fork-draw"}));
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(run.wait_for("the child's cursor ended")) << run.errors() << run.sent_tail();
    EXPECT_EQ(run.row(2), "the child's cursor ended at column 15");
    run.release();
    EXPECT_EQ(run.exit_status(ENDS_WITHIN), 0) << run.errors();
}

// ---- Stops, in a real terminal ---------------------------------------------------------------

constexpr int STATIC_ROWS = 18;
constexpr int COUNTER_ROW = 19; // 0-based
constexpr int PANE_COLS = 80;
constexpr int PANE_ROWS = 30;

// Whether the pane shows the edge program's static-rows screen and nothing else: its 18
// rows, the counter, blanks below. The differences, for the message, in `why`.
bool shows_the_program(TmuxSession &tmux, std::string &why) {
    static const std::regex COUNTER("count [0-9]{6}");
    const std::vector<std::string> rows = tmux.capture_text();
    why.clear();
    for (int r = 0; r < PANE_ROWS; ++r) {
        const std::string shown = r < static_cast<int>(rows.size()) ? rows[r] : "";
        char expected[80] = "";
        if (r < STATIC_ROWS)
            std::snprintf(expected, sizeof expected,
                          "static row %02d: the quick brown fox jumps over the lazy dog", r + 1);
        const bool right = r == COUNTER_ROW ? std::regex_match(shown, COUNTER) : shown == expected;
        if (!right)
            why += "row " + std::to_string(r) + ": '" + shown + "'\n";
    }
    return why.empty();
}

// An interactive shell in tmux running the edge program's static-rows screen, which draws
// without reading keys until its stop file exists.
struct ShellRun {
    ScratchFile stop{"stop"};
    TmuxSession tmux;
    ShellRun() : tmux(options(stop.path)) { unlink(stop.path.c_str()); }
    static TmuxOptions options(const std::string &stop_path) {
        TmuxOptions options;
        options.command = "exec bash --norc --noprofile -i";
        options.cols = PANE_COLS;
        options.rows = PANE_ROWS;
        options.env = {{"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS},
                       {"LC_ALL", "C.UTF-8"},
                       {"PS1", "shell>"},
                       {"EDGE_STOP_FILE", stop_path}};
        return options;
    }
    bool start_program(std::string &why) {
        return tmux.wait_for_text("shell>", LIVE_WAIT) &&
               tmux.send_text(std::string(EDGE_PROGRAM) + " static-rows\r") &&
               tmux.wait_until([&] { return shows_the_program(tmux, why); }, LIVE_WAIT);
    }
    bool shows_the_program_again(std::string &why) {
        return tmux.wait_until([&] { return shows_the_program(tmux, why); }, SHOWS_WITHIN);
    }
    // Ends the program, and tells whether the shell is back on its own screen.
    bool end_program() {
        std::ofstream(stop.path) << "stop\n";
        return tmux.wait_until([&] { return tmux.display("#{alternate_on}") == "0"; }, LIVE_WAIT) &&
               tmux.wait_until([&] { return tmux.shows_line("shell>"); }, LIVE_WAIT);
    }
};

// Ctrl+Z and fg, twice: each stop gives the shell its own screen back, each fg repaints the
// program's, without a key. Fails if the SIGTSTP handler is not put back after the first stop
// (the second Ctrl+Z stops the program on its own screen).
TEST(SessionDuties, SecondCtrlZStopsAndRepaintsLikeTheFirst) {
    ShellRun shell;
    ASSERT_TRUE(shell.tmux.started()) << shell.tmux.error();
    std::string why;
    ASSERT_TRUE(shell.start_program(why)) << why;
    for (int stop = 1; stop <= 2; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        ASSERT_TRUE(shell.tmux.send_keys({"C-z"}));
        ASSERT_TRUE(shell.tmux.wait_for_text("Stopped", LIVE_WAIT));
        EXPECT_EQ(shell.tmux.display("#{alternate_on}"), "0")
            << "stopped on the program's own screen";
        ASSERT_TRUE(shell.tmux.send_text("fg\r"));
        EXPECT_TRUE(shell.shows_the_program_again(why)) << "not repainted after fg:\n" << why;
    }
    EXPECT_TRUE(shell.end_program());
}

// The process whose parent is `parent`, or -1.
pid_t child_of(pid_t parent) {
    DIR *processes = opendir("/proc");
    if (processes == nullptr)
        return -1;
    pid_t found = -1;
    while (const dirent *entry = readdir(processes)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid ...: the name may hold blanks and parentheses.
        const size_t name_end = line.rfind(')');
        if (name_end == std::string::npos)
            continue;
        std::istringstream after(line.substr(name_end + 1));
        char state = 0;
        pid_t ppid = -1;
        if (after >> state >> ppid && ppid == parent) {
            found = static_cast<pid_t>(std::atoi(entry->d_name));
            break;
        }
    }
    closedir(processes);
    return found;
}

// kill -STOP from outside, then fg: the program did not see the stop (SIGSTOP cannot be
// caught), the shell wrote on its screen meanwhile, and the continue repaints it all without
// a key. Fails if the session installs no SIGCONT handler.
TEST(SessionDuties, StopFromOutsideAndContinueRepaint) {
    ShellRun shell;
    ASSERT_TRUE(shell.tmux.started()) << shell.tmux.error();
    std::string why;
    ASSERT_TRUE(shell.start_program(why)) << why;
    const pid_t program = child_of(shell.tmux.pane_pid());
    ASSERT_GT(program, 0) << "the program's process was not found";
    ASSERT_EQ(kill(program, SIGSTOP), 0);
    ASSERT_TRUE(shell.tmux.wait_for_text("Stopped", LIVE_WAIT));
    ASSERT_TRUE(shell.tmux.send_text("fg\r"));
    EXPECT_TRUE(shell.shows_the_program_again(why)) << "not repainted after fg:\n" << why;
    EXPECT_TRUE(shell.end_program());
}

} // namespace
