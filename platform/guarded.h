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

class CAPABILITY("mutex") Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;

    void lock() ACQUIRE() {
        // Announced before it is taken and withdrawn after it is let go: a handler that
        // interrupts this thread anywhere in between must not wait for it.
        announce();
        pthread_mutex_lock(&mutex_);
    }
    bool try_lock() TRY_ACQUIRE(true) {
        announce();
        if (pthread_mutex_trylock(&mutex_) == 0)
            return true;
        withdraw();
        return false;
    }
    // Waits at most `milliseconds` for the lock: for the exit path, which must end even when
    // the holder never lets go. False when it was not taken.
    bool try_lock_for(int milliseconds) TRY_ACQUIRE(true);
    void unlock() RELEASE() {
        pthread_mutex_unlock(&mutex_);
        withdraw();
    }
    // Whether the calling thread holds it, or is taking or letting go of it: true only in a
    // handler that interrupted it there, which must not wait for it. A thread that holds no
    // lock at all, the common case, is answered without a look at its list.
    bool held_by_this_thread() const { return locks_held_here != 0 && in_this_threads_list(); }
    // In a forked child, which has only the thread that forked: a lock held by another thread
    // in the parent would never be let go, so the child starts with it free.
    void reset_in_child() NO_THREAD_SAFETY_ANALYSIS;

    // How many locks the calling thread holds or is taking (see guarded.cpp). Initial-exec: a
    // thread-local of a shared library is otherwise reached through a call into the dynamic
    // loader, at every lock.
    static thread_local __attribute__((tls_model("initial-exec"))) int locks_held_here;

  private:
    bool in_this_threads_list() const;
    void announce() const;
    void withdraw() const;

    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex &mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

  private:
    Mutex &mutex_;
};

} // namespace conhue
