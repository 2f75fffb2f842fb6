// SPDX-License-Identifier: MIT
// Keys from the session's terminal, one keystroke at a time, for the keyboard services.
#pragma once

#include "console/platform.h"

namespace conhue {

enum class KeyRead {
    KEY,    // a keystroke was read
    NONE,   // no keystroke waiting (only when not waiting)
    FAILED, // the terminal's input is gone (end of input, read error, hang-up), or the
            // terminal is lent to a child
};

// Reads one keystroke, waiting for it when `wait` is set (the terminal taken first). Input
// that names no PC key (an unknown control sequence, a mouse report, a byte the locale cannot
// decode) is skipped. Once the input is gone the read fails once; the read after that gives
// the terminal back and ends the process with status 1, so that no caller spins on a dead
// terminal. A key handed to the program opens the window in which its answer is gathered
// into one frame.
KeyRead terminal_read_key(KBDKEYINFO &key, bool wait);

// The next keystroke without removing it, or NONE at once.
KeyRead terminal_peek_key(KBDKEYINFO &key);

// Asks for raw input: the interrupt, quit and suspend keys arrive as characters (Ctrl+C as
// 3); otherwise they raise their signals. Input is never echoed either way. The terminal
// is switched when the next key is read, and only if it is not in that mode already.
void terminal_set_raw_input(bool raw);

// Whether raw input is asked for: the keyboard's input mode is kept here.
bool terminal_raw_input();

// In a forked child: a read another thread of the parent was in is not the child's.
void key_input_reset_in_child();

} // namespace conhue
