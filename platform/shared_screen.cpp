// SPDX-License-Identifier: MIT
// The shared screen, its guard and its change signal.
#include "platform/shared_screen.h"

#include "platform/own_descriptor.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <sys/eventfd.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr int CURSOR_COLUMN_BITS = 16;
constexpr uint32_t CURSOR_COLUMN_MASK = 0xFFFF;

std::atomic<bool> signal_raised{false};
std::atomic<bool> signal_armed{false};
std::atomic<int> signal_fd{-1};

} // namespace

SharedScreen &shared_screen() {
    // Built in static storage and never destroyed: exit() in one thread runs the static
    // destructors while another may still be drawing.
    alignas(SharedScreen) static unsigned char storage[sizeof(SharedScreen)];
    static SharedScreen *const instance = new (storage) SharedScreen;
    return *instance;
}

const TextScreen &screen_without_lock(SharedScreen &shared) {
    return shared.model;
}

int change_signal_fd() {
    int fd = signal_fd.load();
    if (fd >= 0)
        return fd;
    const int made = own_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (made < 0)
        return -1;
    if (!signal_fd.compare_exchange_strong(fd, made)) {
        close(made);
        return fd;
    }
    return made;
}

void raise_change_signal() {
    // A plain look first: while the frame thread has not looked yet, raising costs no more.
    if (!signal_armed.load(std::memory_order_relaxed) ||
        signal_raised.load(std::memory_order_relaxed) || signal_raised.exchange(true))
        return;
    wake_frame_thread();
}

void wake_frame_thread() {
    const int fd = signal_fd.load();
    if (fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = write(fd, &one, sizeof one);
}

void clear_change_signal() {
    // The count first, then the flag: a change raised in between finds the flag still up and
    // writes nothing, and is in the frame that follows; one raised after the flag is down
    // writes the count again. The other order could lose a wake for good.
    const int fd = signal_fd.load();
    uint64_t count = 0;
    if (fd >= 0) [[maybe_unused]]
        const ssize_t got = read(fd, &count, sizeof count);
    signal_raised.store(false);
}

void arm_change_signal(bool armed) {
    if (armed)
        change_signal_fd();
    signal_armed.store(armed);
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
        raise_change_signal();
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
