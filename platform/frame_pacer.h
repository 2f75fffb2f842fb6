// SPDX-License-Identifier: MIT
// Frames that follow the writes. The stand-in plays the video adapter, which shows its
// memory continuously: a change to the screen reaches the terminal within a frame interval
// even while the program computes, sleeps or blocks, without a signal taken from it. A
// thread of the stand-in's own writes the frames: the first change after a frame starts
// the interval, and what changed until its end goes out as one frame in one write(), so a
// program writing as fast as it can gets at most one frame per interval. Before a key wait
// the pending frame goes out at once. A second thread reads the program's standard output
// (see stdout_capture.h) into the screen as it comes.
//
// The screen model is shared between these threads and the program's: every service holds
// a ScreenAccess while it reads or changes the screen, and the frame is built under the same
// lock, so it never shows a screen half-changed.
#pragma once

#include "platform/text_screen.h"

#include <cstddef>
#include <string>

namespace conhue {

// The longest a change waits for its frame, and the shortest time between two frames.
constexpr int FRAME_INTERVAL_MS = 10;

// Held by a service for as long as it reads or changes the screen. Standard output the
// program wrote before the call is put on the screen first, so that text and services keep
// the order the program gave them. Not to be nested.
class ScreenAccess {
  public:
    ScreenAccess();
    ~ScreenAccess();
    ScreenAccess(const ScreenAccess &) = delete;
    ScreenAccess &operator=(const ScreenAccess &) = delete;
};

// With a ScreenAccess held: the screen changed (or may have), a frame is due.
void screen_changed();

// Held while the presenter's own state is changed outside a frame (a reset after a resize).
class PresenterAccess {
  public:
    PresenterAccess();
    ~PresenterAccess();
    PresenterAccess(const PresenterAccess &) = delete;
    PresenterAccess &operator=(const PresenterAccess &) = delete;
};

// What the frame thread needs of the session.
struct LiveOutputHooks {
    // Appends the bytes of a frame for the screen as it is, then the terminal's bell when
    // `bell`, and marks the screen clean. Called with the screen's lock held.
    void (*build_frame)(std::string &out, bool bell);
    // Writes bytes to the terminal.
    void (*write_to_terminal)(const char *bytes, size_t length);
    // A frame was built but not written (the terminal was handed away meanwhile): what the
    // terminal shows is no longer known.
    void (*forget_terminal)();
};

// Starts the frame thread, and the reading of standard output into `screen` when it is a
// terminal. Called once the terminal is taken.
void live_output_start(const LiveOutputHooks &hooks, TextScreen &screen, bool utf8);

// Whether the frame thread runs.
bool live_output_running();

// Brings the terminal up to date now, through the frame thread: stdout is flushed and read
// first, then the pending frame (with the bell when asked) is built; returns once it is built
// (the program may change the screen again while it is written). False when the thread does
// not run: the caller presents by itself.
bool live_output_present(bool bell);

// The exit path, before it presents the final screen: standard output flushed and put on
// the screen, the threads ended, descriptor 1 the terminal again. Later frames are the
// caller's to write.
void live_output_stop();

// Async-signal-safe, for a signal or crash that ends the process: no frame is written any
// more; one being written is let finish (for a bounded time) so that the terminal does not
// get half an escape sequence; descriptor 1 is the terminal again.
void live_output_halt();

// Async-signal-safe, around a stop (Ctrl+Z): no frame is written while the terminal is
// the shell's; one being written is let finish first.
void live_output_pause();
void live_output_resume();

} // namespace conhue
