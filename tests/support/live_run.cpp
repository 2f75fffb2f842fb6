// SPDX-License-Identifier: MIT
// A program on a pseudo-terminal of the test's own, its output split into the program's
// screen and the shell's screen.
#include "tests/support/live_run.h"

#include "terminal/glyph_map.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using conhue::append_utf8;

// Both sequences are eight bytes long and differ only in the last one, so feed() can hold back at
// most seven bytes while it can't yet tell whether a switch is coming.
const std::string ENTER_ALTERNATE_SCREEN = "\x1b[?1049h";
const std::string LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";

namespace {

constexpr int POLL_MS = 20;
constexpr auto UNREAD_POLL = std::chrono::milliseconds(10);
// After the program's end, what is still in the terminal's queue is taken in this many polls.
constexpr int DRAIN_POLLS = 10;

// Creates an empty file and returns its name, which mkstemp writes over the X's in place. An empty
// result means there is no file: out() and errors() then use the pipe's text, and the destructor
// has nothing to unlink.
std::string temporary_file(const char *kind) {
    std::string pattern = std::string("/tmp/live-") + kind + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return "";
    close(fd);
    return pattern;
}

VtEmulator xterm_screen(int cols, int rows) {
    return vt_make(cols, rows, true, true, true);
}

// Reads what a non-blocking pipe holds now.
void take_from_pipe(int fd, std::string &into) {
    // -1 stands for a stream that is not a pipe.
    if (fd < 0)
        return;
    char buffer[4096];
    ssize_t got;
    // Ends at end of file (0) or when the pipe is empty for now (-1). This relies on the
    // O_NONBLOCK that the constructor sets; on a blocking descriptor the test would hang here.
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        into.append(buffer, static_cast<size_t>(got));
}

// The child's side of the fork: it sets the environment, then the descriptors, and then replaces
// itself with the program.
[[noreturn]] void run_program(const LiveRun &run, int hold, int in, int out, int err) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LSAN_OPTIONS", (std::string("suppressions=") + LSAN_SUPPRESSIONS).c_str(), 1);
    setenv("LIVE_BLOCK_FD", std::to_string(hold).c_str(), 1);
    unsetenv("TEXT_MODE");
    unsetenv("COLORTERM"); // the palette form, whatever the host's terminal says
    // Applied last and overwriting, so a test's own value wins over the settings above, TERM
    // included.
    for (const auto &[name, value] : run.options.env)
        setenv(name.c_str(), value.c_str(), 1);
    // The pipe was made close-on-exec. Clearing the flag on this end keeps it open in the program
    // under the number given in LIVE_BLOCK_FD. The writing end keeps its flag, so the program sees
    // end of file once the test's end is gone.
    fcntl(hold, F_SETFD, 0);
    // The copy dup2 makes is not close-on-exec, so it survives execv while the original is closed.
    // With -1 the stream stays on the terminal that forkpty put there.
    if (in >= 0)
        dup2(in, STDIN_FILENO);
    if (out >= 0)
        dup2(out, STDOUT_FILENO);
    if (err >= 0)
        dup2(err, STDERR_FILENO);
    // In the order of the descriptor numbers 0, 1 and 2, which index it below.
    const LiveStream streams[] = {run.options.stdin_from, run.options.stdout_to,
                                  run.options.stderr_to};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (streams[fd] == LiveStream::CLOSED)
            close(fd);
    std::vector<char *> argv{const_cast<char *>(run.options.program.c_str())};
    for (const std::string &argument : run.options.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and buffered output that the
    // child inherited from the test process.
    _exit(127);
}

// The descriptor the program gets for one of its standard streams (-1: the terminal), and
// the test's end of it when it is a pipe.
int open_stream(LiveStream where, bool input, const std::string &path, int &test_end) {
    // There is no O_CREAT: the file must already exist, made by temporary_file.
    if (where == LiveStream::FILE && !input)
        return open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (where == LiveStream::PIPE) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        // ends[0] reads and ends[1] writes. For the program's input the test keeps the writing
        // end, for its output the reading end.
        test_end = input ? ends[1] : ends[0];
        return input ? ends[0] : ends[1];
    }
    return -1;
}

