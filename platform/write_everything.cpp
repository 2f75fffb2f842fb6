// SPDX-License-Identifier: MIT
// The write-everything loop.
// Runs on: whichever thread or handler calls it; async-signal-safe.
// Guarded by: nothing shared.
#include "platform/write_everything.h"

#include "platform/clock.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace conhue {

// Sends the buffer in parts, moving the pointer past what was taken, and polls only after the
// descriptor has refused bytes. An empty buffer returns true with no write and no call to go_on.
bool write_everything(int fd, const char *bytes, size_t length, const WritePolicy &policy) {
    const int saved_errno = errno;
    const bool limited = policy.stall_limit_ms != NO_STALL_LIMIT;
    long last_progress_ms = limited ? monotonic_ms() : 0;
    while (length > 0 && (policy.go_on == nullptr || policy.go_on(policy.context))) {
        const ssize_t wrote = write(fd, bytes, length);
        if (wrote > 0) {
            bytes += wrote;
            length -= static_cast<size_t>(wrote);
            if (limited)
                last_progress_ms = monotonic_ms();
            continue;
        }
        const bool interrupted = wrote < 0 && errno == EINTR;
        if (!interrupted && !(wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            break; // the descriptor is gone
        int wait_ms = policy.wait_ms;
        if (limited) {
            // With a limit of 500 and progress 480 ms ago, 20 is left, so a wait_ms of 100 is cut
            // to 20.
            const long left_ms = policy.stall_limit_ms - (monotonic_ms() - last_progress_ms);
            if (left_ms <= 0)
                break;
            if (wait_ms == POLL_FOREVER || left_ms < wait_ms)
                wait_ms = static_cast<int>(left_ms);
        }
        // Retried without polling, but after the stall check, so repeated signals cannot outlast
        // the limit.
        if (interrupted)
            continue;
        pollfd writable = {fd, POLLOUT, 0};
        // The result is ignored: the next write finds out what changed.
        poll(&writable, 1, wait_ms);
    }
    errno = saved_errno;
    return length == 0;
}

} // namespace conhue
