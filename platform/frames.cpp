// SPDX-License-Identifier: MIT
// The presenter under its lock, and frames written to the terminal.
#include "platform/frames.h"

#include "platform/clock.h"
#include "platform/guarded.h"
#include "platform/shared_screen.h"
#include "platform/terminal_device.h"
#include "platform/write_everything.h"

#include <atomic>
#include <new>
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
};

Frames &frames() {
    // Never destroyed: a frame thread that could not be stopped may still use it.
    alignas(Frames) static unsigned char storage[sizeof(Frames)];
    static Frames *const instance = new (storage) Frames;
    return *instance;
}

// Between the signal handlers and the writers. A writer announces itself before it looks at
// the flags, and a handler sets a flag before it looks at the writer: one always sees the other.
std::atomic<bool> halted{false};
std::atomic<bool> paused{false};
std::atomic<bool> writing{false};
std::atomic<pthread_t> writer{}; // the thread writing, when `writing`
// Counts the stops: a frame built before one is not written after it.
std::atomic<unsigned> stops{0};
std::atomic<bool> repaint_wanted{false};
std::atomic<long> last_frame{0};
std::atomic<long> gathering_until{0};

bool held() {
    return halted.load() || paused.load();
}

// A handler that interrupted the writer's own thread does not wait: the write goes on only
// once the handler returns, and then sees the frames held.
void wait_for_writer() {
    if (writing.load() && pthread_equal(writer.load(), pthread_self()))
        return;
    for (int waited = 0; writing.load() && waited < HOLD_WAIT_MS; ++waited)
        sleep_ms(1);
}

// A frame goes on being written while the frames are not held and no stop came since it was
// built (`stops_at_build`).
bool frame_still_wanted(const void *stops_at_build) {
    return !held() && stops.load() == *static_cast<const unsigned *>(stops_at_build);
}

// Writes the frame unless the frames were held since it was built; gives up on a terminal
// that takes nothing once they are, and on one that is gone (the key reader notices that).
// False when the frame did not (all) go out.
bool write_frame(const std::string &bytes, unsigned stops_at_build) {
    writer.store(pthread_self());
    writing.store(true);
    const WritePolicy until_held = {WRITE_RECHECK_MS, NO_STALL_LIMIT, frame_still_wanted,
                                    &stops_at_build};
    const bool written =
        write_everything(terminal_device_fd(), bytes.data(), bytes.size(), until_held);
    writing.store(false);
    return written;
}

} // namespace

void present_frame(bool bell) {
    Frames &f = frames();
    // A handler that interrupted a frame or a service of its own thread: they hold the locks.
    if (f.lock.held_by_this_thread() || screen_held_by_this_thread())
        return;
    MutexLock lock(f.lock);
    if (f.caps == nullptr || held())
        return;
    const unsigned stops_at_build = stops.load();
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
    gathering_until.store(0);
    if (f.bytes.empty())
        return; // nothing went out: the next change still finds the terminal idle
    last_frame.store(monotonic_ms());
    if (!write_frame(f.bytes, stops_at_build))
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
    return last_frame.load();
}

void open_gathering_window() {
    gathering_until.store(monotonic_ms() + FRAME_INTERVAL_MS);
}

long gathering_until_ms() {
    return gathering_until.load();
}

void frames_halt() {
    halted.store(true);
    wait_for_writer();
}

void frames_unhalt() {
    halted.store(false);
}

void frames_pause() {
    paused.store(true);
    stops.fetch_add(1);
    wait_for_writer();
}

void frames_resume() {
    stops.fetch_add(1);
    paused.store(false);
    ask_for_repaint();
}

bool frames_held() {
    return held();
}

void frames_disown_in_child() {
    halted.store(true);
    writing.store(false);
    frames().lock.reset_in_child();
}

void ask_for_repaint() {
    repaint_wanted.store(true);
}

bool take_repaint_request() {
    return repaint_wanted.exchange(false);
}

} // namespace conhue
