// SPDX-License-Identifier: MIT
// errno is the program's: every service, and every handler of ours, leaves it as it found it,
// so that `fopen` failing, then a console call, then `strerror(errno)` still names the
// failure, and a handler that draws does not spoil the errno of the code it interrupted.
// Runs on: every service and handler of ours, on whichever thread runs it.
// Guarded by: nothing shared: each guard keeps its own copy of its thread's errno.
#pragma once

#include <cerrno>

namespace conhue {

// Put at the top of a service: errno is restored whatever way the service returns.
struct ErrnoKept {
    const int saved = errno;
    ErrnoKept() = default;
    ErrnoKept(const ErrnoKept &) = delete;
    ErrnoKept &operator=(const ErrnoKept &) = delete;
    ~ErrnoKept() { errno = saved; }
};

} // namespace conhue
