// SPDX-License-Identifier: MIT
// The presenter under its lock, and frames written to the terminal.
// Runs on: the frame thread and the program's threads (a frame before a key wait or at a bell, the
//   take, the reclaim); the signal handlers and the exit path, which hold and release the frames
//   (async-signal-safe); a forked child, which disowns them.
// Guarded by: the frames' lock (Frames::lock, taken before the screen's) for the presenter and its
//   bytes; sequentially consistent atomics for the holds, the writer and the repaint request;
//   relaxed ones for the pacing times.
#include "platform/frames.h"

#include "platform/clock.h"
#include "platform/guarded.h"
#include "platform/process_lifetime.h"
#include "platform/shared_screen.h"
#include "platform/terminal_device.h"
#include "platform/write_everything.h"

#include <atomic>
#include <pthread.h>
#include <string>

namespace conhue {

namespace {

// How long a thread that holds the frames waits for a frame being written to be finished,
// and how often a writer waiting for the terminal looks whether it should give up.
constexpr int HOLD_WAIT_MS = 200;
constexpr int WRITE_RECHECK_MS = 20;
// A frame's bytes are kept in a buffer reserved once, so that a frame seldom allocates.
constexpr size_t FRAME_RESERVE = 64 * 1024;

struct Frames {
    Mutex lock; // taken before the screen's
    const TerminalCaps *caps GUARDED_BY(lock) = nullptr;
    Presenter presenter GUARDED_BY(lock);
    std::string bytes GUARDED_BY(lock);

    // Holding the frames, between the signal handlers and the writers, without the lock: a
    // handler cannot wait for it. A writer announces itself before it looks at the flags, and
    // a handler sets a flag before it looks at the writer, so that one always sees the other:
    // sequentially consistent, all of them, since under any weaker order both could miss.
    std::atomic<bool> halted{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> writing{false};
    std::atomic<pthread_t> writer{}; // the thread writing, when `writing`
    // Counts the stops: a frame built before one is not written after it.
    std::atomic<unsigned> stops{0};

    // Asked for by the signal handlers, taken by the frame thread.
    std::atomic<bool> repaint_wanted{false};
    // The frame thread's pacing (monotonic ms), read by it without the lock: each is a time on
    // its own, ordered with nothing else, and a stale one costs at most a frame's wait.
    std::atomic<long> last_frame{0};
    std::atomic<long> gathering_until{0};
};

Frames &frames() {
    // A frame thread that could not be stopped may still use it while the process ends.
    return process_lifetime_instance<Frames>();
}

bool held(const Frames &f) {
    return f.halted.load() || f.paused.load();
}

// A handler that interrupted the writer's own thread does not wait: the write goes on only
// once the handler returns, and then sees the frames held.
void wait_for_writer(const Frames &f) {
    if (f.writing.load() && pthread_equal(f.writer.load(), pthread_self()))
        return;
    for (int waited = 0; f.writing.load() && waited < HOLD_WAIT_MS; ++waited)
        sleep_ms(1);
}

// A frame being written goes on while the frames are not held and no stop came since it was
// built.
struct FrameWrite {
    const Frames &frames;
    unsigned stops_at_build;
};

bool frame_still_wanted(const void *context) {
    const FrameWrite &w = *static_cast<const FrameWrite *>(context);
    return !held(w.frames) && w.frames.stops.load() == w.stops_at_build;
}

// Writes the frame unless the frames were held since it was built; gives up on a terminal
// that takes nothing once they are, and on one that is gone (the key reader notices that).
// False when the frame did not (all) go out.
bool write_frame(Frames &f, const std::string &bytes, unsigned stops_at_build) {
    f.writer.store(pthread_self());
    f.writing.store(true);
    const FrameWrite frame{f, stops_at_build};
    const WritePolicy until_held = {WRITE_RECHECK_MS, NO_STALL_LIMIT, frame_still_wanted, &frame};
    const bool written =
        write_everything(terminal_device_fd(), bytes.data(), bytes.size(), until_held);
    f.writing.store(false);
    return written;
}

} // namespace

void present_frame(bool bell) {
    Frames &f = frames();
    // A handler that interrupted a frame or a service of its own thread: they hold the locks.
    if (f.lock.held_by_this_thread() || screen_held_by_this_thread())
        return;
    MutexLock lock(f.lock);
    if (f.caps == nullptr || held(f))
        return;
    const unsigned stops_at_build = f.stops.load();
    f.bytes.clear();
    {
        SharedScreen &shared = shared_screen();
        ScreenGuard screen(shared);
        TextScreen &model = screen.quiet_change();
        presenter_frame(f.presenter, screen_view(model), f.bytes);
        screen_mark_clean(model);
    }
    if (bell)
        f.bytes += f.caps->bel;
    f.gathering_until.store(0, std::memory_order_relaxed);
    if (f.bytes.empty())
        return; // nothing went out: the next change still finds the terminal idle
    f.last_frame.store(monotonic_ms(), std::memory_order_relaxed);
    if (!write_frame(f, f.bytes, stops_at_build))
        presenter_reset(f.presenter, f.presenter.terminal_cols, f.presenter.terminal_rows);
}

void frames_set_up(const TerminalCaps &caps, const ColourScheme &colours, bool unicode, int cols,
                   int rows) {
    Frames &f = frames();
    MutexLock lock(f.lock);
    f.caps = &caps;
    f.presenter.caps = &caps;
    f.presenter.colours = colours;
    f.presenter.unicode = unicode;
    f.bytes.reserve(FRAME_RESERVE);
    presenter_reset(f.presenter, cols, rows);
}

void frames_reset(int cols, int rows) {
    Frames &f = frames();
    MutexLock lock(f.lock);
    if (f.caps != nullptr)
        presenter_reset(f.presenter, cols, rows);
}

long last_frame_ms() {
    return frames().last_frame.load(std::memory_order_relaxed);
}

void open_gathering_window() {
    frames().gathering_until.store(monotonic_ms() + FRAME_INTERVAL_MS, std::memory_order_relaxed);
}

long gathering_until_ms() {
    return frames().gathering_until.load(std::memory_order_relaxed);
}

void frames_halt() {
    Frames &f = frames();
    f.halted.store(true);
    wait_for_writer(f);
}

void frames_unhalt() {
    frames().halted.store(false);
}

void frames_pause() {
    Frames &f = frames();
    f.paused.store(true);
    f.stops.fetch_add(1);
    wait_for_writer(f);
}

void frames_resume() {
    Frames &f = frames();
    f.stops.fetch_add(1);
    f.paused.store(false);
    ask_for_repaint();
}

bool frames_held() {
    return held(frames());
}

void frames_disown_in_child() {
    Frames &f = frames();
    f.halted.store(true);
    f.writing.store(false);
    f.lock.reset_in_child();
}

void ask_for_repaint() {
    // Sequentially consistent with the wake that follows it: the frame thread that is woken
    // finds it.
    frames().repaint_wanted.store(true);
}

bool take_repaint_request() {
    return frames().repaint_wanted.exchange(false);
}

} // namespace conhue
