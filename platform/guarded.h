// SPDX-License-Identifier: MIT
// A mutex that says what it guards: clang's thread-safety analysis (-Wthread-safety) checks
// that data marked GUARDED_BY(lock) is touched only with that lock held. The standard
// library's mutexes carry no such marks, so the stand-in uses this one.
//
// It also knows which thread holds it, so that the exit path and a signal handler can tell
// a lock held by the very thread they run on (which will never be let go) from one held by
// another thread for a moment, and never wait for the first.
// Runs on: every thread that takes a lock of the stand-in; the signal handlers and the exit path,
//   which ask whether their own thread holds one; a forked child (reset_in_child).
// Guarded by: each thread's list of the locks it holds is its own (thread-local); a handler reads
//   its own thread's list, which a signal fence keeps whole for it.
#pragma once

#include <atomic>
#include <pthread.h>

#if defined(__clang__)
#define CONHUE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CONHUE_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) CONHUE_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY CONHUE_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) CONHUE_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) CONHUE_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) CONHUE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) CONHUE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CONHUE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) CONHUE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) CONHUE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) CONHUE_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS CONHUE_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace conhue {

// The calling thread's list of the locks it holds or is taking, for every kind of lock of the
// stand-in: announced before a lock is asked for and withdrawn after it is let go, so that a
// handler that interrupts its thread anywhere in between knows not to wait for it.
struct HeldLocks {
    // A thread holds few at a time (the frames', the screen's, the session's, the keys').
    static constexpr int MOST_LISTED = 8;

    static void announce(const void *lock) {
        if (count < MOST_LISTED)
            listed_locks[count] = lock;
        // Counted even past the room, so that the withdrawals match.
        ++count;
        // The entry is in place before the lock is asked for, also for a handler on this
        // thread.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    static void withdraw(const void *lock) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        // Locks are mostly let go newest first: then the entry is the last.
        if (count > 0 && count <= MOST_LISTED && listed_locks[count - 1] == lock) {
            --count;
            return;
        }
        withdraw_from_inside(lock);
    }
    // A thread that holds no lock at all, the common case, is answered without a look at its
    // list.
    static bool include(const void *lock) { return count != 0 && listed(lock); }
    static bool listed(const void *lock);
    static void withdraw_from_inside(const void *lock);

    // How many locks the calling thread holds or is taking, and which, newest last.
    // Initial-exec: a thread-local of a shared library is otherwise reached through a call
    // into the dynamic loader, at every lock.
    // Inline, with a constant start: no call to set them up on a thread's first use.
    static inline thread_local __attribute__((tls_model("initial-exec"))) int count = 0;
    static inline thread_local __attribute__((tls_model("initial-exec")))
    const void *listed_locks[MOST_LISTED] = {};
};

class CAPABILITY("mutex") Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;

    void lock() ACQUIRE() {
        HeldLocks::announce(this);
        pthread_mutex_lock(&mutex_);
    }
    bool try_lock() TRY_ACQUIRE(true) {
        HeldLocks::announce(this);
        if (pthread_mutex_trylock(&mutex_) == 0)
            return true;
        HeldLocks::withdraw(this);
        return false;
    }
    // Waits at most `milliseconds` for the lock: for the exit path, which must end even when
    // the holder never lets go. False when it was not taken.
    bool try_lock_for(int milliseconds) TRY_ACQUIRE(true);
    void unlock() RELEASE() {
        pthread_mutex_unlock(&mutex_);
        HeldLocks::withdraw(this);
    }
    // Whether the calling thread holds it, or is taking or letting go of it: true only in a
    // handler that interrupted it there, which must not wait for it.
    bool held_by_this_thread() const { return HeldLocks::include(this); }
    // In a forked child, which has only the thread that forked: a lock held by another thread
    // in the parent would never be let go, so the child starts with it free.
    void reset_in_child() NO_THREAD_SAFETY_ANALYSIS;

  private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

// Holds a lock of the stand-in's (a Mutex, or the screen's BiasedMutex) for a scope.
template <class Lock> class SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Lock &mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

  private:
    Lock &mutex_;
};

} // namespace conhue
