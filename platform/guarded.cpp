// SPDX-License-Identifier: MIT
// The annotated mutex's waits that give up, and the list of held locks past its common case.
// Runs on: every thread that takes a lock of the stand-in; the signal handlers and the exit path,
//   which ask whether their own thread holds one; a forked child (reset_in_child).
// Guarded by: each thread's list of the locks it holds is its own (thread-local); a handler reads
//   its own thread's list, which a signal fence keeps whole for it.
#include "platform/guarded.h"

#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace conhue {

void HeldLocks::withdraw_from_inside(const void *lock) {
    for (int i = (count < MOST_LISTED ? count : MOST_LISTED) - 1; i >= 0; --i)
        if (listed_locks[i] == lock) {
            for (int j = i; j + 1 < count && j + 1 < MOST_LISTED; ++j)
                listed_locks[j] = listed_locks[j + 1];
            break;
        }
    --count;
}

bool HeldLocks::listed(const void *lock) {
    for (int i = 0; i < count && i < MOST_LISTED; ++i)
        if (listed_locks[i] == lock)
            return true;
    return false;
}

bool Mutex::try_lock_for(int milliseconds) {
    HeldLocks::announce(this);
    const struct timespec until = realtime_deadline_after(milliseconds);
    int result;
    while ((result = pthread_mutex_timedlock(&mutex_, &until)) == EINTR) {
    }
    if (result != 0) {
        HeldLocks::withdraw(this);
        return false;
    }
    return true;
}

void Mutex::reset_in_child() {
    // The child's copy may be locked by a thread it does not have; a fresh mutex is the only
    // way to a usable one.
    pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    mutex_ = fresh;
    if (held_by_this_thread())
        HeldLocks::withdraw(this);
}

} // namespace conhue
