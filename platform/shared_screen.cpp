// SPDX-License-Identifier: MIT
// The shared screen, its guard and its change signal.
// Runs on: every context: the services on the program's threads, the frame thread, the signal
//   handlers (the change signal, the cursor's place, the screen read without the lock), the exit
//   path, and a forked child.
// Guarded by: the screen's lock (SharedScreen::lock) for the model; atomics for the change
//   signal, the cursor's place and the size (sequentially consistent where no order is named).
#include "platform/shared_screen.h"

#include "platform/own_descriptor.h"
#include "platform/process_lifetime.h"

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace conhue {

namespace {

// A place (row, column) or a size (rows, columns) in one word.
constexpr int CURSOR_COLUMN_BITS = 16;
constexpr uint32_t CURSOR_COLUMN_MASK = 0xFFFF;

uint32_t packed(int high, int low) {
    return (static_cast<uint32_t>(high) << CURSOR_COLUMN_BITS) | static_cast<uint32_t>(low);
}
int high_half(uint32_t word) {
    return static_cast<int>(word >> CURSOR_COLUMN_BITS);
}
int low_half(uint32_t word) {
    return static_cast<int>(word & CURSOR_COLUMN_MASK);
}

// The place in `word` put into the model, if it is on the screen: a place set without the lock
// was checked against the size it saw, which a change of mode may have made smaller since.
void fold_place(TextScreen &model, uint32_t word) {
    const int row = high_half(word);
    const int col = low_half(word);
    if (row < model.rows && col < model.cols) {
        model.cursor_row = row;
        model.cursor_col = col;
    }
}

int make_change_signal_fd(ChangeSignal &signal) {
    int fd = signal.fd.load();
    if (fd >= 0)
        return fd;
    const int made = own_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (made < 0)
        return -1;
    // Two threads may make one at once: the first one stored is the signal, the other closed.
    if (!signal.fd.compare_exchange_strong(fd, made)) {
        close(made);
        return fd;
    }
    return made;
}

void wake_with(const ChangeSignal &signal) {
    const int fd = signal.fd.load();
    if (fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = write(fd, &one, sizeof one);
}

void raise_signal(ChangeSignal &signal) {
    // Relaxed looks first: while the frame thread has not looked yet, raising costs no more
    // than a read. They only spare the exchange; the exchange decides who writes. A raise that
    // misses the arming at the take by a moment wakes nobody, and its change goes out with the
    // next one.
    if (!signal.armed.load(std::memory_order_relaxed) ||
        signal.raised.load(std::memory_order_relaxed) || signal.raised.exchange(true))
        return;
    wake_with(signal);
}

} // namespace

const TextScreen &screen_without_lock(SharedScreen &shared) {
    return shared.model;
}

int change_signal_fd() {
    return make_change_signal_fd(shared_screen().change_signal);
}

void wake_frame_thread() {
    wake_with(shared_screen().change_signal);
}

void clear_change_signal() {
    ChangeSignal &signal = shared_screen().change_signal;
    // The count first, then the flag: a change raised in between finds the flag still up and
    // writes nothing, and is in the frame that follows; one raised after the flag is down
    // writes the count again. The other order could lose a wake for good.
    const int fd = signal.fd.load();
    uint64_t count = 0;
    if (fd >= 0) [[maybe_unused]]
        const ssize_t got = read(fd, &count, sizeof count);
    signal.raised.store(false);
}

void arm_change_signal(bool armed) {
    ChangeSignal &signal = shared_screen().change_signal;
    if (armed)
        make_change_signal_fd(signal);
    signal.armed.store(armed);
}

ScreenGuard::ScreenGuard(SharedScreen &shared) NO_THREAD_SAFETY_ANALYSIS : shared_(shared) {
    shared_.lock.lock();
    cursor_seen_ = shared_.cursor.load();
    fold_place(shared_.model, cursor_seen_);
}

void screen_cursor(const SharedScreen &shared, int &row, int &col) {
    const uint32_t place = shared.cursor.load(std::memory_order_relaxed);
    row = high_half(place);
    col = low_half(place);
}

USHORT screen_set_cursor_without_lock(SharedScreen &shared, USHORT row, USHORT col) {
    const uint32_t size = shared.size.load(std::memory_order_relaxed);
    if (size == 0) {
        // No guard has left a size yet: the model's own check.
        ScreenGuard screen(shared);
        return screen_set_cursor(screen.change(), row, col);
    }
    if (row >= high_half(size))
        return ERROR_VIO_ROW;
    if (col >= low_half(size))
        return ERROR_VIO_COL;
    const uint32_t place = packed(row, col);
    if (shared.cursor.load(std::memory_order_relaxed) == place)
        return 0;
    shared.cursor.store(place);
    // Not raise_signal's relaxed looks: no lock orders this place before the frame thread's
    // next fold, so the looks are sequentially consistent with the store above and with the
    // frame thread's lowering of the flag (see SharedScreen::cursor).
    ChangeSignal &signal = shared.change_signal;
    if (signal.armed.load() && !signal.raised.load() && !signal.raised.exchange(true))
        wake_with(signal);
    return 0;
}

void fold_cursor_into_model(SharedScreen &shared) {
    fold_place(shared.model, shared.cursor.load());
}

ScreenGuard::~ScreenGuard() NO_THREAD_SAFETY_ANALYSIS {
    const TextScreen &model = shared_.model; // still held
    // Stored back only when the holder moved the cursor or changed the mode: a place set
    // meanwhile without the lock stays, unless it was checked against a size that is gone.
    const uint32_t place = packed(model.cursor_row, model.cursor_col);
    const uint32_t size = packed(model.rows, model.cols);
    const bool resized = size != shared_.size.load(std::memory_order_relaxed);
    if (resized)
        shared_.size.store(size, std::memory_order_relaxed);
    if (place != cursor_seen_ || resized)
        shared_.cursor.store(place);
    shared_.lock.unlock();
    if (changed_)
        raise_signal(shared_.change_signal);
}

const TextScreen &ScreenGuard::model() const {
    return shared_.model;
}

TextScreen &ScreenGuard::change() {
    changed_ = true;
    return shared_.model;
}

TextScreen &ScreenGuard::quiet_change() {
    return shared_.model;
}

} // namespace conhue
