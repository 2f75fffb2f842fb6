// SPDX-License-Identifier: MIT
// The annotated mutex's waits that give up.
#include "platform/guarded.h"

#include <cerrno>
#include <ctime>

namespace conhue {

namespace {

constexpr long NANOSECONDS_PER_SECOND = 1000000000L;
constexpr long NANOSECONDS_PER_MS = 1000000L;

} // namespace

bool Mutex::try_lock_for(int milliseconds) {
    struct timespec until {};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * NANOSECONDS_PER_MS;
    until.tv_sec += milliseconds / 1000 + until.tv_nsec / NANOSECONDS_PER_SECOND;
    until.tv_nsec %= NANOSECONDS_PER_SECOND;
    int result;
    while ((result = pthread_mutex_timedlock(&mutex_, &until)) == EINTR) {
    }
    if (result != 0)
        return false;
    holder_.store(pthread_self(), std::memory_order_relaxed);
    held_.store(true, std::memory_order_release);
    return true;
}

void Mutex::reset_in_child() {
    // The child's copy may be locked by a thread it does not have; a fresh mutex is the only
    // way to a usable one.
    pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    mutex_ = fresh;
    held_.store(false, std::memory_order_relaxed);
}

} // namespace conhue
