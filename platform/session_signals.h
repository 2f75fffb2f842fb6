// SPDX-License-Identifier: MIT
// The signals around a terminal session: every signal whose default action ends the
// process gives the terminal back first; a stop (Ctrl+Z) gives it back until the process
// continues; a window size change or a continue asks the session for a repaint.
#pragma once

#include <csignal>

namespace conhue {

struct SessionSignalHooks {
    // Async-signal-safe. Gives the terminal back and writes out held standard error.
    void (*give_back)();
    // Async-signal-safe. Gives the terminal back for a stop (standard error stays held).
    void (*suspend)();
    // Async-signal-safe. Takes the terminal again after the stop.
    void (*resume)();
};

// Installs the handlers for the signals whose disposition is still the default one: a
// signal the program ignores or handles itself keeps its disposition. Also registers the
// give-back with the sanitizers, whose reports end the process without a signal.
void install_session_signals(const SessionSignalHooks &hooks);

// Holds off the ending signals that come from outside (a fault's signal still comes) while
// the exit path gives the terminal back, so that no handler gives it back at the same time;
// a signal held off arrives when the mask in `previous` is put back.
void hold_ending_signals(sigset_t &previous);
void release_ending_signals(const sigset_t &previous);

// A descriptor that becomes readable when a repaint is due (the window's size changed, or
// the process continued after a stop), for the key reader's poll; -1 when none.
int repaint_wakeup_fd();

// Whether a repaint is due; clears the request and drains the wakeup descriptor.
bool take_repaint_request();

} // namespace conhue
