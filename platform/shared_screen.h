// SPDX-License-Identifier: MIT
// The one emulated screen of the process, with the lock that guards it and the signal that
// tells the frame thread it changed. Taking the screen gives a guard; the model is reached
// only through it, and a guard that changed the model raises the signal as it is dropped,
// so no service can forget to.
// Runs on: every context: the services on the program's threads, the frame thread, the signal
//   handlers (the change signal, the cursor's place, the screen read without the lock), the exit
//   path, and a forked child.
// Guarded by: the screen's lock (SharedScreen::lock) for the model; atomics for the change
//   signal, the cursor's place and the size (sequentially consistent where no order is named).
#pragma once

#include "platform/biased_mutex.h"
#include "platform/guarded.h"
#include "platform/process_fence.h"
#include "platform/process_lifetime.h"
#include "platform/text_screen.h"

#include <atomic>
#include <cstdint>

namespace conhue {

// What tells the frame thread that the screen changed: an eventfd it polls, and the flags
// that spare a write per change. Without a lock, since the services raise it while they let
// go of the screen and the signal handlers raise it too; sequentially consistent (the
// default) where an operation names no order.
struct ChangeSignal {
    // Made once, by whichever thread asks first (-1 until then, and when none could be made).
    std::atomic<int> fd{-1};
    // Raised since the frame thread last looked: raising again writes nothing.
    std::atomic<bool> raised{false};
    // Whether raising wakes anybody: off until the frame thread runs, and in a forked child.
    std::atomic<bool> armed{false};
};

struct SharedScreen {
    // Biased to the drawing thread (see biased_mutex.h): a program takes it for every service.
    BiasedMutex lock;
    TextScreen model GUARDED_BY(lock);
    // The cursor's place, row and column packed: the queries read it and VioSetCurPos sets
    // it without the lock (a program asks for it twice and sets it once or twice per write).
    // Between guards this word is the place; a guard folds it into the model when taken and
    // stores the model's back when dropped, if its holder moved the cursor. Sequentially
    // consistent, like the change signal's flags, so that a frame thread that has lowered the
    // signal and then folds finds every place set before a raise it did not hear.
    std::atomic<uint32_t> cursor{0};
    // The screen's size, rows and columns packed, as the last guard left it (0 until the model
    // is set up): what a cursor set without the lock is checked against.
    std::atomic<uint32_t> size{0};
    ChangeSignal change_signal;
};

// A place (row, column) or a size (rows, columns) in one word.
constexpr int CURSOR_COLUMN_BITS = 16;
constexpr uint32_t CURSOR_COLUMN_MASK = 0xFFFF;

inline uint32_t packed_place(int high, int low) {
    return (static_cast<uint32_t>(high) << CURSOR_COLUMN_BITS) | static_cast<uint32_t>(low);
}
inline int place_high(uint32_t word) {
    return static_cast<int>(word >> CURSOR_COLUMN_BITS);
}
inline int place_low(uint32_t word) {
    return static_cast<int>(word & CURSOR_COLUMN_MASK);
}

// The cursor's place, without the lock.
inline void screen_cursor(const SharedScreen &shared, int &row, int &col) {
    const uint32_t place = shared.cursor.load(std::memory_order_relaxed);
    row = place_high(place);
    col = place_low(place);
}

// Tells the frame thread that the screen changed, unless it has been told since it last
// looked or is not there to hear.
void raise_change_signal(ChangeSignal &signal);
// The wake itself, whatever the flags say.
void wake_change_signal(const ChangeSignal &signal);

// VioSetCurPos's work before any guard has left a size: the model's own check, with the lock
// (errno kept: a lock taken from its biased owner may make system calls).
USHORT screen_set_cursor_with_lock(SharedScreen &shared, USHORT row, USHORT col);

// VioSetCurPos's work, without the lock: checked against the size, stored, and the frame
// thread told, unless the place is where the cursor is already. Each system call it may make
// keeps errno itself (the wake, the lock before any guard has left a size). The refusals of
// screen_set_cursor for a place off the screen. A guard held by another thread at that moment
// keeps the model's place, unless it moves the cursor itself: then the last mover wins, as
// with the lock.
inline USHORT screen_set_cursor_without_lock(SharedScreen &shared, USHORT row, USHORT col) {
    const uint32_t size = shared.size.load(std::memory_order_relaxed);
    if (size == 0)
        return screen_set_cursor_with_lock(shared, row, col);
    if (row >= place_high(size))
        return ERROR_VIO_ROW;
    if (col >= place_low(size))
        return ERROR_VIO_COL;
    const uint32_t place = packed_place(row, col);
    if (shared.cursor.load(std::memory_order_relaxed) == place)
        return 0;
    // No lock orders this place before the frame thread's next fold: the store comes before
    // the look at the flag, and the frame thread lowers the flag before it folds (see
    // SharedScreen::cursor). With the kernel's barrier on the frame thread's side, a compiler
    // fence is this side's half; without it, both are sequentially consistent.
    ChangeSignal &signal = shared.change_signal;
    if (process_fence_ready()) {
        shared.cursor.store(place, std::memory_order_relaxed);
        light_fence();
        if (!signal.armed.load(std::memory_order_relaxed) ||
            signal.raised.load(std::memory_order_relaxed))
            return 0;
    } else {
        shared.cursor.store(place);
        if (!signal.armed.load() || signal.raised.load())
            return 0;
    }
    if (!signal.raised.exchange(true))
        wake_change_signal(signal);
    return 0;
}

// The place in `word` put into the model, if it is on the screen: a place set without the lock
// was checked against the size it saw, which a change of mode may have made smaller since.
inline void fold_place(TextScreen &model, uint32_t word) {
    const int row = place_high(word);
    const int col = place_low(word);
    if (row < model.rows && col < model.cols) {
        model.cursor_row = row;
        model.cursor_col = col;
    }
}

// The cursor's place put into the model: for the exit path, which reads the model with the
// lock taken directly, or without it.
void fold_cursor_into_model(SharedScreen &shared) NO_THREAD_SAFETY_ANALYSIS;

// The process's screen (see process_lifetime.h), whose cells never move (see text_screen.h):
// a thread that is still drawing while another one ends the process, and a signal handler
// that keeps the screen, may read it to the end.
inline SharedScreen &shared_screen() {
    return process_lifetime_instance<SharedScreen>();
}

// The model for a reader that cannot take the lock: a signal handler whose own thread holds
// it, or the exit path after the holder failed to let go in time. A cell being changed at
// that moment may be read half-changed; nothing else can go wrong, since nothing is freed.
const TextScreen &screen_without_lock(SharedScreen &shared) NO_THREAD_SAFETY_ANALYSIS;

// The process's screen's change signal: a descriptor that becomes readable when the screen
// changed (or a frame is wanted for another reason), for the frame thread's poll; -1 when
// none could be made.
int change_signal_fd();
// The frame thread, before it looks at what changed: later changes wake it again.
void clear_change_signal();
// Async-signal-safe: wakes the frame thread whether or not a change was signalled (to stop,
// to repaint, to go on after the frames were held).
void wake_frame_thread();
// Whether raising wakes anybody: off until the frame thread runs, and in a forked child.
void arm_change_signal(bool armed);

// Whether the calling thread holds the screen's lock: true only in a signal handler that
// interrupted a service, which must not wait for a lock its own thread will never let go.
inline bool screen_held_by_this_thread() {
    return shared_screen().lock.held_by_this_thread();
}

// What every guard does with the lock just taken: the cursor's place folded into the model.
// Returns the place folded, for screen_letting_go.
inline uint32_t screen_taken(SharedScreen &shared) NO_THREAD_SAFETY_ANALYSIS {
    const uint32_t place = shared.cursor.load();
    fold_place(shared.model, place);
    return place;
}

// And just before it lets go: the model's place stored back only when the holder moved the
// cursor or changed the mode. A place set meanwhile without the lock stays, unless it was
// checked against a size that is gone.
inline void screen_letting_go(SharedScreen &shared, uint32_t place_seen) NO_THREAD_SAFETY_ANALYSIS {
    const TextScreen &model = shared.model;
    const uint32_t place = packed_place(model.cursor_row, model.cursor_col);
    const uint32_t size = packed_place(model.rows, model.cols);
    const bool resized = size != shared.size.load(std::memory_order_relaxed);
    if (resized)
        shared.size.store(size, std::memory_order_relaxed);
    if (place != place_seen || resized)
        shared.cursor.store(place);
}

class SCOPED_CAPABILITY ScreenGuard {
  public:
    explicit ScreenGuard(SharedScreen &shared) ACQUIRE(shared.lock) NO_THREAD_SAFETY_ANALYSIS
        : shared_(shared) {
        shared_.lock.lock();
        cursor_seen_ = screen_taken(shared_);
    }
    ~ScreenGuard() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
        screen_letting_go(shared_, cursor_seen_);
        shared_.lock.unlock();
        if (changed_)
            raise_change_signal(shared_.change_signal);
    }
    ScreenGuard(const ScreenGuard &) = delete;
    ScreenGuard &operator=(const ScreenGuard &) = delete;

