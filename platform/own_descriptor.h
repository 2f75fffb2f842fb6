// SPDX-License-Identifier: MIT
// The descriptors the session opens are its own: never 0, 1 or 2, always close-on-exec.
// Runs on: the program's threads, as the session opens its descriptors (the terminal, the change
//   signal, the files of the capture and of held standard error).
// Guarded by: nothing shared: the descriptor just opened is the caller's.
#pragma once

namespace conhue {

// The lowest number a descriptor of ours may have: the standard streams are the program's,
// also when it started with one of them closed (`prog >&-`), so that it can reuse the number.
constexpr int FIRST_OWN_FD = 3;

// Takes a descriptor just opened close-on-exec: when it landed on 0, 1 or 2 (the program
// started with that one closed), it is moved to FIRST_OWN_FD or above and the standard number
// closed again. For the instant between the open and the move the number is ours: nothing of
// the program can run in between on this thread, and another thread that opens a file then
// gets the next free number, as it would have without us. Returns the descriptor to use, or
// -1 (errno set, `fd` closed) when no number above the standard ones is free; -1 stays -1.
int own_descriptor(int fd);

} // namespace conhue
