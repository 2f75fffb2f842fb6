// SPDX-License-Identifier: MIT
// Writes that give up: the signal handlers and the exit path must end the process even when
// nobody reads the terminal (a stalled link, a frozen emulator), where an ordinary write would
// wait for ever.
// Runs on: the exit path and the signal handlers (giving the terminal back, a stop and its
//   continue), and the program's threads as they lend the terminal to a child; async-signal-safe.
// Guarded by: nothing shared: the non-blocking flag, which the open file shares with the shell, is
//   put back before it returns.
#pragma once

#include <cstddef>

namespace conhue {

// How long a bounded write waits for a descriptor that takes nothing before giving up.
constexpr int WRITE_STALL_LIMIT_MS = 1000;

// Writes the bytes to `fd` without ever blocking in write(): while `fd` takes nothing, waits
// for it, and gives up once it has taken nothing for WRITE_STALL_LIMIT_MS. A descriptor that
// keeps taking bytes gets them all. Only async-signal-safe calls, and errno is kept. Returns
// whether everything was written.
bool write_bounded(int fd, const char *bytes, size_t length);

} // namespace conhue
