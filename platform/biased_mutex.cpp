// SPDX-License-Identifier: MIT
// The biased lock's slow paths: the mutex, taking the lock from its owner, and granting and
// dropping the bias.
// Runs on: every thread that takes the screen; the exit path (try_lock_for, bounded); a forked
//   child (reset_in_child).
// Guarded by: itself (see biased_mutex.h).
#include "platform/biased_mutex.h"

#include "platform/clock.h"

#include <ctime>
#include <sched.h>

namespace conhue {

namespace {

// Takes through the mutex in a row, by one thread, before it gets the bias: a drawing thread
// reaches that at once, a thread that draws now and then never.
constexpr int TAKES_BEFORE_BIAS = 32;
// More revocations than this within one window and the bias is dropped for good: the frame
// thread revokes once a frame (at most 10 a window), another drawing thread at every call.
constexpr int MOST_REVOCATIONS = 64;
constexpr long REVOCATION_WINDOW_MS = 100;
// While the owner is inside, a revoking thread first spins (an owner's hold is a service's
// work), then gives up its processor to it, in case it was preempted there.
constexpr int SPINS_BEFORE_YIELDING = 128;
constexpr int YIELDS_BEFORE_SLEEPING = 64;
constexpr long SLEEP_WHILE_OWNER_INSIDE_NS = 50000;
// take_over's deadline for the plain lock(), which waits as a mutex does.
constexpr long NO_DEADLINE = -1;

void pause_a_moment(int round) {
    if (round < SPINS_BEFORE_YIELDING) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        return;
    }
    if (round < SPINS_BEFORE_YIELDING + YIELDS_BEFORE_SLEEPING) {
        sched_yield();
        return;
    }
    const struct timespec moment = {0, SLEEP_WHILE_OWNER_INSIDE_NS};
    nanosleep(&moment, nullptr);
}

} // namespace

void BiasedMutex::decline_bias_on_this_thread() {
    thread_bias.declines = true;
}

bool BiasedMutex::biased_to_this_thread() const {
    return owner_.load() == this_thread();
}

bool BiasedMutex::bias_dropped() {
    MutexLock held(mutex_);
    return dropped_;
}

void BiasedMutex::lock_slowly() NO_THREAD_SAFETY_ANALYSIS {
    mutex_.lock();
    take_over(NO_DEADLINE);
}

bool BiasedMutex::try_lock_for(int milliseconds) NO_THREAD_SAFETY_ANALYSIS {
    HeldLocks::announce(this);
    if (enter_as_owner())
        return true;
    const long deadline_ms = monotonic_ms() + milliseconds;
    if (mutex_.try_lock_for(milliseconds)) {
        if (take_over(deadline_ms))
            return true;
        mutex_.unlock();
    }
    HeldLocks::withdraw(this);
    return false;
}

bool BiasedMutex::take_over(long deadline_ms) {
    const void *owner = owner_.load(std::memory_order_relaxed);
    if (owner == nullptr) {
        consider_bias();
        return true;
    }
    // The owner itself, which backed out while another thread had the lock.
    if (owner == this_thread())
        return true;
    revoking_.store(true, std::memory_order_relaxed);
    // The flag before the look at the owner, for the owner's thread too (see the header).
    heavy_fence();
    for (int round = 0; owner_inside_.load(std::memory_order_acquire); ++round) {
        if (deadline_ms != NO_DEADLINE && monotonic_ms() >= deadline_ms) {
            revoking_.store(false, std::memory_order_release);
            return false;
        }
        pause_a_moment(round);
    }
    count_revocation();
    return true;
}

void BiasedMutex::count_revocation() {
    const long now = monotonic_ms();
    if (now - window_start_ms_ >= REVOCATION_WINDOW_MS) {
        window_start_ms_ = now;
        revocations_ = 0;
    }
    if (++revocations_ <= MOST_REVOCATIONS)
        return;
    // Before the flag is lowered: an owner that then finds it down finds no bias either.
    owner_.store(nullptr, std::memory_order_relaxed);
    dropped_ = true;
}

void BiasedMutex::consider_bias() {
    const void *self = this_thread();
    if (dropped_ || thread_bias.declines || !process_fence_ready()) {
        streak_thread_ = nullptr;
        return;
    }
    if (streak_thread_ != self) {
        streak_thread_ = self;
        streak_ = 1;
        return;
    }
    if (++streak_ >= TAKES_BEFORE_BIAS)
        owner_.store(self, std::memory_order_relaxed);
}

void BiasedMutex::unlock_slowly() NO_THREAD_SAFETY_ANALYSIS {
    // What this thread did with the lock, before the owner may come in again.
    if (revoking_.load(std::memory_order_relaxed))
        revoking_.store(false, std::memory_order_release);
    mutex_.unlock();
}

void BiasedMutex::reset_in_child() {
    // The child's copy may be locked, or entered by an owner, that it does not have.
    mutex_.reset_in_child();
    owner_.store(nullptr);
    owner_inside_.store(false);
    revoking_.store(false);
    streak_thread_ = nullptr;
    streak_ = 0;
    window_start_ms_ = 0;
    revocations_ = 0;
    dropped_ = false;
    if (held_by_this_thread())
        HeldLocks::withdraw(this);
}

} // namespace conhue
