// SPDX-License-Identifier: MIT
// Standard error held while the screen is up, when it is the terminal: anything written there
// would otherwise be drawn over the screen and vanish with the alternate screen. A standard
// error redirected to a file or a pipe is the program's and is left alone. Held in an
// anonymous memory file, so that it needs no writable temporary folder.
#pragma once

namespace conhue {

struct HeldStderr {
    int found = -1; // descriptor 2 as the program had it, to give back
    int held = -1;  // the memory file descriptor 2 points to while held
};

// Points standard error at the memory file when it is the terminal `is_terminal` says it is.
// Leaves it as it is when it is something else, or when there is nowhere to hold it.
void hold_stderr(HeldStderr &stderr_hold);

// Puts standard error back (unless the program has put something else there meanwhile) and
// writes out what was held, emptying the memory file; a later hold_stderr starts afresh.
// Only async-signal-safe calls, so that a crash's message is not lost with the terminal;
// gives up on a standard error that stops taking bytes (see write_bounded).
void release_stderr(HeldStderr &stderr_hold);

} // namespace conhue
