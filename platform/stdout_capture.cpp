// SPDX-License-Identifier: MIT
// Standard output through a pseudo-terminal of our own into the screen model.
#include "platform/stdout_capture.h"

#include "platform/teletype.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr size_t READ_CHUNK = 4096;
// A drain takes at most this much at a time, so that a child writing without end cannot
// hold up the caller; the rest is read by the next drain.
constexpr int MOST_CHUNKS_PER_DRAIN = 16;
constexpr int FIRST_FREE_FD = 3;
constexpr size_t PTY_NAME_SIZE = 64;

struct Capture {
    bool active = false;
    int master = -1;
    int slave = -1; // kept open, so the reading end never sees a hang-up while we run
    dev_t slave_device = 0;
    Teletype teletype;
};

Capture capture;
// Read by the signal handlers and by every thread that writes to the terminal.
std::atomic<int> real_terminal{-1};
std::atomic<bool> output_seen{false};

int open_pseudo_terminal(int &slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    char name[PTY_NAME_SIZE];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0 || fcntl(master, F_SETFL, O_NONBLOCK) != 0 ||
        (slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        close(master);
        return -1;
    }
    return master;
}

// Whether descriptor 1 is still our pseudo-terminal (the program may have redirected it).
bool stdout_is_ours() {
    struct stat now {};
    return fstat(STDOUT_FILENO, &now) == 0 && S_ISCHR(now.st_mode) &&
           now.st_rdev == capture.slave_device;
}

} // namespace

bool capture_start(bool utf8, int cols, int rows) {
    if (capture.active)
        return true;
    if (!isatty(STDOUT_FILENO))
        return false;
    int slave = -1;
    const int master = open_pseudo_terminal(slave);
    if (master < 0)
        return false;
    struct stat slave_status {};
    const int terminal = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, FIRST_FREE_FD);
    if (terminal < 0 || fstat(slave, &slave_status) != 0) {
        if (terminal >= 0)
            close(terminal);
        close(slave);
        close(master);
        return false;
    }
    // A program (or a child) that asks its terminal's size hears the screen's.
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(slave, TIOCSWINSZ, &size);

    // What the C library still holds of the program's output is not flushed here: it is
    // written once the pseudo-terminal is in place, onto the screen it was written for.
    real_terminal.store(terminal);
    if (dup2(slave, STDOUT_FILENO) < 0) {
        real_terminal.store(-1);
        close(terminal);
        close(slave);
        close(master);
        return false;
    }
    capture.active = true;
    capture.master = master;
    capture.slave = slave;
    capture.slave_device = slave_status.st_rdev;
    capture.teletype = Teletype{};
    capture.teletype.utf8 = utf8;
    return true;
}

bool capture_active() {
    return capture.active;
}

int terminal_output_fd() {
    const int fd = real_terminal.load();
    return fd >= 0 ? fd : STDOUT_FILENO;
}

int capture_read_fd() {
    return capture.active ? capture.master : -1;
}

bool capture_may_have_output() {
    return capture.active &&
           (output_seen.load(std::memory_order_relaxed) || __fbufsize(stdout) > 0);
}

void capture_flush_stdio(bool wait) {
    if (!capture.active || __fpending(stdout) == 0)
        return;
    if (wait) {
        std::fflush(stdout);
    } else if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
}

int capture_drain(TextScreen &screen, bool &changed) {
    if (!capture.active)
        return 0;
    int bells = 0;
    unsigned char bytes[READ_CHUNK];
    for (int chunk = 0; chunk < MOST_CHUNKS_PER_DRAIN;) {
        const ssize_t got = read(capture.master, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output_seen.store(true, std::memory_order_relaxed);
        changed = true;
        bells += teletype_write(screen, capture.teletype, bytes, static_cast<size_t>(got));
        ++chunk;
    }
    return bells;
}

void capture_stop() {
    if (!capture.active)
        return;
    capture_give_back_now();
    capture.active = false;
    close(capture.master);
    close(capture.slave);
    capture.master = capture.slave = -1;
    const int terminal = real_terminal.exchange(-1);
    close(terminal);
}

void capture_give_back_now() {
    const int terminal = real_terminal.load();
    if (terminal >= 0 && stdout_is_ours())
        dup2(terminal, STDOUT_FILENO);
}

} // namespace conhue
