// SPDX-License-Identifier: MIT
// Standard output through a pseudo-terminal of our own into the screen model.
#include "platform/stdout_capture.h"

#include "platform/clock.h"
#include "platform/teletype.h"
#include "platform/terminal_device.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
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
constexpr int STDIO_LOCK_TRIES = 10;

struct Capture {
    int master = -1;
    int slave = -1; // kept open, so the reading end never sees a hang-up while we run
    dev_t slave_device = 0;
    Teletype teletype;
};

Capture capture;
// Read by the signal handlers and by every thread.
std::atomic<bool> active{false};
std::atomic<int> found_stdout{-1}; // descriptor 1 as the program had it, to give back
// Output has come through the pseudo-terminal (a raw write, a child's), or nothing has been
// looked at yet: the console's calls look first. A program that writes there has its output
// put on the screen in order at every call from then on; one that never does pays for one
// look.
std::atomic<bool> output_seen{true};
bool output_ever_seen = false; // with the screen's lock

// A mark in the first byte of stdout's buffer, where the C library puts the first byte of
// what it is given after each flush: a line written out at once (a line-buffered stream)
// overwrites it, so that the console's next call knows, without a system call, that there is
// output to put on the screen first. A byte that text does not begin with; a stream without
// a buffer of its own leaves its output to the frames.
constexpr unsigned char WRITTEN_MARK = 0xFF;

// With the stream's lock.
bool stdio_written_since_mark() {
    const char *base = stdout->_IO_buf_base;
    return base != nullptr && static_cast<unsigned char>(*base) != WRITTEN_MARK;
}

// With stdout's buffer written out: marks it, unless another thread is writing to it.
void mark_stdio_buffer() {
    if (ftrylockfile(stdout) != 0)
        return;
    if (__fpending(stdout) == 0 && stdout->_IO_buf_base != nullptr)
        *stdout->_IO_buf_base = static_cast<char>(WRITTEN_MARK);
    funlockfile(stdout);
}

// Whether the C library's stdout holds output, or has written some out since the mark. The
// stream's lock is held only for a moment by anybody else (the frame thread flushing it,
// another thread's printf): a few tries get it. It is never waited for, since the holder may
// be this very thread, interrupted by a handler that calls the console; then the output is
// left to the frames.
// Initial-exec: reached without a call into the dynamic loader (see guarded.cpp).
thread_local __attribute__((tls_model("initial-exec"))) bool looking_at_stdio = false;

bool stdio_has_output() {
    // A stream the program has never written to has no buffer yet: nothing to look at, and no
    // lock to take on every call of a program that does not use it.
    if (looking_at_stdio || stdout->_IO_buf_base == nullptr)
        return false;
    looking_at_stdio = true;
    int tries = 0;
    while (tries < STDIO_LOCK_TRIES && ftrylockfile(stdout) != 0) {
        ++tries;
        sched_yield();
    }
    bool output = false;
    if (tries < STDIO_LOCK_TRIES) {
        output = __fpending(stdout) > 0 || stdio_written_since_mark();
        funlockfile(stdout);
    }
    looking_at_stdio = false;
    return output;
}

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

bool stdout_is_ours() {
    struct stat now {};
    return fstat(STDOUT_FILENO, &now) == 0 && S_ISCHR(now.st_mode) &&
           now.st_rdev == capture.slave_device;
}

} // namespace

bool capture_start(bool utf8, int cols, int rows) {
    if (active.load())
        return true;
    if (!is_the_terminal(STDOUT_FILENO))
        return false;
    int slave = -1;
    const int master = open_pseudo_terminal(slave);
    if (master < 0)
        return false;
    struct stat slave_status {};
    const int found = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, FIRST_FREE_FD);
    if (found < 0 || fstat(slave, &slave_status) != 0) {
        if (found >= 0)
            close(found);
        close(slave);
        close(master);
        return false;
    }
    // A program (or a child) that asks its terminal's size hears the screen's.
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(slave, TIOCSWINSZ, &size);
    capture.master = master;
    capture.slave = slave;
    capture.slave_device = slave_status.st_rdev;
    capture.teletype = Teletype{};
    capture.teletype.utf8 = utf8;
    // The decoder's table is built now, not first in a signal handler.
    cp437_byte_for(U' ');

    // What the C library still holds of the program's output is not flushed here: it is
    // written once the pseudo-terminal is in place, onto the screen it was written for.
    if (dup2(slave, STDOUT_FILENO) < 0) {
        close(found);
        close(slave);
        close(master);
        capture.master = capture.slave = -1;
        return false;
    }
    found_stdout.store(found);
    active.store(true);
    return true;
}

int capture_read_fd() {
    return active.load() ? capture.master : -1;
}

bool capture_output_may_wait() {
    return active.load(std::memory_order_relaxed) &&
           (output_seen.load(std::memory_order_relaxed) || stdio_has_output());
}

void capture_flush_stdio(int wait_ms) {
    if (!active.load() || __fpending(stdout) == 0)
        return;
    if (wait_ms == STDIO_WAIT_FOREVER) {
        std::fflush(stdout);
        return;
    }
    for (int waited = 0;; ++waited) {
        if (ftrylockfile(stdout) == 0) {
            fflush_unlocked(stdout);
            funlockfile(stdout);
            return;
        }
        if (waited >= wait_ms)
            return;
        sleep_ms(1);
    }
}

int capture_drain(TextScreen &screen, bool &changed) {
    if (!active.load())
        return 0;
    int bells = 0;
    unsigned char bytes[READ_CHUNK];
    for (int chunk = 0; chunk < MOST_CHUNKS_PER_DRAIN;) {
        const ssize_t got = read(capture.master, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        changed = true;
        output_ever_seen = true;
        bells += teletype_write(screen, capture.teletype, bytes, static_cast<size_t>(got));
        ++chunk;
    }
    output_seen.store(output_ever_seen, std::memory_order_relaxed);
    return bells;
}

TakenOutput capture_take(SharedScreen &shared, bool tell) {
    TakenOutput taken;
    ScreenGuard screen(shared);
    taken.bells = capture_drain(screen.quiet_change(), taken.changed);
    if (taken.changed && tell)
        screen.changed();
    return taken;
}

void capture_output_taken() {
    mark_stdio_buffer();
}

void capture_give_back() {
    const int found = found_stdout.load();
    if (active.load() && found >= 0 && stdout_is_ours())
        dup2(found, STDOUT_FILENO);
}

void capture_take_again() {
    if (active.load() && capture.slave >= 0 && is_the_terminal(STDOUT_FILENO))
        dup2(capture.slave, STDOUT_FILENO);
}

bool capture_holds_stdout() {
    return active.load() && stdout_is_ours();
}

} // namespace conhue
