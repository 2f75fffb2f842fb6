// SPDX-License-Identifier: MIT
// The terminal the session draws on and reads keys from, through a descriptor of its own:
// whatever the program does with its standard input, output and error (a redirection, a
// freopen, a dup2 or a close), the session's bytes go to the terminal and nowhere else, and
// keys come from it. Close-on-exec, so that a program the process runs does not inherit it.
// Runs on: every context: the program's threads open it and write to it, the frame thread writes
//   its frames there, the signal handlers and the exit path read its descriptor and start its
//   output again.
// Guarded by: atomics (TerminalDevice: the device stored before the descriptor that publishes both,
//   sequentially consistent); opened once and never closed.
#pragma once

#include <cstddef>

namespace conhue {

enum class TerminalFound {
    OPENED,
    NO_TERMINAL, // the process has no terminal: neither its standard streams nor a controlling one
    NO_DESCRIPTOR, // a terminal to open, but the process has no descriptor free for it
};

// Opens the terminal: standard output's when it is one, else standard input's, else the
// process's controlling terminal. Its own open file, so that the session can make it
// non-blocking without changing the shell's. Never on 0, 1 or 2 (see own_descriptor.h).
TerminalFound terminal_device_open();

// The descriptor, or -1 before it is open. Async-signal-safe.
int terminal_device_fd();

// Whether `fd` is the same terminal (the same device), for deciding which standard streams
// to take over. Async-signal-safe.
bool is_the_terminal(int fd);

// The terminal's size; the standard mode's when it cannot be read.
void terminal_device_size(int &cols, int &rows);

// Writes everything, waiting as long as the terminal takes nothing: for the program's own
// thread, where a terminal that does not read holds the program as a blocking write would.
// Gives up on a terminal that has gone away (the key reader notices that).
void terminal_device_write(const char *bytes, size_t length);

// Output stopped by the flow-control key (Ctrl+S) goes on again: for the exit paths, which
// must not wait for a key to be pressed. Async-signal-safe.
void terminal_device_resume_output();

} // namespace conhue
