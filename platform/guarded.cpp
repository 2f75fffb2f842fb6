// SPDX-License-Identifier: MIT
// The annotated mutex's waits that give up.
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

namespace {

// The locks the thread holds or is taking, newest last: a thread holds few at a time (the
// frames', the screen's, the session's, the keys').
constexpr int MOST_HELD = 8;
// The initial-exec model: a thread-local of a shared library is otherwise reached through a
// call into the dynamic loader, at every lock.
thread_local __attribute__((tls_model("initial-exec"))) const Mutex *held_here[MOST_HELD];

} // namespace

thread_local __attribute__((tls_model("initial-exec"))) int Mutex::locks_held_here = 0;

void Mutex::announce() const {
    if (locks_held_here < MOST_HELD)
        held_here[locks_held_here] = this;
    // Counted even past the room, so that the withdrawals match.
    ++locks_held_here;
    // The entry is in place before the lock is asked for, also for a handler on this thread.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Mutex::withdraw() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (int i = (locks_held_here < MOST_HELD ? locks_held_here : MOST_HELD) - 1; i >= 0; --i)
        if (held_here[i] == this) {
            for (int j = i; j + 1 < locks_held_here && j + 1 < MOST_HELD; ++j)
                held_here[j] = held_here[j + 1];
            break;
        }
    --locks_held_here;
}

bool Mutex::in_this_threads_list() const {
    for (int i = 0; i < locks_held_here && i < MOST_HELD; ++i)
        if (held_here[i] == this)
            return true;
    return false;
}

bool Mutex::try_lock_for(int milliseconds) {
    announce();
    const struct timespec until = realtime_deadline_after(milliseconds);
    int result;
    while ((result = pthread_mutex_timedlock(&mutex_, &until)) == EINTR) {
    }
    if (result != 0) {
        withdraw();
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
        withdraw();
}

} // namespace conhue
