// The signals around a terminal session: every signal whose default action ends the
// process gives the terminal back first; a stop (Ctrl+Z) gives it back until the process
// continues; a window size change or a continue asks the session for a repaint.
#pragma once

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

// A descriptor that becomes readable when a repaint is due (the window's size changed, or
// the process continued after a stop), for the key reader's poll; -1 when none.
int repaint_wakeup_fd();

// Whether a repaint is due; clears the request and drains the wakeup descriptor.
bool take_repaint_request();

} // namespace conhue
