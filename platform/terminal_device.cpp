// SPDX-License-Identifier: MIT
// Opening the session's own descriptor of the terminal, and writing to it.
// Runs on: every context: the program's threads open it and write to it, the frame thread writes
//   its frames there, the signal handlers and the exit path read its descriptor and start its
//   output again.
// Guarded by: atomics (TerminalDevice: the device stored before the descriptor that publishes both,
//   sequentially consistent); opened once and never closed.
#include "platform/terminal_device.h"

#include "platform/clock.h"
#include "platform/own_descriptor.h"
#include "platform/process_lifetime.h"
#include "platform/write_everything.h"
#include "terminal/text_mode.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr size_t TERMINAL_NAME_SIZE = 256;
constexpr char CONTROLLING_TERMINAL[] = "/dev/tty";
// As a blocking write would: the terminal's reader holds the program's thread.
constexpr WritePolicy WAIT_AS_LONG_AS_IT_TAKES = {POLL_FOREVER, NO_STALL_LIMIT, nullptr, nullptr};

// Opened once and kept to the end; read by every context, signal handlers too, without a
// lock.
struct TerminalDevice {
    // Stored before the descriptor, which publishes both (sequentially consistent, the
    // default): whoever sees the descriptor sees its device.
    std::atomic<dev_t> id{0};
    std::atomic<int> fd{-1};
};

TerminalDevice &device() {
    return process_lifetime_instance<TerminalDevice>();
}

bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Opens a terminal by name, as a descriptor of ours. `short_of` is set when that failed for
// want of a descriptor.
int open_terminal(const char *name, bool &short_of) {
    const int fd = own_descriptor(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (fd < 0 && out_of_descriptors(errno))
        short_of = true;
    return fd;
}

int open_named_terminal(int standard_fd, bool &short_of) {
    char name[TERMINAL_NAME_SIZE];
    if (!isatty(standard_fd) || ttyname_r(standard_fd, name, sizeof name) != 0)
        return -1;
    return open_terminal(name, short_of);
}

} // namespace

TerminalFound terminal_device_open() {
    TerminalDevice &d = device();
    if (d.fd.load() >= 0)
        return TerminalFound::OPENED;
    bool short_of = false;
    int fd = open_named_terminal(STDOUT_FILENO, short_of);
    if (fd < 0)
        fd = open_named_terminal(STDIN_FILENO, short_of);
    if (fd < 0)
        fd = open_terminal(CONTROLLING_TERMINAL, short_of);
    struct stat status {};
    if (fd < 0 || !isatty(fd) || fstat(fd, &status) != 0) {
        if (fd >= 0)
            close(fd);
        return short_of ? TerminalFound::NO_DESCRIPTOR : TerminalFound::NO_TERMINAL;
    }
    // Our own open file: being non-blocking changes nothing for the shell or a child.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    d.id.store(status.st_rdev);
    d.fd.store(fd);
    return TerminalFound::OPENED;
}

int terminal_device_fd() {
    return device().fd.load();
}

bool is_the_terminal(int fd) {
    const TerminalDevice &d = device();
    struct stat status {};
    return d.fd.load() >= 0 && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
           status.st_rdev == d.id.load();
}

void terminal_device_size(int &cols, int &rows) {
    struct winsize size {};
    const int fd = device().fd.load();
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    } else {
        cols = DEFAULT_TEXT_COLS;
        rows = DEFAULT_TEXT_ROWS;
    }
}

void terminal_device_write(const char *bytes, size_t length) {
    const int fd = device().fd.load();
    if (fd >= 0)
        write_everything(fd, bytes, length, WAIT_AS_LONG_AS_IT_TAKES);
}

void terminal_device_resume_output() {
    const int fd = device().fd.load();
    // Restarting output undoes only a stop of the same kind: one of ours first, then the
    // restart undoes both it and the user's Ctrl+S.
    if (fd >= 0 && tcflow(fd, TCOOFF) == 0)
        tcflow(fd, TCOON);
}

} // namespace conhue
