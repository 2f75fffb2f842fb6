// SPDX-License-Identifier: MIT
// The terminal session behind the services: the one emulated screen, and the terminal that
// mirrors it and gives the keys. The screen is there from the start; the terminal is taken
// only when the program first shows something or reads a key, and given back at exit, on
// every signal that ends the process, around a stop, and while it is lent to a child.
// Runs on: the program's threads (the services, the take, lending and reclaiming); the signal
//   handlers (the functions named *_from_signal, async-signal-safe); exit(), on whichever thread
//   called it (the give-back at exit); a forked child (the fork handlers).
// Guarded by: the session's lock (Session::lock) for the take, lending, reclaiming and the input
//   mode; atomics for the hold of the terminal, its owner and the modes the handlers put back; what
//   the take made is read without the lock once the terminal is seen taken.
#pragma once

#include "platform/process_lifetime.h"
#include "platform/shared_screen.h"
#include "platform/stdout_capture.h"

#include <atomic>

namespace conhue {

// The hold of the terminal.
enum Hold : int {
    NOT_TAKEN,   // the program has not drawn yet
    TAKEN,       // the screen is up
    LENT,        // given back for a child, to be reclaimed
    GIVING_BACK, // for good, by one thread (an exit, an ending signal); the others wait
    GIVEN_BACK,  // for good, done: the process is ending
};

// What every service looks at first, inline: whether the model is set up and the terminal
// taken. The session's own (session.cpp writes them), apart from the rest of it only so that
// the look costs no call.
struct SessionGate {
    std::atomic<bool> model_ready{false};
    // Sequentially consistent (the default), as the session's `giver`: the give-backs and the
    // take pass the terminal on through it, and each context that finds it TAKEN sees all the
    // take made.
    std::atomic<int> hold{NOT_TAKEN};
};

inline SessionGate &session_gate() {
    return process_lifetime_constant_instance<SessionGate>();
}

// The screen for the services that only report on it (the mode, the cursor's place, the
// cells): the first call sets it up in the mode TEXT_MODE picks, without taking the terminal,
// so that a program's start-up works off a terminal too. What the program wrote to standard
// output before the call is put on it first.
SharedScreen &session_screen_for_query();
// Past the first look (below, inline).
SharedScreen &session_screen_for_query_slowly();

// The same screen, for the services that draw or move the cursor: the first call takes the
// terminal (its modes, the alternate screen, the signal handlers, standard output and error
// when they are the terminal), and ends the process with a one-line error and status 1 when
// there is no terminal, when TEXT_MODE is invalid or the terminal type unusable.
SharedScreen &session_screen_for_change();
SharedScreen &session_screen_for_change_slowly();

// What the program wrote to standard output before a service is put on the screen first,
// so that text and services keep the order the program gave them: once the look says that
// something may wait (capture_output_may_wait, which a look clears for the next one).
void session_put_waiting_output_first();

// Once set up and taken, nothing of either is looked at again but this; nor is stdout, while
// nothing can wait there. The look at stdout comes after the set-up or the take, which start
// what it looks at. Each part that may make a system call keeps errno itself, so that the
// cursor services, which are past all of it almost always, need not keep it.
inline SharedScreen &session_screen_for_query() {
    if (!session_gate().model_ready.load())
        return session_screen_for_query_slowly();
    if (capture_output_may_wait())
        session_put_waiting_output_first();
    return shared_screen();
}

inline SharedScreen &session_screen_for_change() {
    if (session_gate().hold.load() != TAKEN)
        return session_screen_for_change_slowly();
    if (capture_output_may_wait())
        session_put_waiting_output_first();
    return shared_screen();
}

// Takes the terminal if it is not yet taken (see session_screen_for_change): for the keyboard
// services, before they read a key.
void session_take_terminal();

// The session's descriptor of the terminal (taking it first), for device controls such as
// tones.
int session_terminal_fd();

// Brings the terminal up to date with the screen at once (and rings its bell when asked):
// for the moments that cannot wait for the frame thread, before the program waits for a key
// and at a bell. Nothing before the terminal is taken or while it is lent.
void session_present(bool bell);

} // namespace conhue
