// SPDX-License-Identifier: MIT
// A small program run on a pseudo-terminal of the test's own, for end to end tests of the
// terminal session: everything the program sends to the terminal is kept and fed into two
// test emulators, one for the program's screen (the alternate screen, started afresh each
// time the program enters it, as a terminal clears it) and one for the shell's screen (what
// is sent outside the alternate screen: the kept screen, held standard error, a child's
// output while the terminal is lent). Standard input, output and error can each stay on the
// terminal or be redirected, as a shell would redirect them; a pipe lets the test hold the
// program in a blocking read (the program reads the descriptor named by LIVE_BLOCK_FD).
//
// Usage:
//     LiveOptions options;
//     options.program = SOME_PROGRAM;
//     options.arguments = {"block"};
//     LiveRun run(options);
//     ASSERT_TRUE(run.wait_for("Working..."));
//     run.release();
//     EXPECT_EQ(run.exit_status(), 0) << run.errors();
//     EXPECT_EQ(run.shell_row(0), "Working... done");
#pragma once

#include "tests/support/vt_emulator.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Where a standard stream of the program goes.
enum class LiveStream {
    TERMINAL, // the pseudo-terminal, as in an interactive shell
    FILE,     // a file of the test's (`prog > log`); output only
    PIPE,     // a pipe to or from the test (`prog | cat`, `echo | prog`)
    CLOSED,   // closed when the program starts (`prog >&-`)
};

struct LiveOptions {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> env; // on top of TERM, LC_ALL, LSAN_OPTIONS
    int cols = 80;
    int rows = 25;
    LiveStream stdin_from = LiveStream::TERMINAL; // PIPE: stdin_text, then the end of input
    std::string stdin_text;
    LiveStream stdout_to = LiveStream::TERMINAL;
    LiveStream stderr_to = LiveStream::FILE;
};

// What xterm-256color sends to enter and to leave the alternate screen.
extern const std::string ENTER_ALTERNATE_SCREEN;
extern const std::string LEAVE_ALTERNATE_SCREEN;

// The generous bound of every wait: the point is that things happen at all.
constexpr auto LIVE_WAIT = std::chrono::seconds(20);
constexpr int LIVE_SIGNALLED = 128; // exit_status() of a program ended by a signal: 128 + it

struct LiveRun {
    LiveOptions options;
    int master = -1;
    pid_t pid = -1;
    int release_fd = -1;
    std::string out_path; // standard output's file (LiveStream::FILE)
    std::string err_path; // standard error's file (LiveStream::FILE)
    int out_pipe = -1;    // the reading ends of standard output's and error's pipes
    int err_pipe = -1;
    std::string out_piped; // what came through them so far
    std::string err_piped;
    std::string sent; // all the terminal received
    size_t fed = 0;   // of it, fed into the emulators
    bool inside = false;
    int enters = 0; // how often the program entered the alternate screen, and left it
    int leaves = 0;
    VtEmulator vt;
    VtEmulator shell;

    explicit LiveRun(const LiveOptions &options);
    ~LiveRun();
    LiveRun(const LiveRun &) = delete;
    LiveRun &operator=(const LiveRun &) = delete;

    // Takes what the program has sent within one short poll, and what came through pipes.
    void pump();
    template <typename Ready>
    bool pump_until(Ready ready, std::chrono::milliseconds timeout = LIVE_WAIT) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ready() && std::chrono::steady_clock::now() < deadline)
            pump();
        return ready();
    }

    // A row of the program's screen, and of the shell's screen, trailing blanks dropped.
    std::string row(int r) const;
    std::string shell_row(int r) const;
    bool shows(const std::string &needle) const;
    bool shell_shows(const std::string &needle) const;
    bool wait_for(const std::string &needle);

    // One byte into the program's blocking read.
    void release();
    // Typed on the terminal.
    void type(const std::string &bytes);

    // Waits for the program's end (taking all it sends); its exit status, 128 + the signal
    // that ended it, or -1 when it did not end within `timeout`.
    int exit_status(std::chrono::milliseconds timeout = LIVE_WAIT);
    // The same, reading nothing the program sends (a terminal nobody reads).
    int exit_status_unread(std::chrono::milliseconds timeout);
    // Whether the program is still running.
    bool running();

    // Standard output and error when they are files or pipes: what is there now.
    std::string out();
    std::string errors();

    // How often `text` is among the bytes sent to the terminal.
    int count_sent(const std::string &text) const;
    // The end of what the terminal received, control bytes shown as \xNN: for a failure's
    // message (a sanitizer's report on a held standard error ends up there).
    std::string sent_tail() const;

  private:
    bool reaped = false;
    int wait_status = 0;
    bool reap(); // whether the program has ended; its status kept
    void feed();
};

// Whether the terminal behind `fd` has its line editing and echo: the modes a shell gives it,
// not the program's.
bool has_line_editing_and_echo(int fd);

// A file's whole content.
std::string file_text(const std::string &path);
