// SPDX-License-Identifier: MIT
// The terminal's line discipline while the screen is up: characters one at a time, no echo,
// no output translation, and the interrupt keys either raising their signals (ASCII input)
// or arriving as characters (binary input). All async-signal-safe, so the signal handlers
// can give the terminal back.
// Runs on: the program's threads (the take, each key read, lending and reclaiming), the exit path
//   and the signal handlers (giving back, a stop and its continue); async-signal-safe.
// Guarded by: nothing of its own: the TtyModes record is the session's, which says how it guards it
//   (session.cpp).
#pragma once

#include <termios.h>

namespace conhue {

struct TtyModes {
    int fd = -1;
    bool saved = false;
    struct termios original {}; // as the terminal was found
    struct termios ascii {};    // the program's mode, interrupt keys raise signals
    struct termios binary {};   // the program's mode, interrupt keys are characters
    bool applied = false;       // the program's mode is on the terminal
    bool binary_applied = false;
};

// Reads the terminal's modes and derives the program's two. False when `fd` is no terminal.
bool tty_save(TtyModes &modes, int fd);

// Puts the program's mode on the terminal in one step, and only when the terminal does not
// have it already: no call at all for a read in the mode the last one used. Never passes
// through canonical mode, where the kernel would take Backspace or Ctrl+U as line editing.
void tty_apply(TtyModes &modes, bool binary);

// The modes the terminal was found in. Keys already typed stay queued.
void tty_restore(TtyModes &modes);

} // namespace conhue
