// SPDX-License-Identifier: MIT
// The one place that reads the C library's own layout of a stream: where its buffer starts.
// No public interface says whether a stream has written out what it was given since a moment
// (__fpending tells only what it still holds, and a line-buffered stdout holds nothing after
// each line), and asking the pseudo-terminal instead costs a system call in every service. So
// the capture of standard output marks the first byte of stdout's buffer, where the C library
// puts the first byte it is given after each flush, and looks whether the mark is still there.
// tests/platform/stdio_buffer_test.cpp fails the day the layout, or where the C library writes
// after a flush, changes.
// Runs on: any thread; the capture calls it with the stream's lock held, or for a look at the
//   pointer alone (a stream that has never been written to has no buffer).
// Guarded by: the stream's own lock (flockfile), taken by the callers.
#pragma once

#include <cstdio>

namespace conhue {

// The start of the stream's buffer, or null while it has none (before its first output, or
// unbuffered).
inline char *stdio_buffer_start(FILE *stream) {
    return stream->_IO_buf_base;
}

} // namespace conhue
