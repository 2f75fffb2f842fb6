// SPDX-License-Identifier: MIT
// Writes with a bound on how long they wait.
#include "platform/bounded_write.h"

#include "platform/clock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace conhue {

bool write_bounded(int fd, const char *bytes, size_t length) {
    const int saved_errno = errno;
    // A blocking write to a terminal waits until all of it fits: non-blocking writes take what
    // fits and return. The flag belongs to the open file, which the shell shares, so it is put
    // back at once.
    const int flags = fcntl(fd, F_GETFL);
    const bool switched =
        flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    long last_progress_ms = monotonic_ms();
    while (length > 0) {
        const ssize_t wrote = write(fd, bytes, length);
        if (wrote > 0) {
            bytes += wrote;
            length -= static_cast<size_t>(wrote);
            last_progress_ms = monotonic_ms();
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break; // the descriptor is gone
        const long left_ms = WRITE_STALL_LIMIT_MS - (monotonic_ms() - last_progress_ms);
        if (left_ms <= 0)
            break;
        pollfd writable = {fd, POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left_ms));
    }
    if (switched)
        fcntl(fd, F_SETFL, flags);
    errno = saved_errno;
    return length == 0;
}

} // namespace conhue
