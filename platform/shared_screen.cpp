// SPDX-License-Identifier: MIT
// The shared screen, its guard and its change signal.
// Runs on: every context: the services on the program's threads, the frame thread, the signal
//   handlers (the change signal, the cursor's copy, the screen read without the lock), the exit
//   path, and a forked child.
// Guarded by: the screen's lock (SharedScreen::lock) for the model; atomics for the change signal
//   (sequentially consistent where no order is named) and for the cursor's copy (relaxed).
#include "platform/shared_screen.h"

#include "platform/own_descriptor.h"
#include "platform/process_lifetime.h"

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr int CURSOR_COLUMN_BITS = 16;
constexpr uint32_t CURSOR_COLUMN_MASK = 0xFFFF;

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

SharedScreen &shared_screen() {
    return process_lifetime_instance<SharedScreen>();
}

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

bool screen_held_by_this_thread() {
    return shared_screen().lock.held_by_this_thread();
}

ScreenGuard::ScreenGuard(SharedScreen &shared) : shared_(shared) {
    shared_.lock.lock();
}

void screen_cursor(const SharedScreen &shared, int &row, int &col) {
    const uint32_t packed = shared.cursor.load(std::memory_order_relaxed);
    row = static_cast<int>(packed >> CURSOR_COLUMN_BITS);
    col = static_cast<int>(packed & CURSOR_COLUMN_MASK);
}

ScreenGuard::~ScreenGuard() NO_THREAD_SAFETY_ANALYSIS {
    const TextScreen &model = shared_.model; // still held
    shared_.cursor.store((static_cast<uint32_t>(model.cursor_row) << CURSOR_COLUMN_BITS) |
                             static_cast<uint32_t>(model.cursor_col),
                         std::memory_order_relaxed);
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
