// SPDX-License-Identifier: MIT
// Standard output through a pseudo-terminal of our own into the screen model.
// Runs on: the frame thread (reading standard output), the program's threads (the take, the look
//   before each service, lending and reclaiming), the exit path (the last output, the staged tail)
//   and the signal handlers (the give-back, a child's end).
// Guarded by: the screen's lock for what goes onto the screen with the output (OnScreen); the
//   descriptors made at the take under the session's lock and published by the atomic that says
//   output is captured; relaxed atomics for the hints; stdout's own lock for the C library's
//   buffer.
#include "platform/stdout_capture.h"

#include "platform/bounded_write.h"
#include "platform/clock.h"
#include "platform/errno_kept.h"
#include "platform/own_descriptor.h"
#include "platform/process_lifetime.h"
#include "platform/shared_screen.h"
#include "platform/stdio_buffer.h"
#include "platform/teletype.h"
#include "platform/terminal_device.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <sched.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr size_t READ_CHUNK = 4096;
// The hints that a look clears.
constexpr unsigned SINCE_LAST_LOOK = CAPTURE_HINT_CHILD_ENDED | CAPTURE_HINT_FRAME_THREAD_WOKE;
// A drain takes at most this much at a time, so that a child writing without end cannot
// hold up the caller; the rest is read by the next drain.
constexpr int MOST_CHUNKS_PER_DRAIN = 16;
// At exit, the pseudo-terminal is read until a round finds nothing, this many rounds at most.
constexpr int QUIET_ROUNDS_MOST = 50;
// What the frame thread writes out of stdout's buffer into the pseudo-terminal it reads itself:
// after a drain this always fits, so the write never waits for the reader.
constexpr size_t FLUSH_THROUGH_PTY_MOST = 4096;
// How long a wait for stdout's lock on the exit path waits for the screen, each time it reads
// the pseudo-terminal meanwhile.
constexpr int SCREEN_TAKE_WAIT_MS = 10;
constexpr size_t PTY_NAME_SIZE = 64;
constexpr int STDIO_LOCK_TRIES = 10;

// What the output puts on the screen with it, changed as the screen is: under the screen's
// lock, or on the exit path (see on_screen_at_exit).
struct OnScreen {
    Teletype teletype;
    // Output has come through the pseudo-terminal since the capture started.
    bool output_ever_seen = false;
    off_t staging_taken = 0; // what of the exit's memory file is on the screen already
};

struct Capture {
    // The screen the output goes onto, whose lock guards `on_screen`.
    SharedScreen &shared = shared_screen();
    OnScreen on_screen GUARDED_BY(shared.lock);

    // Made by the prepare, at the take, under the session's lock, and never changed after:
    // every context reads them only once it has seen `active` (or, for the exit's memory file,
    // `found_stdout`) set, which was stored after them.
    int master = -1;
    int slave = -1; // kept open, so the reading end never sees a hang-up while we run
    dev_t slave_device = 0;
    int found = -1; // prepared: descriptor 1 as the program had it
    // At exit, descriptor 1 points here for the last moments before it is given back: a
    // memory file, which never makes a writer wait, read onto the screen in order.
    int staging = -1;
    dev_t staging_device = 0;
    ino_t staging_inode = 0;

    // Whether output is captured (set after all of the above), and the hints for the console's
    // calls: in a struct of their own, which the calls read inline (see stdout_capture.h).
    CaptureHints &hints = capture_hints();
    // Read by the signal handlers and by every thread once `hints.active` is set; sequentially
    // consistent (the default).
    std::atomic<int> found_stdout{-1}; // descriptor 1 as the program had it, to give back
};

Capture &capture() {
    return process_lifetime_instance<Capture>();
}

// For the exit path, which has the screen's lock or gave up waiting for a holder that does not
// let go (see capture_take_last_output): as screen_without_lock, for what goes with the screen.
OnScreen &on_screen_at_exit(Capture &c) NO_THREAD_SAFETY_ANALYSIS {
    return c.on_screen;
}

// A mark in the first byte of stdout's buffer, where the C library puts the first byte of
// what it is given after each flush: a line written out at once (a line-buffered stream)
// overwrites it, so that the console's next call knows, without a system call, that there is
// output to put on the screen first. A byte that text does not begin with; a stream without
// a buffer of its own leaves its output to the frames.
constexpr unsigned char WRITTEN_MARK = 0xFF;

