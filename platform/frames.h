// SPDX-License-Identifier: MIT
// Frames: what the terminal shows (the presenter) under a lock of its own, and the writing
// of the bytes that bring it up to date with the screen. The program's thread presents
// itself when it cannot wait (a key wait, a bell); the frame thread presents everything else
// (see frame_thread.h). Lock order: the frames' lock, then the screen's.
// Runs on: the frame thread and the program's threads (a frame before a key wait or at a bell, the
//   take, the reclaim); the signal handlers and the exit path, which hold and release the frames
//   (async-signal-safe); a forked child, which disowns them.
// Guarded by: the frames' lock (Frames::lock, taken before the screen's) for the presenter and its
//   bytes; sequentially consistent atomics for the holds, the writer and the repaint request;
//   relaxed ones for the pacing times.
#pragma once

#include "platform/frame_pacing.h"
#include "terminal/colour_map.h"
#include "terminal/presenter.h"
#include "terminal/terminal_caps.h"

namespace conhue {

// How the terminal shows the screen, once the terminal is taken (before the frame thread
// starts). `caps` lives as long as the process.
void frames_set_up(const TerminalCaps &caps, const ColourScheme &colours, bool unicode, int cols,
                   int rows);

// Forgets what the terminal shows: the next frame repaints all of it at the terminal's size.
void frames_reset(int cols, int rows);

// Brings the terminal up to date with the screen now, the terminal's bell after it when
// asked, and returns once the frame is written: from the program's thread when it cannot wait
// (a key wait, a bell), and from the frame thread. Nothing while the frames are held (see
// below); a frame not written because they were held meanwhile is forgotten, and the next
// one repaints. A frame another thread is writing is finished first.
void present_frame(bool bell);

// When the last frame went out (monotonic ms), for the frame thread's pacing.
long last_frame_ms();

// After a key is handed to the program, what it draws in answer is gathered until its next
// key wait (or an interval), so that one key costs one frame.
void open_gathering_window();
// The time until which changes are gathered; 0 when no window is open.
long gathering_until_ms();

// Holding the frames, async-signal-safe. While held, no frame is written; a frame being
// written is let finish, for a bounded time. `halt`: for good (the process ends, or the
// terminal is lent to a child); `pause` and `resume`: around a stop (Ctrl+Z), after which
// the terminal's state is unknown and the next frame repaints.
void frames_halt();
void frames_unhalt();
void frames_pause();
void frames_resume();
bool frames_held();
// In a forked child: the frames are the parent's; none is ever written from here.
void frames_disown_in_child();

// Whether the terminal must be repainted from scratch (after a stop or a resize): taken by
// the frame thread, which resets and repaints. Async-signal-safe to ask for.
void ask_for_repaint();
bool take_repaint_request();

} // namespace conhue
