// SPDX-License-Identifier: MIT
/* The console writer: counted text at the platform cursor inside the current window, with
 * bell, backspace, line feed and carriage return, wrapping and scrolling; and the two entry
 * points on it, single characters and printf-style output handed to it in pieces of at most
 * 80 characters. */
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "console/console.h"
#include "console/format.h"
#include "console/platform.h"

namespace {

const unsigned char BELL = 7;
const unsigned char BACKSPACE = 8;
const unsigned char LINE_FEED = 10;
const unsigned char CARRIAGE_RETURN = 13;

const ULONG BELL_FREQUENCY_HZ = 3000;
const ULONG BELL_DURATION_MS = 100;

const int PRINTF_PIECE_LENGTH = 80;

// The platform's last row. A row past the 32-bit range goes there, off every screen.
const int OFF_SCREEN_ROW = UINT16_MAX;

// One call's output position and the run of ordinary characters passed over but not yet
// written. The run always ends just left of `column` on `row`. The row is kept in 64 bits
// because a wrap adds `wrap_line_advance`, which may be anywhere in the 32-bit range; it may
// then be off the window and off the screen, where the platform cursor cannot follow.
struct WriteCursor {
    int32_t column;
    int64_t row;
    const char *run_start;
    const char *current;
};

// The row as the platform is given it. A row inside the 32-bit range is passed as it is (the
// platform keeps its low 16 bits); one outside it has been moved further than any screen
// reaches, and its low 16 bits could fall back inside the window, so it is given as the
// platform's last row instead: the text lands outside the window and the next write there
// scrolls, as after any large advance.
int platform_row(int64_t row) {
    if (row < INT32_MIN || row > INT32_MAX)
        return OFF_SCREEN_ROW;
    return static_cast<int>(row);
}

// Writes the pending run with one platform call, in the attribute current at this moment.
void flush_run(WriteCursor &w) {
    const int32_t length = static_cast<int32_t>(w.current - w.run_start);
    if (length == 0)
        return;
    const UCHAR attribute = console_state.attribute;
    VioWrtCharStrAtt(w.run_start, static_cast<USHORT>(length),
                     static_cast<USHORT>(platform_row(w.row)),
                     static_cast<USHORT>(w.column - length), &attribute, CONHUE_DEFAULT_HANDLE);
    w.run_start = w.current;
}

// Acts on one byte at `current`. Returns true for a control character, which never joins a
// run.
bool process_byte(WriteCursor &w, unsigned char byte) {
    switch (byte) {
    case BELL:
        flush_run(w);
        DosBeep(BELL_FREQUENCY_HZ, BELL_DURATION_MS);
        return true;
    case BACKSPACE:
        flush_run(w);
        if (w.column > console_state.win_left)
            --w.column;
        return true;
    case LINE_FEED:
        flush_run(w);
        ++w.row;
        return true;
    case CARRIAGE_RETURN:
        flush_run(w);
        w.column = console_state.win_left;
        return true;
    default:
        ++w.column;
        return false;
    }
}

// Past the right edge: back to the left edge, `wrap_line_advance` rows further down.
void wrap_if_past_right_edge(WriteCursor &w) {
    if (w.column > console_state.win_right) {
        flush_run(w);
        w.column = console_state.win_left;
        w.row += wrap_line_advance;
    }
}

// Below the bottom edge: the window moves up one line, never more per byte.
void scroll_if_below_bottom(WriteCursor &w) {
    if (w.row > console_state.win_bottom) {
        flush_run(w);
        const ConsoleState &s = console_state;
        con_scroll(SCROLL_UP, s.win_left, s.win_top, s.win_right, s.win_bottom, 1);
        --w.row;
    }
}

int write_counted(const char *text, int count);

// The formatting buffer of one con_printf call. The total produced is the engine's result,
// which also says when the total would not fit in an int.
struct PrintfBuffer {
    char text[PRINTF_PIECE_LENGTH];
    int length;
};

// Hands the buffered characters to the writer as one con_write call, which starts at the
// platform cursor and leaves it behind the piece, so the next piece goes on from there.
// con_write's result is the piece's last byte, not a status: it is 0 only for a piece that
// ends in NUL (a %c of 0), and such a piece has been written in full like any other, so it
// is no failure and the result is not looked at.
void hand_over(PrintfBuffer &buffer) {
    if (buffer.length == 0)
        return;
    write_counted(buffer.text, buffer.length);
    buffer.length = 0;
}

// A full buffer is handed over only when another character arrives, so that output of
// exactly 80 characters is one hand-over.
void buffer_sink(char c, int count, void *context) {
    PrintfBuffer &buffer = *static_cast<PrintfBuffer *>(context);
    while (count > 0) {
        if (buffer.length == PRINTF_PIECE_LENGTH)
            hand_over(buffer);
        const int room = PRINTF_PIECE_LENGTH - buffer.length;
        const int taken = count < room ? count : room;
        memset(buffer.text + buffer.length, c, static_cast<size_t>(taken));
        buffer.length += taken;
        count -= taken;
    }
}

// The platform cursor's column, then its row, with a query each, as con_cursor_col and
// con_cursor_row ask (a failed query leaves 0); without the calls through the library's
// exported names, which a single character would otherwise pay for twice.
int cursor_col_now() {
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, CONHUE_DEFAULT_HANDLE);
    return col;
}

int cursor_row_now() {
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, CONHUE_DEFAULT_HANDLE);
    return row;
}

// The writer behind con_write and con_put_char.
int write_counted(const char *text, int count) {
    WriteCursor w;
    w.column = cursor_col_now();
    w.row = cursor_row_now();
    w.run_start = text;
    w.current = text;
    unsigned char last = 0;
    for (int i = 0; i < count; ++i) {
        last = static_cast<unsigned char>(*w.current);
        const bool control = process_byte(w, last);
        ++w.current;
        if (control)
            w.run_start = w.current;
        wrap_if_past_right_edge(w);
        scroll_if_below_bottom(w);
    }
    flush_run(w);
    // A position off the screen is refused there, and the cursor stays where it was (as
    // con_set_cursor does it).
    VioSetCurPos(static_cast<USHORT>(platform_row(w.row)), static_cast<USHORT>(w.column),
                 CONHUE_DEFAULT_HANDLE);
    return last;
}

} // namespace

extern "C" {

int con_write(const char *text, int count, void *context) {
    (void)context; // the formatting sink's context; the writer needs none
    return write_counted(text, count);
}

int con_put_char(int c) {
    const char byte = static_cast<char>(c & 0xFF);
    return write_counted(&byte, 1);
}

int con_printf(const char *format, ...) {
    PrintfBuffer buffer;
    buffer.length = 0;
    va_list args;
    va_start(args, format);
    const int total = conhue::format_stream(buffer_sink, &buffer, format, args);
    va_end(args);
    hand_over(buffer);
    return total;
}

} // extern "C"
