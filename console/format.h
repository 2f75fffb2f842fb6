// SPDX-License-Identifier: MIT
/* The console's own printf engine (internal to the library).
 *
 * It streams the characters of a format in order to a sink, so that a caller can
 * hand them on in fixed pieces without ever holding the whole output, and it uses no
 * dynamic memory. A format valid in C prints as the GNU C library's printf prints it; a
 * floating-point conversion ends the process, and a directive it does not know prints as
 * it stands and takes no argument (format.cpp lists every choice outside C). */
#ifndef CONSOLE_FORMAT_H
#define CONSOLE_FORMAT_H

#include <stdarg.h>

namespace conhue {

/* Receives `count` (at least 1) produced copies of the character `c`. Padding and zeros
 * come as one call, so that a sink can take a field of any width without a call for each
 * character. */
typedef void (*FormatSink)(char c, int count, void *context);

/* Formats `format` with `args`, passing every produced character to `sink` in order.
 * Returns the number of characters produced. When that number would pass INT_MAX, the
 * first INT_MAX characters are passed on, formatting stops there and the result is -1. */
int format_stream(FormatSink sink, void *context, const char *format, va_list args);

} // namespace conhue

#endif
