// SPDX-License-Identifier: MIT
// Writing all of a buffer to a descriptor that takes it a part at a time, with what to do
// while it takes nothing left to the caller: the frames give up when they are held, the
// program's own writes wait as a blocking write would, the exit path and the handlers give
// up after a bounded wait (see bounded_write.h).
// Runs on: whichever thread or handler calls it; async-signal-safe.
// Guarded by: nothing shared.
#pragma once

#include <cstddef>

namespace conhue {

// A write that never gives up for want of progress.
constexpr int NO_STALL_LIMIT = -1;

// What a write of everything does while a non-blocking descriptor takes nothing (EAGAIN). A
// write cut short by a signal (EINTR) is tried again at once; any other failure, or a write
// that takes nothing and names no reason, ends it: the descriptor is gone.
struct WritePolicy {
    // The longest one wait for the descriptor to take more lasts before the write looks
    // again (POLL_FOREVER: until it takes more).
    int wait_ms;
    // Gives up once the descriptor has taken nothing for this long (NO_STALL_LIMIT: never).
    int stall_limit_ms;
    // Asked before each write: false ends the write, whatever is left. Null: never ends it.
    bool (*go_on)(const void *context);
    const void *context;
};

// Writes `length` bytes to `fd` under `policy`; returns whether all of them were written.
// Only async-signal-safe calls (and whatever `go_on` calls); errno is kept.
bool write_everything(int fd, const char *bytes, size_t length, const WritePolicy &policy);

} // namespace conhue