// An exit code of 3 stays 3; an end by SIGKILL (9) gives 128 + 9 = 137.
int exit_status_of(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                  : LIVE_SIGNALLED + WTERMSIG(wait_status);
}

} // namespace

LiveRun::LiveRun(const LiveOptions &given)
    : options(given), vt(xterm_screen(given.cols, given.rows)),
      shell(xterm_screen(given.cols, given.rows)) {
    int hold[2];
    if (pipe2(hold, O_CLOEXEC) != 0)
        return;
    // The files have to exist before open_stream opens them by path.
    if (options.stdout_to == LiveStream::FILE)
        out_path = temporary_file("out");
    if (options.stderr_to == LiveStream::FILE)
        err_path = temporary_file("errors");
    int in_writer = -1;
    const int in = open_stream(options.stdin_from, true, "", in_writer);
    const int out = open_stream(options.stdout_to, false, out_path, out_pipe);
    const int err = open_stream(options.stderr_to, false, err_path, err_pipe);

    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(options.cols);
    size.ws_row = static_cast<unsigned short>(options.rows);
    // The size is set as the terminal is created, so the program finds it right from its first
    // query.
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0)
        run_program(*this, hold[0], in, out, err);
    // The program's ends are closed here, or the test would itself keep the output pipes open and
    // never see their end of file.
    for (int fd : {hold[0], in, out, err})
        if (fd >= 0)
            close(fd);
    release_fd = hold[1];
    // Only the test's reading ends become non-blocking. The program's ends are separate open
    // files, so its writes block as usual.
    for (int fd : {out_pipe, err_pipe})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (in_writer >= 0) {
        // Small: it fits in the pipe, and the end of input follows it.
        const ssize_t wrote =
            write(in_writer, options.stdin_text.data(), options.stdin_text.size());
        static_cast<void>(wrote);
        close(in_writer);
    }
}

