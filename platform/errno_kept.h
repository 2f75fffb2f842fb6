// SPDX-License-Identifier: MIT
// errno is the program's: every service, and every handler of ours, leaves it as it found it,
// so that `fopen` failing, then a console call, then `strerror(errno)` still names the
// failure, and a handler that draws does not spoil the errno of the code it interrupted.
// Runs on: every service and handler of ours, on whichever thread runs it.
// Guarded by: nothing shared: each guard keeps its own copy of its thread's errno.
#pragma once

#include <cerrno>

namespace conhue {

// Where the calling thread's errno is. The C library tells only through a call, which a
// service would otherwise make on the way in and on the way out; the place never moves for
// the thread, so it is asked once per thread. Initial-exec, as every thread-local of ours: a
// thread-local of a shared library is otherwise reached through a call too.
inline int &this_threads_errno() {
    static thread_local __attribute__((tls_model("initial-exec"))) int *place = nullptr;
    if (place == nullptr)
        place = &errno;
    return *place;
}

// Put at the top of a service: errno is restored whatever way the service returns.
struct ErrnoKept {
    int &place = this_threads_errno();
    const int saved = place;
    ErrnoKept() = default;
    ErrnoKept(const ErrnoKept &) = delete;
    ErrnoKept &operator=(const ErrnoKept &) = delete;
    ~ErrnoKept() { place = saved; }
};

} // namespace conhue