// With the stream's lock.
bool stdio_written_since_mark() {
    const char *base = stdio_buffer_start(stdout);
    return base != nullptr && static_cast<unsigned char>(*base) != WRITTEN_MARK;
}

// With stdout's buffer written out: marks it, unless another thread is writing to it.
void mark_stdio_buffer() {
    if (ftrylockfile(stdout) != 0)
        return;
    char *const base = stdio_buffer_start(stdout);
    if (__fpending(stdout) == 0 && base != nullptr)
        *base = static_cast<char>(WRITTEN_MARK);
    funlockfile(stdout);
}

// Whether the C library's stdout holds output, or has written some out since the mark. The
// stream's lock is held only for a moment by anybody else (the frame thread flushing it,
// another thread's printf): a few tries get it. Not got, another thread is writing to the
// stream at this moment (the lock is this thread's own for the asking, also in a handler that
// interrupted its printf): output may wait, and the caller waits for the writer, which puts
// its text on the screen at the cursor before this call reads or moves it.
// Initial-exec: reached without a call into the dynamic loader (see guarded.cpp).
thread_local __attribute__((tls_model("initial-exec"))) bool looking_at_stdio = false;

bool stdio_has_output() {
    // A stream the program has never written to has no buffer yet: nothing to look at, and no
    // lock to take on every call of a program that does not use it.
    if (looking_at_stdio || stdio_buffer_start(stdout) == nullptr)
        return false;
    looking_at_stdio = true;
    int tries = 0;
    while (tries < STDIO_LOCK_TRIES && ftrylockfile(stdout) != 0) {
        ++tries;
        sched_yield();
    }
    bool output = true;
    if (tries < STDIO_LOCK_TRIES) {
        output = __fpending(stdout) > 0 || stdio_written_since_mark();
        funlockfile(stdout);
    }
    looking_at_stdio = false;
    return output;
}

int open_pseudo_terminal(int &slave) {
    const int master = own_descriptor(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master < 0)
        return -1;
    char name[PTY_NAME_SIZE];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0 || fcntl(master, F_SETFL, O_NONBLOCK) != 0 ||
        (slave = own_descriptor(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC))) < 0) {
        const int saved_errno = errno;
        close(master);
        errno = saved_errno;
        return -1;
    }
    return master;
}

bool stdout_is_staged(const Capture &c) {
    struct stat now {};
    return c.staging >= 0 && fstat(STDOUT_FILENO, &now) == 0 && now.st_dev == c.staging_device &&
           now.st_ino == c.staging_inode;
}

// Puts bytes the program wrote to descriptor 1 on the screen as the pseudo-terminal would
// have passed them: each newline a carriage return and a newline (its output processing,
// unless the program turned that off on descriptor 1).
int feed_as_passed(const Capture &c, OnScreen &out, TextScreen &screen, const unsigned char *bytes,
                   size_t length) {
    struct termios modes {};
    const bool newline_to_return = tcgetattr(c.slave, &modes) != 0 ||
                                   ((modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0);
    static const unsigned char RETURN_AND_NEWLINE[] = {'\r', '\n'};
    int bells = 0;
    const unsigned char *from = bytes;
    const unsigned char *const last = bytes + length;
    while (from < last) {
        const unsigned char *line_end = from;
        while (line_end < last && !(newline_to_return && *line_end == '\n'))
            ++line_end;
        bells += teletype_write(screen, out.teletype, from, static_cast<size_t>(line_end - from));
        if (line_end < last) {
            bells +=
                teletype_write(screen, out.teletype, RETURN_AND_NEWLINE, sizeof RETURN_AND_NEWLINE);
            ++line_end;
        }
        from = line_end;
    }
    return bells;
}

bool stdout_is_ours(const Capture &c) {
    struct stat now {};
    return fstat(STDOUT_FILENO, &now) == 0 && S_ISCHR(now.st_mode) && now.st_rdev == c.slave_device;
}

// Reads what has come through the pseudo-terminal and puts it on `screen`, at most
// MOST_CHUNKS_PER_DRAIN chunks. Returns the bells met; `changed` is set when anything came.
// Async-signal-safe once the first output has been decoded (see
// capture_start).
int drain(Capture &c, OnScreen &out, TextScreen &screen, bool &changed) {
    if (!c.hints.active.load())
        return 0;
    int bells = 0;
    unsigned char bytes[READ_CHUNK];
    for (int chunk = 0; chunk < MOST_CHUNKS_PER_DRAIN;) {
        const ssize_t got = read(c.master, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        changed = true;
        out.output_ever_seen = true;
        bells += teletype_write(screen, out.teletype, bytes, static_cast<size_t>(got));
        ++chunk;
    }
    if (out.output_ever_seen)
        c.hints.bits.fetch_or(CAPTURE_HINT_OUTPUT_SEEN, std::memory_order_relaxed);
    else
        c.hints.bits.fetch_and(~CAPTURE_HINT_OUTPUT_SEEN, std::memory_order_relaxed);
    return bells;
}

} // namespace

bool capture_prepare() {
    Capture &c = capture();
    if (c.hints.active.load() || c.master >= 0 || !is_the_terminal(STDOUT_FILENO))
        return true;
    int slave = -1;
    const int master = open_pseudo_terminal(slave);
    const int found = master < 0 ? -1 : fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, FIRST_OWN_FD);
    const int staging = found < 0 ? -1 : own_descriptor(memfd_create("exit-stdout", MFD_CLOEXEC));
    struct stat slave_status {};
    struct stat staging_status {};
    if (staging < 0 || fstat(slave, &slave_status) != 0 || fstat(staging, &staging_status) != 0) {
        const int saved_errno = errno;
        for (int fd : {staging, found, slave, master})
            if (fd >= 0)
                close(fd);
        errno = saved_errno;
        return false;
    }
    c.master = master;
    c.slave = slave;
    c.slave_device = slave_status.st_rdev;
    c.found = found;
    c.staging = staging;
    c.staging_device = staging_status.st_dev;
    c.staging_inode = staging_status.st_ino;
    return true;
}

