// SPDX-License-Identifier: MIT
// Keys from the session's terminal, one keystroke at a time, for the keyboard services. The
// session starts key input when it takes the terminal and hands it what it needs of the
// session then, so that key input never calls back into the session's own code.
// Runs on: the program's threads that read keys; the program's thread that takes the terminal
//   starts it; a forked child resets it.
// Guarded by: key input's lock (KeyInput::lock), one reader at a time, for the key reader and the
//   key looked at; the session's calls published by an atomic (release, acquire); a relaxed atomic
//   for the input mode asked for.
#pragma once

#include "console/platform.h"

namespace conhue {

enum class KeyRead {
    KEY,    // a keystroke was read
    NONE,   // no keystroke waiting (only when not waiting)
    FAILED, // the terminal's input is gone (end of input, read error, hang-up), or the
            // terminal is lent to a child
};

// What key input needs of the session that owns the terminal. Called on the thread that reads
// a key.
struct KeyInputSession {
    // Whether the terminal is the program's now: taken, and not lent to a child.
    bool (*holds_terminal)();
    // The session's descriptor of the terminal.
    int (*terminal_fd)();
    // Puts the program's input mode on the terminal (raw: the interrupt keys are characters),
    // in one step and only when it is not there already.
    void (*apply_input_mode)(bool raw);
    // A terminal whose input has gone: gives it back and ends the process with status 1. Does
    // not return.
    void (*end_after_lost_input)();
};

// Starts key input on the session's terminal, when the session takes it: until then no key
// is read. `session` lives as long as the process.
void key_input_start(const KeyInputSession &session);

// Reads one keystroke, waiting for it when `wait` is set (once key input is started). Input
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
