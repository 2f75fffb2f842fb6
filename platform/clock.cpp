// SPDX-License-Identifier: MIT
// The monotonic clock and a sleep that goes on after a signal.
// Runs on: every thread and signal handler; async-signal-safe.
// Guarded by: nothing shared.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace conhue {

namespace {

// Converts between whole milliseconds and the seconds and nanoseconds of the POSIX time calls.
constexpr long MS_PER_SECOND = 1000L;
constexpr long NANOSECONDS_PER_MS = 1000000L;
constexpr long NANOSECONDS_PER_SECOND = 1000000000L;

} // namespace

long monotonic_ms() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * MS_PER_SECOND + now.tv_nsec / NANOSECONDS_PER_MS;
}

void sleep_ms(long milliseconds) {
    struct timespec remaining {};
    remaining.tv_sec = static_cast<time_t>(milliseconds / MS_PER_SECOND);
    remaining.tv_nsec = (milliseconds % MS_PER_SECOND) * NANOSECONDS_PER_MS;
    // An interrupted nanosleep stores the unslept time in its second argument, here the request
    // itself, so a retry waits only for the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

struct timespec realtime_deadline_after(long milliseconds) {
    struct timespec until {};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += static_cast<time_t>(milliseconds / MS_PER_SECOND);
    until.tv_nsec += (milliseconds % MS_PER_SECOND) * NANOSECONDS_PER_MS;
    // Both addends are below one second, so one carry is enough: 700,000,000 plus 500 ms leaves
    // 200,000,000 and one more second.
    if (until.tv_nsec >= NANOSECONDS_PER_SECOND) {
        until.tv_sec += 1;
        until.tv_nsec -= NANOSECONDS_PER_SECOND;
    }
    return until;
}

} // namespace conhue
