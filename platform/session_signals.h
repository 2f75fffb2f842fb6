// SPDX-License-Identifier: MIT
// The signals around a terminal session: every signal whose default action ends the
// process gives the terminal back first; a stop (Ctrl+Z) gives it back until the process
// continues; a window size change or a continue asks for a repaint.
// Runs on: the signal handlers, on the program's threads (the stand-in's own threads block the
//   signals), and the sanitizers' report before it ends the process; the program's thread that
//   takes the terminal installs them, the exit path holds off the ending ones, the frame thread's
//   start asks which to block.
// Guarded by: an atomic pointer for the session's hooks, stored (release) before the first handler
//   is installed and loaded (acquire) by each; the alternate stack is the kernel's while a handler
//   runs on it.
#pragma once

#include <csignal>

namespace conhue {

struct SessionSignalHooks {
    // Each async-signal-safe.
    void (*give_back)();   // for good, the screen kept and held standard error written out
    void (*suspend)();     // for a stop (standard error stays held)
    void (*resume)();      // the terminal taken again after the stop
    void (*repaint)();     // the terminal's size changed, or the process continued
    void (*child_ended)(); // a child of the process ended: its output is looked for first
};

// Installs the handlers for the signals whose disposition is still the default one: a
// signal the program ignores or handles itself keeps its disposition. `hooks` lives as long as
// the process. Also registers the
// give-back with the sanitizers, whose reports end the process without a signal.
void install_session_signals(const SessionSignalHooks &hooks);

// Holds off the ending signals that come from outside (a fault's signal still comes) while
// the exit path gives the terminal back, so that no handler gives it back at the same time;
// a signal held off arrives when the mask in `previous` is put back.
void hold_ending_signals(sigset_t &previous);
void release_ending_signals(const sigset_t &previous);

// Every signal but the faults a thread's own instruction raises: what a thread of the
// stand-in's blocks, so that handlers run in the program's threads.
void asynchronous_signals(sigset_t &set);

} // namespace conhue
