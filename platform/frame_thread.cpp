// SPDX-License-Identifier: MIT
// The frame thread's loop: pacing the frames, reading standard output into the screen and
// repainting after a stop or a resize.
// Runs on: the frame thread, its loop; the program's thread that takes the terminal starts it and
//   the exit path stops it.
// Guarded by: the atomics of FrameThread (running, stopping, the thread's id), sequentially
//   consistent; what the loop uses guards itself (frames.h, shared_screen.h, stdout_capture.h).
#include "platform/frame_thread.h"

#include "platform/clock.h"
#include "platform/frame_pacing.h"
#include "platform/frames.h"
#include "platform/process_fence.h"
#include "platform/process_lifetime.h"
#include "platform/session_signals.h"
#include "platform/shared_screen.h"
#include "platform/stdout_capture.h"
#include "platform/terminal_device.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>

namespace conhue {

namespace {

// The thread's stack: its own frames are small, the presenter's bytes are on the heap. The
// sanitizers' instrumentation needs several times as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t STACK_SIZE = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t STACK_SIZE = 1024 * 1024;
#else
constexpr size_t STACK_SIZE = 128 * 1024;
#endif
#else
constexpr size_t STACK_SIZE = 128 * 1024;
#endif

// The thread, between the thread that takes the terminal (which starts it), the exit path
// (which stops it) and the thread itself. Sequentially consistent (the default), each.
struct FrameThread {
    // From the start until the thread ends or is left behind.
    std::atomic<bool> running{false};
    // Asked for by the exit path, looked at by the thread after each wait.
    std::atomic<bool> stopping{false};
    // Stored once it is started, for the exit path to join it.
    std::atomic<pthread_t> thread{};
};

FrameThread &frame_thread() {
    return process_lifetime_instance<FrameThread>();
}

// Output through standard output, put on the screen; a bell met there sounds with a frame
// at once. `with_stdio`: what the C library's stdout holds too, unless the program is in the
// middle of writing to the stream.
bool take_standard_output(bool with_stdio) {
    TakenOutput taken = capture_take(false);
    // Written out after that drain, so that it fits; stdout's lock is held for the write
    // alone, so that a console call that looks at the stream meanwhile finds it free.
    if (with_stdio && capture_lock_stdio(STDIO_NO_WAIT)) {
        capture_flush_stdio(false);
        capture_unlock_stdio();
        const TakenOutput flushed = capture_take(false);
        taken.changed = taken.changed || flushed.changed;
        taken.bells += flushed.bells;
    }
    if (taken.bells > 0)
        present_frame(true);
    return taken.changed;
}

long wait_ms(bool pending) {
    return frame_wait_ms(pending, last_frame_ms(), gathering_until_ms(), monotonic_ms());
}

void repaint() {
    int cols = 0;
    int rows = 0;
    terminal_device_size(cols, rows);
    frames_reset(cols, rows);
    present_frame(false);
}

void *frame_thread_main(void *) {
    FrameThread &self = frame_thread();
    // This thread takes the screen once a frame: the bias is for the program's drawing
    // thread. The kernel's barrier, which the bias and the cursor's place need of this side, is
    // registered at load already, but not in a forked child.
    BiasedMutex::decline_bias_on_this_thread();
    process_fence_set_up();
    const int output_fd = capture_read_fd();
    bool pending = false; // the screen changed since the last frame
    while (!self.stopping.load()) {
        const bool held = frames_held();
        // While a frame is pending, later changes join it: the signal is left raised, so that
        // they cost the program no system call, and it is looked at again after the frame.
        const bool watch_signal = !pending || held;
        pollfd watched[2] = {{output_fd, POLLIN, 0}, {change_signal_fd(), POLLIN, 0}};
        const nfds_t count = (output_fd >= 0 ? 1 : 0) + (watch_signal ? 1 : 0);
        pollfd *first = output_fd >= 0 ? &watched[0] : &watched[1];
        const long timeout = held ? POLL_FOREVER : wait_ms(pending);
        const int ready = poll(first, count, static_cast<int>(timeout));
        if (ready < 0 && errno != EINTR)
            break;
        if (self.stopping.load())
            break;
        // A console call after this looks at standard output first: the program has paused
        // long enough for this thread to run, as it does while a child runs.
        capture_note_frame_thread_woke();
        if (ready > 0 && watch_signal && (watched[1].revents & POLLIN) != 0) {
            clear_change_signal();
            pending = true;
        }
        if (ready > 0 && output_fd >= 0 && (watched[0].revents & POLLIN) != 0 &&
            take_standard_output(false))
            pending = true;
        if (held)
            continue;
        if (take_repaint_request()) {
            clear_change_signal();
            repaint();
            pending = false;
        } else if (wait_ms(pending) == 0) {
            // The changes signalled until now are in this frame.
            clear_change_signal();
            // What the program left in the C library's buffer belongs to this frame.
            take_standard_output(true);
            present_frame(false);
            pending = false;
        }
    }
    self.running.store(false);
    return nullptr;
}

} // namespace

bool frame_thread_start() {
    FrameThread &t = frame_thread();
    if (t.running.load() || change_signal_fd() < 0)
        return t.running.load();
    t.stopping.store(false);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, STACK_SIZE);
    // Signals go to the program's threads: a frame of ours is never cut by a handler, and a
    // handler never runs where it could find our locks held. Faults still come.
    sigset_t asynchronous{};
    sigset_t previous{};
    asynchronous_signals(asynchronous);
    pthread_sigmask(SIG_BLOCK, &asynchronous, &previous);
    // Running before it starts: a thread that ends at once says so after this.
    t.running.store(true);
    pthread_t started_thread{};
    const bool started =
        pthread_create(&started_thread, &attributes, frame_thread_main, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (started)
        t.thread.store(started_thread);
    else
        t.running.store(false);
    return started;
}

void frame_thread_stop(int wait_ms) {
    FrameThread &t = frame_thread();
    // Not yet stored while a take on another thread is starting it: then there is nothing to
    // join, and the give-back's hold of the frames keeps it from writing.
    const pthread_t thread = t.thread.load();
    if (!t.running.load() || thread == pthread_t{} || pthread_equal(thread, pthread_self()))
        return;
    t.stopping.store(true);
    wake_frame_thread();
    const struct timespec until = realtime_deadline_after(wait_ms);
    if (pthread_timedjoin_np(thread, nullptr, &until) != 0) {
        // Stuck: it must not write after us.
        frames_halt();
        pthread_detach(thread);
    }
    t.running.store(false);
}

} // namespace conhue
