// SPDX-License-Identifier: MIT
// Standard output while the screen is up, when it is the terminal: a pseudo-terminal of the
// stand-in's own is put behind descriptor 1, so that what the program (or a child it starts)
// writes there is still written to a terminal (isatty(1) holds) but lands in the screen
// model as teletype output instead of being drawn behind the model's back. A standard output
// that is a file or a pipe is the program's and is left alone.
// Runs on: the frame thread (reading standard output), the program's threads (the take, the look
//   before each service, lending and reclaiming), the exit path (the last output, the staged tail)
//   and the signal handlers (the give-back, a child's end).
// Guarded by: the screen's lock for what goes onto the screen with the output (OnScreen); the
//   descriptors made at the take under the session's lock and published by the atomic that says
//   output is captured; relaxed atomics for the hints; stdout's own lock for the C library's
//   buffer.
#pragma once

#include "platform/process_lifetime.h"
#include "platform/stdio_buffer.h"
#include "platform/text_screen.h"

#include <atomic>
#include <cstdio>

namespace conhue {

// The descriptors the capture needs, made before anything is sent to the terminal: the
// pseudo-terminal's two ends and a copy of descriptor 1 to give back, when descriptor 1 is the
// session's terminal. Changes no standard stream. False (errno set) when no descriptor is free
// for them; true when there is nothing to capture.
bool capture_prepare();

// Puts the prepared pseudo-terminal behind descriptor 1 when descriptor 1 is the session's
// terminal. `utf8`: decode the output as UTF-8 (see Teletype). The pseudo-terminal gets the
// screen's size. Returns whether output is now captured.
bool capture_start(bool utf8, int cols, int rows);

// The pseudo-terminal's reading end, for the frame thread's poll; -1 when nothing is captured.
int capture_read_fd();

// Whether output may be waiting to be put on the screen before the console's next change:
// the C library's stdout holds some, or has written some out since the last look (a line of
// a line-buffered stream), or output has come through the pseudo-terminal before (a raw
// write(1), a child's), or a child has ended since the last look (a command run with
// system() has had its say), or the call comes after a pause (the frame thread has woken
// since the last look: a frame went out, or output came that it has not put on the screen
// yet), or nothing has been looked at yet. No system call, and no clock: a program that does
// not write to standard output and starts no child pays one load of the hints per call. A raw
// write followed at once by a console call, before any output was seen, is not seen here: the
// frame thread puts it on the screen as it comes. (capture_output_may_wait, below, inline; this
// is its part past the first look.)
bool capture_output_may_wait_slowly();

// The bits of CaptureHints::bits.
// Output has come through the pseudo-terminal (a raw write, a child's), or nothing has been
// looked at yet: a program that writes there has its output put on the screen in order at
// every call from then on; one that never does pays for one look.
constexpr unsigned CAPTURE_HINT_OUTPUT_SEEN = 1;
// Since the last look: a child has ended (set by the SIGCHLD handler); the frame thread woke.
constexpr unsigned CAPTURE_HINT_CHILD_ENDED = 2;
constexpr unsigned CAPTURE_HINT_FRAME_THREAD_WOKE = 4;

// What every service looks at first, inline: whether output is captured at all, and the
// hints. The capture's own (stdout_capture.cpp writes them), apart from the rest of it only so
// that the look costs no call. Relaxed: each is a fact of its own that orders nothing, and a
// stale one costs a look more or one left to the frame thread; a capture that has just started
// is looked at from the next call.
struct CaptureHints {
    std::atomic<bool> active{false};
    std::atomic<unsigned> bits{CAPTURE_HINT_OUTPUT_SEEN};
};

inline CaptureHints &capture_hints() {
    return process_lifetime_constant_instance<CaptureHints>();
}

// Whether nothing can be on its way to the screen through standard output: nothing captured,
// or no output has come through the pseudo-terminal and the C library's stdout has never been
// written to. Then a service may skip the screen's lock where the lock would otherwise order it
// after output the frame thread is putting on the screen (see VioSetCurPos).
inline bool capture_quiet_so_far() {
    CaptureHints &hints = capture_hints();
    return !hints.active.load(std::memory_order_relaxed) ||
           ((hints.bits.load(std::memory_order_relaxed) & CAPTURE_HINT_OUTPUT_SEEN) == 0 &&
            stdio_buffer_start(stdout) == nullptr);
}

// Whether nothing can wait, for sure, from the hints alone: nothing captured, or no hint and a
// stream that has never been written to (it has no buffer yet). Reads only: the look below
// clears the hints, this does not.
inline bool capture_nothing_waits() {
    CaptureHints &hints = capture_hints();
    return !hints.active.load(std::memory_order_relaxed) ||
           (hints.bits.load(std::memory_order_relaxed) == 0 &&
            stdio_buffer_start(stdout) == nullptr);
}

inline bool capture_output_may_wait() {
    return !capture_nothing_waits() && capture_output_may_wait_slowly();
}

// A child of the process has ended (from the SIGCHLD handler): the next look reads the
// pseudo-terminal. Async-signal-safe.
void capture_note_child_ended();

// The frame thread has woken (for a change, for output, for a frame due): the next console
// call looks first.
void capture_note_frame_thread_woke();

// After what stdout had was put on the screen: the next look starts from here (see
// capture_output_may_wait).
void capture_output_taken();

// How long capture_lock_stdio waits for a stream another thread is writing to.
constexpr int STDIO_WAIT_FOREVER = -1;
constexpr int STDIO_NO_WAIT = 0;

// Takes the C library's stdout lock, waiting up to `wait_ms` for another thread that is
// writing to the stream (STDIO_WAIT_FOREVER: as long as it takes). While it waits with a
// bound, what comes through the pseudo-terminal is put on the screen, so that a writer blocked
// on a full pseudo-terminal goes on and lets go. Returns whether the lock is held; false too
// when nothing is captured. Call without the screen's lock held.
bool capture_lock_stdio(int wait_ms);
void capture_unlock_stdio();

// With stdout's lock held (capture_lock_stdio): what the C library holds of the program's
// output is written out, as the program's own flush would write it: to the pseudo-terminal, at
// exit to the memory file that stands in for it, or to the file the program put on descriptor
// 1. `any_size`: whatever it holds (a caller whose writes the frame thread reads, or the
// exit's memory file); otherwise only as much as the pseudo-terminal takes without a reader,
// for the frame thread, which is that reader.
void capture_flush_stdio(bool any_size);

// What came through the pseudo-terminal, put on the process's screen (shared_screen.h) under
// its lock, which also guards the decoding of the output: whether anything came, and the
// bells met, for the caller to sound. `tell`: the frame thread is told of the change (the
// frame thread itself does not tell itself). Call without the screen's lock held.
struct TakenOutput {
    bool changed = false;
    int bells = 0;
};
TakenOutput capture_take(bool tell);
// The same for the exit path, without telling: nothing is taken when the screen's lock cannot
// be had within `wait_ms` (another thread holds it and may never let go).
TakenOutput capture_take_within(int wait_ms);

// The exit's last moments, for every line printed once and in order. Descriptor 1 is pointed
// at a memory file of ours (capture_stage_for_exit: false when descriptor 1 is not the
// pseudo-terminal), so that no writer waits on the pseudo-terminal, which nobody reads any
// more. capture_take_last_output then puts on `screen` what came through the pseudo-terminal
// until it stays empty, what the memory file took, and, with stdout's lock held
// (`stdio_locked`), what the C library still holds; without the staging (a signal's
// give-back), what the pseudo-terminal holds now. After descriptor 1 is given back, what was
// written to the memory file meanwhile goes to the terminal (capture_write_staged_tail), after
// the kept screen. The exit path has the screen's lock or gave up waiting for it; each of these
// is async-signal-safe once the first output has been decoded (see capture_start).
bool capture_stage_for_exit();
void capture_take_last_output(TextScreen &screen, bool stdio_locked);
void capture_write_staged_tail();

// Descriptor 1 back to what it was before the capture, when it is still the pseudo-terminal
// or the exit's memory file (the program may have put a file there meanwhile: that stays). Nothing
// is closed: a child may still hold the pseudo-terminal. Async-signal-safe.
void capture_give_back();

// After capture_give_back, the pseudo-terminal behind descriptor 1 again, when descriptor 1
// is still the terminal.
void capture_take_again();

// Whether descriptor 1 is the pseudo-terminal now.
bool capture_holds_stdout();

} // namespace conhue
