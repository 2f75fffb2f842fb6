// SPDX-License-Identifier: MIT
// Standard error held while the screen is up, when it is the terminal: anything written there
// would otherwise be drawn over the screen and vanish with the alternate screen. A standard
// error redirected to a file or a pipe is the program's and is left alone. Held in an
// anonymous memory file, so that it needs no writable temporary folder.
// Runs on: the program's threads as they take, lend and reclaim the terminal; the exit path and the
//   signal handlers as they give it back (release_stderr, async-signal-safe).
// Guarded by: nothing of its own: the HeldStderr record is the session's, handed in under the
//   session's lock or by the one give-back for good (session.cpp).
#pragma once

#include <sys/types.h>

namespace conhue {

struct HeldStderr {
    int found = -1; // descriptor 2 as the program had it, to give back
    int held = -1;  // the memory file descriptor 2 points to while held
    // What `held` was made as: a number the program reused (closed and opened again) is not
    // ours, and is neither read nor emptied.
    dev_t held_device = 0;
    ino_t held_inode = 0;
};

// The descriptors a hold needs when standard error is the terminal, made before anything is
// sent to it: the memory file and a copy of descriptor 2 to give back. Changes no standard
// stream. False (errno set) when no descriptor is free for them.
bool prepare_held_stderr(HeldStderr &stderr_hold);

// Points standard error at the memory file when it is the terminal. Leaves it as it is when it
// is something else, or when there is nowhere to hold it.
void hold_stderr(HeldStderr &stderr_hold);

// Puts standard error back (unless the program has put something else there meanwhile) and
// writes out what was held, emptying the memory file; a later hold_stderr starts afresh.
// Async-signal-safe.
void release_stderr(HeldStderr &stderr_hold);

} // namespace conhue
