// SPDX-License-Identifier: MIT
// Writes with a bound on how long they wait.
// Runs on: the exit path and the signal handlers (giving the terminal back, a stop and its
//   continue), and the program's threads as they lend the terminal to a child; async-signal-safe.
// Guarded by: nothing shared: the non-blocking flag, which the open file shares with the shell, is
//   put back before it returns.
#include "platform/bounded_write.h"

#include "platform/clock.h"
#include "platform/write_everything.h"

#include <cerrno>
#include <fcntl.h>

namespace conhue {

namespace {

// One wait for as long as the limit leaves, then giving up.
constexpr WritePolicy GIVE_UP_AFTER_STALL = {POLL_FOREVER, WRITE_STALL_LIMIT_MS, nullptr, nullptr};

} // namespace

bool write_bounded(int fd, const char *bytes, size_t length) {
    const int saved_errno = errno;
    // A blocking write to a terminal waits until all of it fits: non-blocking writes take what
    // fits and return. The flag belongs to the open file, which the shell shares, so it is put
    // back at once.
    const int flags = fcntl(fd, F_GETFL);
    const bool switched =
        flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    const bool written = write_everything(fd, bytes, length, GIVE_UP_AFTER_STALL);
    if (switched)
        fcntl(fd, F_SETFL, flags);
    errno = saved_errno;
    return written;
}

} // namespace conhue
