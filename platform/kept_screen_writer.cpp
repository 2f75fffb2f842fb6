// SPDX-License-Identifier: MIT
// Writing the kept screen: its rows, worked out beforehand, composed in a buffer of fixed size
// and written to the terminal with bounded writes.
// Runs on: the program's thread that takes the terminal (the preparing); the one context that gives
//   it back for good, the exit path or a signal handler (the writing, async-signal-safe).
// Guarded by: the session's order: prepared under its lock before the terminal is taken, used after
//   that only by the one give-back the session lets through.
#include "platform/kept_screen_writer.h"

#include "platform/bounded_write.h"
#include "platform/process_lifetime.h"
#include "platform/terminal_device.h"
#include "terminal/kept_screen.h"

namespace conhue {

namespace {

// The bytes go out whenever this much has gathered.
constexpr size_t KEPT_SCREEN_BUFFER_SIZE = 16 * 1024;

// Prepared at the take, under the session's lock, before the session says the terminal is
// taken; used after that only by the one context that gives the terminal back for good (the
// session lets one through), which sees it prepared, since it saw the terminal taken.
struct KeptScreenWriter {
    bool prepared = false;
    bool alternate_screen = false;
    std::string leave_sequence;
    KeptScreen kept;
    char buffer[KEPT_SCREEN_BUFFER_SIZE];
};

KeptScreenWriter &kept_screen_writer() {
    // A signal may end the process while the static destructors run.
    return process_lifetime_instance<KeptScreenWriter>();
}

// Gives up on a terminal that takes nothing, and then writes nothing more: the process must
// end, whatever is left to write.
void write_to_terminal(void *context, const char *bytes, size_t length) {
    bool &gave_up = *static_cast<bool *>(context);
    if (!gave_up)
        gave_up = !write_bounded(terminal_device_fd(), bytes, length);
}

} // namespace

void prepare_kept_screen_writer(const TerminalCaps &caps, const ColourScheme &colours, bool unicode,
                                bool alternate_screen, const std::string &leave_sequence) {
    KeptScreenWriter &w = kept_screen_writer();
    w.alternate_screen = alternate_screen;
    w.leave_sequence = leave_sequence;
    prepare_kept_screen(w.kept, KeptScreenLook{&caps, colours, unicode, !alternate_screen});
    w.prepared = true;
}

void write_kept_screen(const TextScreen &screen) {
    KeptScreenWriter &w = kept_screen_writer();
    if (!w.prepared)
        return;
    int cols = 0;
    int rows = 0;
    terminal_device_size(cols, rows);
    const ScreenView view = screen_view(screen);
    const int last_row = kept_last_row(view, w.kept);
    bool gave_up = false;
    ByteSink sink{w.buffer, sizeof w.buffer, 0, write_to_terminal, &gave_up};
    sink_append(sink, w.leave_sequence);
    if (!w.alternate_screen)
        write_move_below_kept_rows(last_row, w.kept, rows, sink);
    else if (last_row >= 0)
        write_kept_rows(view, last_row, w.kept, cols, sink);
    sink_flush(sink);
}

} // namespace conhue
