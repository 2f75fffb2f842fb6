// SPDX-License-Identifier: MIT
// A lock biased to the thread that takes it most: the screen's, which a drawing thread takes
// for every service it calls and the frame thread once a frame. The thread the lock is biased
// to takes and lets go of it with plain stores and loads, and no atomic read-modify-write; any
// other thread takes a plain mutex, raises a flag, and makes the kernel run a barrier on every
// thread of the process (process_fence.h) before it looks whether the owner is inside. Either
// the owner's store that it is inside reaches that look, or the owner's look at the flag comes
// after the barrier and finds it raised, and the owner then backs out and queues for the
// mutex. So the two never hold it at once, and neither side needs a locked instruction of
// the owner.
//
// The bias goes to a thread that took the lock many times in a row through the mutex, where
// the kernel's barrier is there (never otherwise: the lock is then a plain mutex), and never to
// a thread that declines it (the frame thread). It is dropped for good when other threads take
// the lock often, as a second drawing thread does: each of their takes would cost a barrier.
//
// Like Mutex (guarded.h), the lock is on its thread's list of locks while it is taken, held
// and let go, for the handlers and the exit path.
// Runs on: every thread that takes the screen; the exit path (try_lock_for, bounded); a forked
//   child (reset_in_child).
// Guarded by: itself. The bias (owner_, owner_inside_, revoking_) is lock-free, by the protocol
//   above, which clang's analysis does not follow: the functions that take and let go of the
//   lock are exempt from it. The bookkeeping of who takes the lock (streak_, revocations_ and
//   the rest) is guarded by the plain mutex (mutex_).
#pragma once

#include "platform/guarded.h"
#include "platform/process_fence.h"

#include <atomic>

namespace conhue {

class CAPABILITY("mutex") BiasedMutex {
  public:
    BiasedMutex() = default;
    BiasedMutex(const BiasedMutex &) = delete;
    BiasedMutex &operator=(const BiasedMutex &) = delete;

    void lock() ACQUIRE() NO_THREAD_SAFETY_ANALYSIS {
        HeldLocks::announce(this);
        if (!enter_as_owner())
            lock_slowly();
    }
    // Waits at most `milliseconds` for the mutex and then for the owner to leave: for the exit
    // path. False when it was not taken.
    bool try_lock_for(int milliseconds) TRY_ACQUIRE(true);
    void unlock() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
        if (inside_as_owner())
            owner_inside_.store(false, std::memory_order_release);
        else
            unlock_slowly();
        HeldLocks::withdraw(this);
    }
    bool held_by_this_thread() const { return HeldLocks::include(this); }
    // In a forked child, which has only the thread that forked: the lock starts free and
    // unbiased, as the child's registration for the barrier is its own to make.
    void reset_in_child() NO_THREAD_SAFETY_ANALYSIS;

    // The calling thread never gets the bias: a thread that takes the lock seldom, at times
    // when the others are busiest.
    static void decline_bias_on_this_thread();
    // Whether the calling thread holds the bias: for the tests.
    bool biased_to_this_thread() const;
    // Whether the bias has been dropped for good: for the tests.
    bool bias_dropped();

  private:
    // The calling thread, as the bias names it: a thread-local's address.
    static const void *this_thread() { return &thread_bias.mark; }
    struct ThreadBias {
        char mark;     // its address names the thread
        bool declines; // decline_bias_on_this_thread
    };
    // Inline, with a constant start: no call to set it up on a thread's first use.
    static inline thread_local __attribute__((tls_model("initial-exec"))) ThreadBias thread_bias{};

    bool enter_as_owner() {
        const void *self = this_thread();
        if (owner_.load(std::memory_order_relaxed) != self)
            return false;
        owner_inside_.store(true, std::memory_order_relaxed);
        // The store above before the look below: the other side's barrier orders them.
        light_fence();
        if (!revoking_.load(std::memory_order_acquire) &&
            owner_.load(std::memory_order_relaxed) == self)
            return true;
        owner_inside_.store(false, std::memory_order_release);
        return false;
    }
    bool inside_as_owner() const {
        return owner_inside_.load(std::memory_order_relaxed) &&
               owner_.load(std::memory_order_relaxed) == this_thread();
    }
    void lock_slowly();
    void unlock_slowly();
    // With the mutex held: the owner out of the way (false if it is still inside at
    // `deadline_ms`, if it has one), or the bias considered for the calling thread.
    bool take_over(long deadline_ms) REQUIRES(mutex_);
    void count_revocation() REQUIRES(mutex_);
    void consider_bias() REQUIRES(mutex_);

    // What every thread but the owner takes (and the owner too, while another has the lock).
    Mutex mutex_;
    // The thread the lock is biased to, or none. Set by that thread with the mutex held, and
    // cleared by another with the mutex held and the owner kept out.
    std::atomic<const void *> owner_{nullptr};
    // Written by the owner only: it is inside, or about to look whether it may be.
    std::atomic<bool> owner_inside_{false};
    // Raised by a thread holding the mutex, while it takes the lock from the owner.
    std::atomic<bool> revoking_{false};

    // Who takes the lock through the mutex, and how often it is taken from the owner.
    const void *streak_thread_ GUARDED_BY(mutex_) = nullptr; // the last thread that took it
    int streak_ GUARDED_BY(mutex_) = 0;                      // how many times in a row it did
    long window_start_ms_ GUARDED_BY(mutex_) = 0;            // the revocations counted since then
    int revocations_ GUARDED_BY(mutex_) = 0;
    bool dropped_ GUARDED_BY(mutex_) = false;
};

} // namespace conhue