bool capture_start(bool utf8, int cols, int rows) {
    Capture &c = capture();
    if (c.hints.active.load())
        return true;
    if (!is_the_terminal(STDOUT_FILENO) || !capture_prepare() || c.master < 0)
        return false;
    // A program (or a child) that asks its terminal's size hears the screen's.
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(c.slave, TIOCSWINSZ, &size);
    {
        MutexLock screen_lock(c.shared.lock);
        c.on_screen.teletype = Teletype{};
        c.on_screen.teletype.utf8 = utf8;
    }

    // What the C library still holds of the program's output is not flushed here: it is
    // put on the screen it was written for, once the capture is in place.
    if (dup2(c.slave, STDOUT_FILENO) < 0)
        return false;
    c.found_stdout.store(c.found);
    c.hints.active.store(true);
    return true;
}

int capture_read_fd() {
    const Capture &c = capture();
    return c.hints.active.load() ? c.master : -1;
}

bool capture_output_may_wait_slowly() {
    const ErrnoKept errno_kept;
    Capture &c = capture();
    const unsigned hints = c.hints.bits.load(std::memory_order_relaxed);
    if (hints == 0)
        return stdio_has_output();
    if ((hints & SINCE_LAST_LOOK) != 0)
        c.hints.bits.fetch_and(~SINCE_LAST_LOOK, std::memory_order_relaxed);
    return true;
}

void capture_note_child_ended() {
    capture_hints().bits.fetch_or(CAPTURE_HINT_CHILD_ENDED, std::memory_order_relaxed);
}

void capture_note_frame_thread_woke() {
    Capture &c = capture();
    // A plain look first: while a call has not looked since, waking again costs no more.
    if ((c.hints.bits.load(std::memory_order_relaxed) & CAPTURE_HINT_FRAME_THREAD_WOKE) == 0)
        c.hints.bits.fetch_or(CAPTURE_HINT_FRAME_THREAD_WOKE, std::memory_order_relaxed);
}

bool capture_lock_stdio(int wait_ms) {
    if (!capture_hints().active.load())
        return false;
    if (wait_ms == STDIO_WAIT_FOREVER) {
        flockfile(stdout);
        return true;
    }
    for (int waited = 0;; ++waited) {
        if (ftrylockfile(stdout) == 0)
            return true;
        if (waited >= wait_ms)
            return false;
        // The holder may be blocked writing to the pseudo-terminal, which nobody else reads
        // on the exit path: read it, so that it goes on and lets go. Not waiting for the
        // screen for long: a thread stopped for good inside a service (its handler's exit()
        // waits for this one) holds it.
        const bool drained = capture_take_within(SCREEN_TAKE_WAIT_MS).changed;
        if (!drained)
            sleep_ms(1);
    }
}

