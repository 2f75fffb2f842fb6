/* The console's own printf engine (internal to the library).
 *
 * It streams the characters of a format one at a time to a sink, so that a caller can
 * hand them on in fixed pieces without ever holding the whole output, and it uses no
 * dynamic memory. A floating-point conversion ends the process; a directive it does
 * not know prints as it stands and takes no argument (see format.cpp). */
#ifndef CONSOLE_FORMAT_H
#define CONSOLE_FORMAT_H

#include <stdarg.h>

/* Receives one produced character. */
typedef void (*FormatSink)(char c, void *context);

/* Formats `format` with `args`, passing every produced character to `sink` in order.
 * Returns the number of characters produced. */
int format_stream(FormatSink sink, void *context, const char *format, va_list args);

#endif
