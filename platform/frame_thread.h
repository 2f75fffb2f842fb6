// SPDX-License-Identifier: MIT
// The frame thread: the stand-in plays the video adapter, which shows its memory
// continuously, so a change reaches the terminal even while the program computes, sleeps or
// blocks, without a signal taken from it. It waits for the screen's change signal and for
// standard output (see stdout_capture.h): a change after an idle interval goes out at once,
// the changes that follow within the interval together at its end, so that a program
// writing as fast as it can gets at most one frame per interval. After a stop or a resize
// it repaints the terminal whether or not the program reads keys.
// Runs on: the frame thread, its loop; the program's thread that takes the terminal starts it and
//   the exit path stops it.
// Guarded by: the atomics of FrameThread (running, stopping, the thread's id), sequentially
//   consistent; what the loop uses guards itself (frames.h, shared_screen.h, stdout_capture.h).
#pragma once

namespace conhue {

// Starts the thread (once the terminal is taken). False when it could not be started: the
// program's own presents (key waits, bells, exit) still show the screen.
bool frame_thread_start();

// Asks the thread to end and waits for it at most `wait_ms`: a thread stuck on a terminal
// that takes nothing is left behind, its frames held. Not async-signal-safe.
void frame_thread_stop(int wait_ms);

} // namespace conhue
