// SPDX-License-Identifier: MIT
// Standard output while the screen is up: a pseudo-terminal of the stand-in's own is put
// behind descriptor 1, so that what the program (or a child it starts) writes there is
// still written to a terminal (isatty(1) holds) but lands in the screen model as teletype
// output instead of being drawn behind the model's back. The real terminal moves to
// another descriptor, which the session writes its frames to.
#pragma once

#include "platform/text_screen.h"

namespace conhue {

// Puts the pseudo-terminal behind descriptor 1 when descriptor 1 is a terminal; leaves a
// file or a pipe alone. `utf8`: decode the output as UTF-8 (see Teletype). The
// pseudo-terminal gets the screen's size. Returns whether output is now captured.
bool capture_start(bool utf8, int cols, int rows);

// Whether standard output is captured now.
bool capture_active();

// The descriptor of the real terminal: where frames go. Standard output when nothing is
// captured. Async-signal-safe.
int terminal_output_fd();

// The pseudo-terminal's reading end, for a poll; -1 when nothing is captured.
int capture_read_fd();

// Whether captured output may be waiting: the program has used the C library's stdout, or
// output came through the pseudo-terminal before. Cheap, no system call: lets a program
// that never writes to standard output skip the read.
bool capture_may_have_output();

// Writes out the C library's stdout buffer when it holds anything. `wait`: also when another
// thread is using the stream (otherwise skipped then). Call without the screen's lock held:
// the write may wait for the pseudo-terminal to be read.
void capture_flush_stdio(bool wait);

// Reads what has come through the pseudo-terminal and puts it on `screen`. Call with the
// screen's lock held. Returns the bells met; `changed` is set when anything came.
int capture_drain(TextScreen &screen, bool &changed);

// Puts the real terminal back behind descriptor 1 (unless the program has put something
// else there meanwhile) and closes the pseudo-terminal. What is still unread is lost:
// drain first.
void capture_stop();

// Async-signal-safe: the real terminal back behind descriptor 1, nothing closed.
void capture_give_back_now();

} // namespace conhue
