// SPDX-License-Identifier: MIT
// The shared screen, its guard and its change signal.
// Runs on: every context: the services on the program's threads, the frame thread, the signal
//   handlers (the change signal, the cursor's place, the screen read without the lock), the exit
//   path, and a forked child.
// Guarded by: the screen's lock (SharedScreen::lock) for the model; atomics for the change
//   signal, the cursor's place and the size (sequentially consistent where no order is named).
#include "platform/shared_screen.h"

#include "platform/errno_kept.h"
#include "platform/own_descriptor.h"
#include "platform/process_fence.h"
#include "platform/process_lifetime.h"

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace conhue {

namespace {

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

} // namespace

void wake_change_signal(const ChangeSignal &signal) {
    // Also for a cursor set without the lock, which does not keep errno itself.
    const ErrnoKept errno_kept;
    const int fd = signal.fd.load();
    if (fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = write(fd, &one, sizeof one);
}

void raise_change_signal(ChangeSignal &signal) {
    // Relaxed looks first: while the frame thread has not looked yet, raising costs no more
    // than a read. They only spare the exchange; the exchange decides who writes. A raise that
    // misses the arming at the take by a moment wakes nobody, and its change goes out with the
    // next one.
    if (!signal.armed.load(std::memory_order_relaxed) ||
        signal.raised.load(std::memory_order_relaxed) || signal.raised.exchange(true))
        return;
    wake_change_signal(signal);
}

const TextScreen &screen_without_lock(SharedScreen &shared) {
    return shared.model;
}

int change_signal_fd() {
    return make_change_signal_fd(shared_screen().change_signal);
}

void wake_frame_thread() {
    wake_change_signal(shared_screen().change_signal);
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
    // The flag lowered before this thread looks at the cursor's place: a cursor set without
    // the lock orders its store and its look at the flag with a compiler fence alone.
    heavy_fence();
}

void arm_change_signal(bool armed) {
    ChangeSignal &signal = shared_screen().change_signal;
    if (armed)
        make_change_signal_fd(signal);
    signal.armed.store(armed);
}

USHORT screen_set_cursor_with_lock(SharedScreen &shared, USHORT row, USHORT col) {
    const ErrnoKept errno_kept;
    ScreenGuard screen(shared);
    return screen_set_cursor(screen.change(), row, col);
}

void fold_cursor_into_model(SharedScreen &shared) {
    fold_place(shared.model, shared.cursor.load());
}

} // namespace conhue