void capture_unlock_stdio() {
    funlockfile(stdout);
}

void capture_flush_stdio(bool any_size) {
    // A wide-oriented stream keeps its characters elsewhere: it is left to its own flush.
    if (!capture_hints().active.load() || fwide(stdout, 0) > 0)
        return;
    const size_t pending = __fpending(stdout);
    if (pending > 0 && (any_size || pending <= FLUSH_THROUGH_PTY_MOST))
        fflush_unlocked(stdout);
}

TakenOutput capture_take(bool tell) {
    Capture &c = capture();
    TakenOutput taken;
    ScreenGuard screen(c.shared);
    taken.bells = drain(c, c.on_screen, screen.quiet_change(), taken.changed);
    if (taken.changed && tell)
        screen.changed();
    return taken;
}

// The analysis cannot follow a take that may fail: `on_screen` is reached only while held().
TakenOutput capture_take_within(int wait_ms) NO_THREAD_SAFETY_ANALYSIS {
    Capture &c = capture();
    TakenOutput taken;
    ScreenGuardWithin screen(c.shared, wait_ms);
    if (screen.held())
        taken.bells = drain(c, c.on_screen, screen.quiet_change(), taken.changed);
    return taken;
}

void capture_output_taken() {
    mark_stdio_buffer();
}

void capture_give_back() {
    const Capture &c = capture();
    const int found = c.found_stdout.load();
    if (c.hints.active.load() && found >= 0 && (stdout_is_ours(c) || stdout_is_staged(c)))
        dup2(found, STDOUT_FILENO);
}

bool capture_stage_for_exit() {
    const Capture &c = capture();
    return c.hints.active.load() && stdout_is_ours(c) && dup2(c.staging, STDOUT_FILENO) >= 0;
}

namespace {

// Reads the pseudo-terminal until it stays empty: a writer that was blocked on it when
// descriptor 1 was staged may still be finishing its write.
void drain_until_quiet(Capture &c, OnScreen &out, TextScreen &screen) {
    for (int round = 0; round < QUIET_ROUNDS_MOST; ++round) {
        bool changed = false;
        drain(c, out, screen, changed);
        if (changed)
            continue;
        sleep_ms(1);
        drain(c, out, screen, changed);
        if (!changed)
            return;
    }
}

// What the memory file has taken since the last look, onto the screen.
void take_staged(const Capture &c, OnScreen &out, TextScreen &screen) {
    unsigned char bytes[READ_CHUNK];
    ssize_t got;
    while ((got = pread(c.staging, bytes, sizeof bytes, out.staging_taken)) > 0) {
        out.staging_taken += got;
        feed_as_passed(c, out, screen, bytes, static_cast<size_t>(got));
    }
}

} // namespace

void capture_take_last_output(TextScreen &screen, bool stdio_locked) {
    Capture &c = capture();
    if (!c.hints.active.load())
        return;
    OnScreen &out = on_screen_at_exit(c);
    if (!stdout_is_staged(c)) {
        bool changed = false;
        drain(c, out, screen, changed);
        return;
    }
    // What the C library holds goes after all that was written out before it.
    if (stdio_locked)
        capture_flush_stdio(true);
    drain_until_quiet(c, out, screen);
    take_staged(c, out, screen);
}

void capture_write_staged_tail() {
    Capture &c = capture();
    if (c.staging < 0 || c.found_stdout.load() < 0)
        return;
    // After the kept screen, from where the screen's share of the memory file ended.
    OnScreen &out = on_screen_at_exit(c);
    char bytes[READ_CHUNK];
    ssize_t got;
    while ((got = pread(c.staging, bytes, sizeof bytes, out.staging_taken)) > 0) {
        out.staging_taken += got;
        if (!write_bounded(c.found_stdout.load(), bytes, static_cast<size_t>(got)))
            return;
    }
}

void capture_take_again() {
    const Capture &c = capture();
    if (c.hints.active.load() && c.slave >= 0 && is_the_terminal(STDOUT_FILENO))
        dup2(c.slave, STDOUT_FILENO);
}

bool capture_holds_stdout() {
    const Capture &c = capture();
    return c.hints.active.load() && stdout_is_ours(c);
}

} // namespace conhue
