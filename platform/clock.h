// SPDX-License-Identifier: MIT
// The monotonic clock in milliseconds, and a sleep; both async-signal-safe.
// Runs on: every thread and signal handler; async-signal-safe.
// Guarded by: nothing shared.
#pragma once

#include <ctime>

namespace conhue {

long monotonic_ms();

void sleep_ms(long milliseconds);

// The timeout that has poll() wait until a descriptor is ready, however long that takes.
constexpr int POLL_FOREVER = -1;

// The CLOCK_REALTIME time `milliseconds` from now, for the waits that take a deadline
// (pthread_mutex_timedlock, pthread_timedjoin_np).
struct timespec realtime_deadline_after(long milliseconds);

} // namespace conhue
