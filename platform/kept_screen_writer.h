// SPDX-License-Identifier: MIT
// Writing the kept screen, the screen a program ended with, onto the shell's screen: composed
// and written from the exit path and from signal handlers alike, so with async-signal-safe
// steps only, from what is prepared when the terminal is taken (the composing is
// terminal/kept_screen.h's).
// Runs on: the program's thread that takes the terminal (the preparing); the one context that gives
//   it back for good, the exit path or a signal handler (the writing, async-signal-safe).
// Guarded by: the session's order: prepared under its lock before the terminal is taken, used after
//   that only by the one give-back the session lets through.
#pragma once

#include "platform/text_screen.h"
#include "terminal/colour_map.h"
#include "terminal/terminal_caps.h"

#include <string>

namespace conhue {

// Prepares what the exit needs: how each attribute and glyph is written, and the sequence
// that leaves the program's screen. `caps` lives as long as the process.
void prepare_kept_screen_writer(const TerminalCaps &caps, const ColourScheme &colours, bool unicode,
                                bool alternate_screen, const std::string &leave_sequence);

// Leaves the program's screen and keeps its rows: with an alternate screen, written onto the
// shell's screen after leaving it; without one, the terminal shows them already and the
// cursor goes below them. Writes to the session's terminal, each write bounded.
// Async-signal-safe.
void write_kept_screen(const TextScreen &screen);

} // namespace conhue
