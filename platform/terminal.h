// SPDX-License-Identifier: MIT
// The terminal under the session: what the keyboard and speaker services need of it
// beyond session_screen() and session_present(). Opened by the first session_screen().
#pragma once

#include "console/platform.h"

namespace conhue {

enum class KeyRead {
    KEY,    // a keystroke was read
    NONE,   // no keystroke waiting (only when not waiting)
    FAILED, // the terminal's input is gone (end of input, read error, hang-up)
};

// Reads one keystroke, waiting for it when `wait` is set. A resize is handled here (the
// screen repainted) and is not a key; input that names no PC key (an unknown control
// sequence, a mouse report, a byte the locale cannot decode) is skipped. Once the input
// is gone the read fails once; the read after that gives the terminal back and ends the
// process with status 1, so that no caller spins on a dead terminal.
KeyRead terminal_read_key(KBDKEYINFO &key, bool wait);

// The next keystroke without removing it, or NONE at once.
KeyRead terminal_peek_key(KBDKEYINFO &key);

// Asks for raw input: the interrupt, quit and suspend keys arrive as characters (Ctrl+C as
// 3); otherwise they raise their signals. Input is never echoed either way. The terminal
// is switched when the next key is read, and only if it is not in that mode already.
void terminal_set_raw_input(bool raw);

// Whether raw input is asked for: the session keeps the keyboard's input mode.
bool terminal_raw_input();

// The terminal's own bell, after bringing the screen up to date.
void terminal_bell();

// The descriptor of the terminal (standard output), for device controls such as tones.
int terminal_fd();

} // namespace conhue
