// SPDX-License-Identifier: MIT
// Standard error held in a temporary file while the screen is up: anything written there
// would otherwise be drawn over the screen and vanish with the alternate screen.
#pragma once

namespace conhue {

struct HeldStderr {
    int real = -1; // the process's standard error while fd 2 is held
    int held = -1; // the unlinked temporary file fd 2 points to
};

// Points standard error at a new unlinked temporary file. Leaves it as it is when there is
// nowhere to hold it.
void hold_stderr(HeldStderr &stderr_hold);

// Puts standard error back and writes out what was held. Only async-signal-safe calls, so
// that a crash's message is not lost with the terminal; gives up on a standard error that
// stops taking bytes (see write_bounded).
void release_stderr(HeldStderr &stderr_hold);

} // namespace conhue
