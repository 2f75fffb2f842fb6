// SPDX-License-Identifier: MIT
// The kept screen's writing for tests: prepared on the spot from a look and appended to a
// string, where the product prepares it once, when the terminal is taken, and writes it into
// a sink of its own (terminal/kept_screen.h).
#pragma once

#include "terminal/kept_screen.h"

#include <cstddef>
#include <string>

namespace conhue {

namespace kept_screen_strings {

// A string sink's buffer: appended to the string whenever it fills.
constexpr size_t SINK_BUFFER = 4096;

inline void append_to_string(void *context, const char *bytes, size_t length) {
    static_cast<std::string *>(context)->append(bytes, length);
}

} // namespace kept_screen_strings

// kept_last_row, with the kept screen prepared for `look`.
inline int kept_last_row(const ScreenView &screen, const KeptScreenLook &look) {
    KeptScreen kept;
    prepare_kept_screen(kept, look);
    return kept_last_row(screen, kept);
}

// write_kept_rows, with the kept screen prepared for `look`, appended to `out`.
inline void append_kept_rows(const ScreenView &screen, int last_row, const KeptScreenLook &look,
                             int terminal_cols, std::string &out) {
    using namespace kept_screen_strings;
    KeptScreen kept;
    prepare_kept_screen(kept, look);
    char buffer[SINK_BUFFER];
    ByteSink sink{buffer, sizeof buffer, 0, append_to_string, &out};
    write_kept_rows(screen, last_row, kept, terminal_cols, sink);
    sink_flush(sink);
}

// write_move_below_kept_rows on the terminal `caps` describes, appended to `out`.
inline void append_move_below_kept_rows(int last_row, const TerminalCaps &caps, int terminal_rows,
                                        std::string &out) {
    using namespace kept_screen_strings;
    KeptScreen kept;
    prepare_kept_screen(kept, KeptScreenLook{&caps, ColourScheme{}, false, true});
    char buffer[SINK_BUFFER];
    ByteSink sink{buffer, sizeof buffer, 0, append_to_string, &out};
    write_move_below_kept_rows(last_row, kept, terminal_rows, sink);
    sink_flush(sink);
}

} // namespace conhue