LiveRun::~LiveRun() {
    // A program already reaped must not be signalled, since its pid may belong to another process
    // by then.
    if (pid > 0 && !reap()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (int fd : {master, release_fd, out_pipe, err_pipe})
        if (fd >= 0)
            close(fd);
    for (const std::string &path : {out_path, err_path})
        if (!path.empty())
            unlink(path.c_str());
}

bool LiveRun::reap() {
    // The status can be collected only once, so it is kept, and waitpid is not called again for
    // this pid.
    if (reaped)
        return true;
    if (pid > 0 && waitpid(pid, &wait_status, WNOHANG) == pid)
        reaped = true;
    return reaped;
}

void LiveRun::pump() {
    // The pipes are emptied on each pump, even when the terminal is silent, so that a program
    // blocked on a full pipe can go on.
    take_from_pipe(out_pipe, out_piped);
    take_from_pipe(err_pipe, err_piped);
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
    } else {
        // The terminal hung up (the program ended): no busy loop on a descriptor that stays
        // readable.
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}

// Into the screen the bytes are meant for, switching at each entering and leaving of the
// alternate screen. The end of what came is held back while it may be the start of the
// sequence that switches.
void LiveRun::feed() {
    for (;;) {
        const std::string &marker = inside ? LEAVE_ALTERNATE_SCREEN : ENTER_ALTERNATE_SCREEN;
        VtEmulator &target = inside ? vt : shell;
        const size_t at = sent.find(marker, fed);
        if (at == std::string::npos) {
            // Example: outside, with "ab" and the first five bytes of the entering sequence unfed,
            // held starts at 7 and drops to 5, where the tail matches the marker's start. "ab" is
            // fed, and the five bytes wait for the next call.
            size_t held = std::min(marker.size() - 1, sent.size() - fed);
            while (held > 0 && sent.compare(sent.size() - held, held, marker, 0, held) != 0)
                --held;
            vt_feed(target, sent.substr(fed, sent.size() - held - fed));
            fed = sent.size() - held;
            return;
        }
        vt_feed(target, sent.substr(fed, at - fed));
        // The sequence itself goes to neither emulator.
        fed = at + marker.size();
        if (inside) {
            ++leaves;
        } else {
            ++enters;
            // A terminal shows the alternate screen cleared each time it is entered.
            vt = xterm_screen(options.cols, options.rows);
        }
        // The loop then looks for the opposite sequence in the rest, so one read may hold several
        // switches.
        inside = !inside;
    }
}

namespace {

std::string row_of(const VtEmulator &screen, int r) {
    std::string text;
    for (int c = 0; c < screen.cols; ++c)
        append_utf8(text, vt_cell(screen, r, c).glyph);
    const size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? "" : text.substr(0, last + 1);
}

bool screen_shows(const VtEmulator &screen, const std::string &needle) {
    // Rows are searched one by one, so text that wraps onto the next row is not found.
    for (int r = 0; r < screen.rows; ++r)
        if (row_of(screen, r).find(needle) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::string LiveRun::row(int r) const {
    return row_of(vt, r);
}

std::string LiveRun::shell_row(int r) const {
    return row_of(shell, r);
}

bool LiveRun::shows(const std::string &needle) const {
    return screen_shows(vt, needle);
}

bool LiveRun::shell_shows(const std::string &needle) const {
    return screen_shows(shell, needle);
}

bool LiveRun::wait_for(const std::string &needle) {
    return pump_until([&] { return shows(needle); });
}

void LiveRun::release() {
    // The byte's value does not matter. It stays in the pipe, so a release may come before the
    // program reaches its blocking read.
    const ssize_t wrote = write(release_fd, "x", 1);
    static_cast<void>(wrote);
}

void LiveRun::type(const std::string &bytes) {
    const ssize_t wrote = write(master, bytes.data(), bytes.size());
    static_cast<void>(wrote);
}

int LiveRun::exit_status(std::chrono::milliseconds timeout) {
    const bool ended = pump_until([&] { return reap(); }, timeout);
    // Done after a timeout too, so that the screens and sent_tail() show the latest output. With
    // nothing left to read, this takes about 10 x 20 ms.
    for (int i = 0; i < DRAIN_POLLS; ++i)
        pump();
    return ended ? exit_status_of(wait_status) : -1;
}

// Without pump() the terminal's queue can fill up, and a program blocked writing to it then stays
// blocked until the timeout.
int LiveRun::exit_status_unread(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(UNREAD_POLL);
    return reaped ? exit_status_of(wait_status) : -1;
}

bool LiveRun::running() {
    return pid > 0 && !reap();
}

std::string LiveRun::out() {
    // Bytes leave a pipe when read, so they are gathered in out_piped, and each call returns
    // everything so far.
    take_from_pipe(out_pipe, out_piped);
    return out_path.empty() ? out_piped : file_text(out_path);
}

std::string LiveRun::errors() {
    take_from_pipe(err_pipe, err_piped);
    return err_path.empty() ? err_piped : file_text(err_path);
}

int LiveRun::count_sent(const std::string &text) const {
    int count = 0;
    // Advancing by one byte counts overlapping matches too: "aa" occurs twice in "aaa".
    for (size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + 1))
        ++count;
    return count;
}

std::string LiveRun::sent_tail() const {
    constexpr size_t TAIL = 4096;
    std::string shown;
    for (size_t at = sent.size() > TAIL ? sent.size() - TAIL : 0; at < sent.size(); ++at) {
        // Unsigned, so that bytes from 0x80 up compare as greater than a space and UTF-8 text
        // passes through unescaped.
        const unsigned char byte = static_cast<unsigned char>(sent[at]);
        if (byte == '\n' || (byte >= ' ' && byte != 0x7F)) {
            shown += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    return shown;
}

bool has_line_editing_and_echo(int fd) {
    // Both modes must be on; a descriptor whose modes can't be read counts as not having them.
    struct termios modes {};
    return tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) != 0 &&
           (modes.c_lflag & ECHO) != 0;
}

std::string file_text(const std::string &path) {
    // A file that can't be opened reads as empty text.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
