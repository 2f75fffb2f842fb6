// SPDX-License-Identifier: MIT
// Keeping the final screen: the kept rows composed into a buffer reserved beforehand and
// written to the terminal with bounded writes.
#include "platform/exit_screen.h"

#include "platform/bounded_write.h"
#include "platform/terminal_device.h"
#include "terminal/kept_screen.h"

namespace conhue {

namespace {

// Enough for the largest screen with a rendition change at every cell.
constexpr size_t EXIT_BYTES_RESERVE = 2 * 1024 * 1024;

struct ExitScreen {
    bool prepared = false;
    const TerminalCaps *caps = nullptr;
    ColourScheme colours;
    bool unicode = false;
    bool alternate_screen = false;
    std::string leave_sequence;
    std::string bytes;
};

ExitScreen exit_screen;

} // namespace

void exit_screen_prepare(const TerminalCaps &caps, const ColourScheme &colours, bool unicode,
                         bool alternate_screen, const std::string &leave_sequence) {
    exit_screen.caps = &caps;
    exit_screen.colours = colours;
    exit_screen.unicode = unicode;
    exit_screen.alternate_screen = alternate_screen;
    exit_screen.leave_sequence = leave_sequence;
    exit_screen.bytes.reserve(EXIT_BYTES_RESERVE);
    exit_screen.prepared = true;
}

void exit_screen_write(const TextScreen &final_screen) {
    ExitScreen &e = exit_screen;
    if (!e.prepared)
        return;
    const int fd = terminal_device_fd();
    int cols = 0;
    int rows = 0;
    terminal_device_size(cols, rows);
    const ScreenView view = screen_view(final_screen);
    const KeptScreenLook look{e.caps, e.colours, e.unicode};
    const int last_row = kept_last_row(view, look);
    e.bytes.clear();
    if (e.alternate_screen) {
        e.bytes += e.leave_sequence;
        if (last_row >= 0)
            append_kept_rows(view, last_row, look, cols, e.bytes);
    } else {
        e.bytes += e.leave_sequence;
        append_move_below_kept_rows(last_row, *e.caps, rows, e.bytes);
    }
    write_bounded(fd, e.bytes.data(), e.bytes.size());
}

} // namespace conhue