    // The guard holds the lock: that is what it is for.
    const TextScreen &model() const NO_THREAD_SAFETY_ANALYSIS { return shared_.model; }
    // The model to change: the frame thread is told when the guard is dropped.
    TextScreen &change() NO_THREAD_SAFETY_ANALYSIS {
        changed_ = true;
        return shared_.model;
    }
    // The model to change without telling: for a frame, which marks what it showed as shown,
    // and for a change that may turn out to be none (then `changed` tells).
    TextScreen &quiet_change() NO_THREAD_SAFETY_ANALYSIS { return shared_.model; }
    void changed() { changed_ = true; }

  private:
    SharedScreen &shared_;
    bool changed_ = false;
    uint32_t cursor_seen_ = 0; // the place folded into the model when taken
};

// The screen for the exit path, which must not wait without bound: taken if it can be within
// `wait_ms`, and otherwise not at all (held() says which). The holder may be a thread that a
// second exit stopped for good inside a service. Not a scoped capability, as its take may
// fail: its user asks held() before it touches the model.
class ScreenGuardWithin {
  public:
    ScreenGuardWithin(SharedScreen &shared, int wait_ms) NO_THREAD_SAFETY_ANALYSIS
        : shared_(shared),
          held_(!shared.lock.held_by_this_thread() && shared.lock.try_lock_for(wait_ms)) {
        if (held_)
            cursor_seen_ = screen_taken(shared_);
    }
    ~ScreenGuardWithin() NO_THREAD_SAFETY_ANALYSIS {
        if (!held_)
            return;
        screen_letting_go(shared_, cursor_seen_);
        shared_.lock.unlock();
    }
    ScreenGuardWithin(const ScreenGuardWithin &) = delete;
    ScreenGuardWithin &operator=(const ScreenGuardWithin &) = delete;

    bool held() const { return held_; }
    // Only while held(); without telling the frame thread, which has stopped by then.
    TextScreen &quiet_change() NO_THREAD_SAFETY_ANALYSIS { return shared_.model; }

  private:
    SharedScreen &shared_;
    const bool held_;
    uint32_t cursor_seen_ = 0;
};

} // namespace conhue
