// SPDX-License-Identifier: MIT
// Pseudo-terminal children: every wait is bounded, and every child is collected.
#include "bench/pty_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
const Milliseconds SETTLED_AFTER{150};   // no output for this long: the screen is done
const Milliseconds NEVER_SETTLES{10000}; // a program that writes without end is cut off
const Milliseconds POLL_FOR_EXIT{50};
const char UTF8_LOCALE[] = "C.UTF-8";
const int EXEC_FAILED = 127;

} // namespace

bool start_on_pty(PtyChild &child, const std::vector<std::string> &argv, const PtySetup &setup) {
    winsize size{};
    size.ws_col = setup.cols;
    size.ws_row = setup.rows;
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    child = PtyChild{};
    child.pid = forkpty(&child.terminal, nullptr, nullptr, &size);
    if (child.pid < 0)
        return false;
    if (child.pid == 0) {
        setenv("TERM", setup.terminal_type, 1);
        setenv("LC_ALL", UTF8_LOCALE, 1);
        unsetenv("TEXT_MODE");
        // The colours go out in the palette form whatever the host's terminal announces.
        unsetenv("COLORTERM");
        execvp(args[0], args.data());
        _exit(EXEC_FAILED);
    }
    // Queued on the terminal before the program can read: it finds the keys waiting. Echo
    // is turned off first so that the terminal's echo of them is not taken for the
    // program's output; only ECHO is cleared, so a program that has already set its own
    // modes keeps them.
    if (!setup.input_ahead.empty()) {
        termios modes{};
        if (tcgetattr(child.terminal, &modes) == 0) {
            modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(child.terminal, TCSANOW, &modes);
        }
        send_bytes(child, setup.input_ahead);
    }
    return true;
}

std::string read_until_settled(PtyChild &child, Milliseconds first_output_wait) {
    std::string received;
    const Clock::time_point give_up = Clock::now() + first_output_wait;
    const Clock::time_point cut_off = Clock::now() + std::max(NEVER_SETTLES, first_output_wait);
    while (!child.output_ended && Clock::now() < cut_off) {
        const Milliseconds left = std::chrono::duration_cast<Milliseconds>(give_up - Clock::now());
        const Milliseconds wait =
            received.empty() ? std::max(left, Milliseconds{0}) : SETTLED_AFTER;
        pollfd readable = {child.terminal, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break; // settled, or nothing came at all
        char buffer[4096];
        const ssize_t n = read(child.terminal, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            child.output_ended = true; // EIO once the program has closed its side
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    if (Clock::now() >= cut_off)
        child.never_settled = true;
    return received;
}

bool send_bytes(const PtyChild &child, const std::string &bytes) {
    return write(child.terminal, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

Ending finish_child(PtyChild &child, Milliseconds wait) {
    Ending ending;
    rusage usage{};
    const Clock::time_point give_up = Clock::now() + wait;
    while (Clock::now() < give_up) {
        const pid_t done = wait4(child.pid, &ending.status, WNOHANG, &usage);
        if (done == child.pid) {
            ending.by_itself = true;
            break;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            break; // cannot be collected this way: make sure it is gone
        if (child.output_ended)
            std::this_thread::sleep_for(POLL_FOR_EXIT);
        else
            read_until_settled(child, POLL_FOR_EXIT);
    }
    bool collected = ending.by_itself;
    if (!collected) {
        kill(child.pid, SIGKILL);
        pid_t done;
        while ((done = wait4(child.pid, &ending.status, 0, &usage)) < 0 && errno == EINTR) {
        }
        collected = done == child.pid;
    }
    close(child.terminal);
    child.terminal = -1;
    if (collected)
        ending.peak_rss_kib = usage.ru_maxrss;
    return ending;
}

std::string temporary_path(const char *stem) {
    const char *dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return "";
    close(fd);
    return path;
}
