// SPDX-License-Identifier: MIT
// Standard output while the screen is up, when it is the terminal: a pseudo-terminal of the
// stand-in's own is put behind descriptor 1, so that what the program (or a child it starts)
// writes there is still written to a terminal (isatty(1) holds) but lands in the screen
// model as teletype output instead of being drawn behind the model's back. A standard output
// that is a file or a pipe is the program's and is left alone.
#pragma once

#include "platform/shared_screen.h"
#include "platform/text_screen.h"

namespace conhue {

// Puts the pseudo-terminal behind descriptor 1 when descriptor 1 is the session's terminal.
// `utf8`: decode the output as UTF-8 (see Teletype). The pseudo-terminal gets the screen's
// size. Returns whether output is now captured.
bool capture_start(bool utf8, int cols, int rows);

// The pseudo-terminal's reading end, for the frame thread's poll; -1 when nothing is captured.
int capture_read_fd();

// Whether output may be waiting to be put on the screen before the console's next change:
// the C library's stdout holds some, or has written some out since the last look (a line of
// a line-buffered stream), or output has come through the pseudo-terminal before (a raw
// write(1), a child's), or nothing has been looked at yet. No system call: a program that
// does not write to standard output pays for one look. The first raw write after the last look
// is not seen here: the frame thread puts it on the screen as it comes, and every frame and
// key wait looks first.
bool capture_output_may_wait();

// After what stdout had was written out and put on the screen: the next look starts from
// here (see capture_output_may_wait).
void capture_output_taken();

// How long capture_flush_stdio waits for a stream another thread is writing to.
constexpr int STDIO_WAIT_FOREVER = -1;
constexpr int STDIO_NO_WAIT = 0;

// Writes out the C library's stdout buffer when it holds anything, waiting up to `wait_ms`
// for another thread that is writing to the stream (STDIO_WAIT_FOREVER: as long as it takes;
// otherwise skipped after that). Call without the screen's lock held: the write may wait for
// the pseudo-terminal to be read.
void capture_flush_stdio(int wait_ms);

// Reads what has come through the pseudo-terminal and puts it on `screen`. Call with the
// screen's lock held, or from the exit path. Returns the bells met; `changed` is set when
// anything came. Async-signal-safe once the first output has been decoded (see
// capture_prepare_for_signals).
int capture_drain(TextScreen &screen, bool &changed);

// What came through the pseudo-terminal, put on the shared screen under its lock: whether
// anything came, and the bells met, for the caller to sound. `tell`: the frame thread is told
// of the change (the frame thread itself does not tell itself).
struct TakenOutput {
    bool changed = false;
    int bells = 0;
};
TakenOutput capture_take(SharedScreen &shared, bool tell);

// Descriptor 1 back to what it was before the capture, when it is still the pseudo-terminal
// (the program may have put a file there meanwhile: that stays). Nothing is closed: a child
// may still hold the pseudo-terminal. Async-signal-safe.
void capture_give_back();

// After capture_give_back, the pseudo-terminal behind descriptor 1 again, when descriptor 1
// is still the terminal.
void capture_take_again();

// Whether descriptor 1 is the pseudo-terminal now.
bool capture_holds_stdout();

} // namespace conhue
