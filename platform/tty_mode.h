// SPDX-License-Identifier: MIT
// The terminal's line discipline while the screen is up: characters one at a time, no echo,
// no output translation, and the interrupt keys either raising their signals (ASCII input)
// or arriving as characters (binary input). All async-signal-safe, so the signal handlers
// can give the terminal back.
// Runs on: the program's threads (the take, each key read, lending and reclaiming), the exit path
//   and the signal handlers (giving back, a stop and its continue); async-signal-safe.
// Guarded by: nothing of its own: the TtyModes record is made by the take and only read after it,
//   and which modes the terminal has is for the caller to keep (the session, under its lock).
#pragma once

#include <termios.h>

namespace conhue {

// What the take reads: the modes the terminal was found in and the program's two.
struct TtyModes {
    int fd = -1;
    bool saved = false;
    struct termios original {}; // as the terminal was found
    struct termios ascii {};    // the program's mode, interrupt keys raise signals
    struct termios binary {};   // the program's mode, interrupt keys are characters
};

// Which of the modes the terminal has, as far as its user put them there: the user keeps it,
// so that a switch is made only when the terminal does not have that mode already.
enum class TtyState : unsigned char {
    AS_FOUND, // the modes it was found in, or unknown ones (a child may have changed them)
    ASCII,
    BINARY,
};

constexpr TtyState tty_program_mode(bool binary) {
    return binary ? TtyState::BINARY : TtyState::ASCII;
}

// Reads the terminal's modes and derives the program's two. False when `fd` is no terminal.
bool tty_save(TtyModes &modes, int fd);

// Puts `state`'s modes on the terminal in one step, never through canonical mode, where the
// kernel would take Backspace or Ctrl+U as line editing. Keys already typed stay queued.
// False when nothing was saved or the terminal refused them.
bool tty_put(const TtyModes &modes, TtyState state);

} // namespace conhue
