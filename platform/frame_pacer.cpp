// SPDX-License-Identifier: MIT
// The frame thread, the standard output reader, and the locks around the screen model.
#include "platform/frame_pacer.h"

#include "platform/stdout_capture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace conhue {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto INTERVAL = std::chrono::milliseconds(FRAME_INTERVAL_MS);
// How long a program waiting for its frame looks again whether the thread was halted.
constexpr auto RECHECK = std::chrono::milliseconds(50);
// How long the exit path waits for the threads to end, and a signal for a frame being
// written to be finished: a terminal that does not take output (flow control, gone) must
// not hold the process.
constexpr auto STOP_WAIT = std::chrono::milliseconds(1000);
constexpr int HALT_WAIT_MS = 200;
constexpr long NANOSECONDS_PER_MS = 1000000L;

struct Pacer {
    std::mutex screen_mutex;       // the screen model, and everything below
    std::mutex frame_mutex;        // the presenter's state and the order of frames; taken first
    std::condition_variable wake;  // the frame thread waits here
    std::condition_variable built; // programs waiting for their frame, and the exit path

    bool running = false;
    bool stopping = false;
    bool pending = false; // the screen changed since the last frame was built
    Clock::time_point pending_since;
    unsigned long requested = 0; // frames asked for at once (key waits, bells)
    unsigned long served = 0;    // requests covered by frames built so far
    int bells = 0;
    bool frame_thread_done = false;
    bool capture_thread_done = false;

    TextScreen *screen = nullptr;
    LiveOutputHooks hooks{};
    std::thread frame_thread;
    std::thread capture_thread;
    int capture_stop_fd = -1;
    std::string frame; // the bytes of one frame, reused
};

// Never destroyed: a thread that could not be stopped at exit may still use it.
Pacer &pacer() {
    static Pacer *const instance = new Pacer;
    return *instance;
}

// Between the signal handlers and the frame thread. A writer announces itself before it
// looks at the flags, and a handler sets a flag before it looks at the writer: one of them
// always sees the other.
std::atomic<bool> halted{false};
std::atomic<bool> paused{false};
std::atomic<bool> writing{false};

void sleep_one_ms() {
    struct timespec pause_time {
        0, NANOSECONDS_PER_MS
    };
    nanosleep(&pause_time, nullptr);
}

void wait_for_writer() {
    for (int waited = 0; writing.load() && waited < HALT_WAIT_MS; ++waited)
        sleep_one_ms();
}

// With the screen lock held.
void mark_pending(Pacer &p) {
    if (p.pending || !p.running)
        return;
    p.pending = true;
    p.pending_since = Clock::now();
    p.wake.notify_one();
}

void request_frame(Pacer &p) {
    ++p.requested;
    p.wake.notify_one();
}

// With the screen lock held: what came through standard output onto the screen.
void take_captured_output(Pacer &p) {
    bool changed = false;
    const int bells = capture_drain(*p.screen, changed);
    if (changed)
        mark_pending(p);
    if (bells > 0) {
        p.bells += bells;
        request_frame(p);
    }
}

void write_frame(Pacer &p) {
    if (p.frame.empty())
        return;
    writing.store(true);
    if (halted.load() || paused.load()) {
        writing.store(false);
        p.hooks.forget_terminal();
        return;
    }
    p.hooks.write_to_terminal(p.frame.data(), p.frame.size());
    writing.store(false);
}

// Builds a frame under both locks and writes it holding only the frame lock, so that the
// program can go on changing the screen meanwhile. Enters and leaves with `lock` held.
void present_from_thread(Pacer &p, std::unique_lock<std::mutex> &lock) {
    lock.unlock();
    // Text the program left in the C library's buffer belongs to this frame. Skipped when
    // the program is in the middle of writing to the stream: it may be waiting for us.
    capture_flush_stdio(false);
    std::lock_guard<std::mutex> frame_lock(p.frame_mutex);
    lock.lock();
    take_captured_output(p);
    const bool bell = p.bells > 0;
    p.bells = 0;
    p.pending = false;
    p.frame.clear();
    p.hooks.build_frame(p.frame, bell);
    p.served = p.requested;
    p.built.notify_all();
    lock.unlock();
    write_frame(p);
    lock.lock();
}

void frame_thread_main() {
    Pacer &p = pacer();
    std::unique_lock<std::mutex> lock(p.screen_mutex);
    while (!p.stopping) {
        if (halted.load() || paused.load()) {
            // The terminal is not ours now; a stop handler cannot wake us when it is again.
            p.wake.wait_for(lock, INTERVAL);
        } else if (p.requested != p.served) {
            present_from_thread(p, lock);
        } else if (p.pending) {
            const Clock::time_point due = p.pending_since + INTERVAL;
            if (Clock::now() < due)
                p.wake.wait_until(lock, due);
            else
                present_from_thread(p, lock);
        } else {
            p.wake.wait(lock);
        }
    }
    p.frame_thread_done = true;
    p.built.notify_all();
}

void capture_thread_main(int output_fd, int stop_fd) {
    Pacer &p = pacer();
    pollfd watched[2] = {{output_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || watched[1].revents != 0 ||
            (watched[0].revents & (POLLERR | POLLNVAL | POLLHUP)) != 0)
            break;
        if ((watched[0].revents & POLLIN) != 0) {
            std::lock_guard<std::mutex> lock(p.screen_mutex);
            take_captured_output(p);
        }
    }
    std::lock_guard<std::mutex> lock(p.screen_mutex);
    p.capture_thread_done = true;
    p.built.notify_all();
}

