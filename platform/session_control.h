// SPDX-License-Identifier: MIT
// What the keyboard and speaker services need of the session beyond the screen: the
// terminal's descriptor and modes, and the end of a process whose terminal has gone.
#pragma once

namespace conhue {

// Takes the terminal if it is not yet taken (see session_screen_for_change).
void session_take_terminal();

// Whether the terminal is the program's now: taken, and not lent to a child.
bool session_holds_terminal();

// The session's descriptor of the terminal (taking it first), for reading keys and for
// device controls such as tones.
int session_terminal_fd();

// Puts the program's input mode on the terminal (raw input: the interrupt keys are
// characters), in one step and only when it is not already there.
void session_apply_input_mode(bool raw);

// A terminal whose input has gone: gives it back and ends the process with status 1.
[[noreturn]] void session_end_after_lost_input();

} // namespace conhue
