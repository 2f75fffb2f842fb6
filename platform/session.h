// The terminal session behind the services: the one emulated screen and the terminal
// that mirrors it.
#pragma once

#include "platform/text_screen.h"

namespace conhue {

// The emulated screen. The first call opens the terminal (and ends the process with a
// one-line error and status 1 when standard input or output is not a terminal, or when
// TEXT_MODE is invalid); every later call returns the same screen.
TextScreen &session_screen();

// Brings the terminal up to date with the screen: the dirty cells, the cursor position
// and shape. Called before the program waits for a key, at a bell and at exit.
void session_present();

} // namespace conhue
