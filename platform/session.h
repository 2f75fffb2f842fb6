// SPDX-License-Identifier: MIT
// The terminal session behind the services: the one emulated screen and the terminal
// that mirrors it. The screen is there from the start; the terminal is taken only when the
// program first shows something or reads a key.
#pragma once

#include "platform/text_screen.h"

namespace conhue {

// The emulated screen, for the services that only report on it (the mode, the cursor's
// place, the cells): the first call sets it up in the mode TEXT_MODE picks, without taking
// the terminal, so that a program's start-up works off a terminal too.
TextScreen &session_model();

// The same screen, for the services that draw, move the cursor or read a key: the first
// call takes the terminal (its modes, the alternate screen, the signal handlers, standard
// error held), and ends the process with a one-line error and status 1 when standard input
// or output is not a terminal, when TEXT_MODE is invalid or the terminal type unusable.
TextScreen &session_screen();

// Brings the terminal up to date with the screen at once: what changed since the last frame,
// the cursor position and shape. Frames otherwise follow the writes from the frame thread; this
// is for the moments that cannot wait for it, before the program waits for a key and at a bell.
// Nothing before the terminal is taken.
void session_present();

} // namespace conhue