// Threads of ours take no asynchronous signal: the handlers run in the program's threads,
// where a frame being written by us is never interrupted half-way.
template <typename Start> std::thread start_without_signals(Start start) {
    sigset_t all{};
    sigset_t previous{};
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread started(start);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

// A child forked by the program has none of our threads; the locks are taken around the
// fork so that it does not inherit one held by a thread it lacks.
void before_fork() {
    Pacer &p = pacer();
    p.frame_mutex.lock();
    p.screen_mutex.lock();
}

void after_fork_in_parent() {
    Pacer &p = pacer();
    p.screen_mutex.unlock();
    p.frame_mutex.unlock();
}

void after_fork_in_child() {
    Pacer &p = pacer();
    p.running = false;
    p.screen_mutex.unlock();
    p.frame_mutex.unlock();
}

bool wait_until_done(Pacer &p, std::unique_lock<std::mutex> &lock, bool &done) {
    return p.built.wait_for(lock, STOP_WAIT, [&] { return done; });
}

} // namespace

ScreenAccess::ScreenAccess() {
    Pacer &p = pacer();
    const bool output_waiting = capture_may_have_output();
    if (output_waiting)
        capture_flush_stdio(true);
    p.screen_mutex.lock();
    if (output_waiting && p.running)
        take_captured_output(p);
}

ScreenAccess::~ScreenAccess() {
    pacer().screen_mutex.unlock();
}

void screen_changed() {
    mark_pending(pacer());
}

PresenterAccess::PresenterAccess() {
    pacer().frame_mutex.lock();
}

PresenterAccess::~PresenterAccess() {
    pacer().frame_mutex.unlock();
}

void live_output_start(const LiveOutputHooks &hooks, TextScreen &screen, bool utf8) {
    Pacer &p = pacer();
    if (p.running)
        return;
    // Called from a service holding the screen lock or from one that does not: no thread of
    // ours exists yet, so nothing here is shared until the threads start.
    static const bool fork_handlers =
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    static_cast<void>(fork_handlers);
    p.hooks = hooks;
    p.screen = &screen;
    p.stopping = false;
    p.pending = false;
    p.frame_thread_done = p.capture_thread_done = false;
    p.running = true;
    halted.store(false);
    paused.store(false);
    // Standard output is in place before the threads that read it start.
    const bool capturing = capture_start(utf8, screen.cols, screen.rows);
    p.frame_thread = start_without_signals(frame_thread_main);
    if (capturing) {
        p.capture_stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (p.capture_stop_fd >= 0) {
            const int output_fd = capture_read_fd();
            const int stop_fd = p.capture_stop_fd;
            p.capture_thread = start_without_signals(
                [output_fd, stop_fd] { capture_thread_main(output_fd, stop_fd); });
        }
    }
}

bool live_output_running() {
    Pacer &p = pacer();
    std::lock_guard<std::mutex> lock(p.screen_mutex);
    return p.running;
}

bool live_output_present(bool bell) {
    Pacer &p = pacer();
    capture_flush_stdio(true);
    std::unique_lock<std::mutex> lock(p.screen_mutex);
    if (!p.running)
        return false;
    if (bell)
        ++p.bells;
    request_frame(p);
    const unsigned long ticket = p.requested;
    while (p.served < ticket && !halted.load() && !p.stopping)
        p.built.wait_for(lock, RECHECK);
    return true;
}

void live_output_stop() {
    Pacer &p = pacer();
    {
        std::lock_guard<std::mutex> lock(p.screen_mutex);
        if (!p.running)
            return;
    }
    // What the program wrote to standard output before it ended is part of its screen.
    capture_flush_stdio(true);
    std::unique_lock<std::mutex> lock(p.screen_mutex);
    take_captured_output(p);
    p.stopping = true;
    p.running = false;
    p.wake.notify_one();
    if (p.capture_thread.joinable()) {
        const uint64_t stop = 1;
        [[maybe_unused]] const ssize_t wrote = write(p.capture_stop_fd, &stop, sizeof stop);
    }
    const bool frame_thread_ended = wait_until_done(p, lock, p.frame_thread_done);
    const bool capture_thread_ended =
        !p.capture_thread.joinable() || wait_until_done(p, lock, p.capture_thread_done);
    lock.unlock();
    if (frame_thread_ended) {
        p.frame_thread.join();
    } else {
        // Stuck writing to a terminal that takes nothing: it must not write after us.
        halted.store(true);
        p.frame_thread.detach();
    }
    if (p.capture_thread.joinable()) {
        if (capture_thread_ended)
            p.capture_thread.join();
        else
            p.capture_thread.detach();
    }
    lock.lock();
    take_captured_output(p);
    lock.unlock();
    if (capture_thread_ended) {
        capture_stop();
        if (p.capture_stop_fd >= 0)
            close(p.capture_stop_fd);
        p.capture_stop_fd = -1;
    } else {
        capture_give_back_now();
    }
}

void live_output_halt() {
    halted.store(true);
    wait_for_writer();
    capture_give_back_now();
}

void live_output_pause() {
    paused.store(true);
    wait_for_writer();
}

void live_output_resume() {
    paused.store(false);
}

} // namespace conhue
