// SPDX-License-Identifier: MIT
// The program's terminal modes and the switches between them.
// Runs on: the program's threads (the take, each key read, lending and reclaiming), the exit path
//   and the signal handlers (giving back, a stop and its continue); async-signal-safe.
// Guarded by: nothing of its own: the TtyModes record is made by the take and only read after it,
//   and which modes the terminal has is for the caller to keep (the session, under its lock).
#include "platform/tty_mode.h"

namespace conhue {

namespace {

// Input comes a byte at a time as soon as it is there.
constexpr cc_t READ_AT_LEAST = 1;
constexpr cc_t NO_READ_TIMER = 0;

} // namespace

bool tty_save(TtyModes &modes, int fd) {
    struct termios found {};
    if (tcgetattr(fd, &found) != 0)
        return false;
    modes.fd = fd;
    modes.original = found;

    struct termios ascii = found;
    ascii.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    ascii.c_lflag |= ISIG;
    // Enter arrives as the carriage return a PC keyboard sends.
    ascii.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // A line feed moves straight down: the screen's cursor movements rely on it.
    ascii.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONOCR | ONLRET);
    ascii.c_cc[VMIN] = READ_AT_LEAST;
    ascii.c_cc[VTIME] = NO_READ_TIMER;
    modes.ascii = ascii;

    struct termios binary = ascii;
    binary.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    // Ctrl+S and Ctrl+Q are keys too.
    binary.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.binary = binary;

    modes.saved = true;
    return true;
}

bool tty_put(const TtyModes &modes, TtyState state) {
    if (!modes.saved)
        return false;
    const struct termios *wanted = &modes.original;
    if (state == TtyState::ASCII)
        wanted = &modes.ascii;
    else if (state == TtyState::BINARY)
        wanted = &modes.binary;
    // TCSANOW: neither waits for output nor discards typed keys.
    return tcsetattr(modes.fd, TCSANOW, wanted) == 0;
}

} // namespace conhue
