// SPDX-License-Identifier: MIT
// The terminal session: the emulated screen, set up without the terminal; the terminal,
// taken at the first service that shows something or reads a key, mirroring the screen
// through the presenter, reading and decoding keys; and the terminal given back at exit
// (the final screen staying on the shell's screen), on a stop and on every signal that ends
// the process.
#include "platform/terminal.h"

#include "platform/bounded_write.h"
#include "platform/frame_pacer.h"
#include "platform/held_stderr.h"
#include "platform/key_record.h"
#include "platform/session.h"
#include "platform/session_signals.h"
#include "platform/stdout_capture.h"
#include "platform/tty_mode.h"
#include "terminal/kept_screen.h"
#include "terminal/key_decoder.h"
#include "terminal/key_reader.h"
#include "terminal/keymap.h"
#include "terminal/pen.h"
#include "terminal/presenter.h"
#include "terminal/terminal_caps.h"
#include "terminal/text_mode.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr long NANOSECONDS_PER_MS = 1000000L;
constexpr long MS_PER_SECOND = 1000L;

constexpr int POLL_FOREVER = -1;
constexpr int POLL_NOW = 0;

// The longest environment value shown in a message: one line.
constexpr size_t MAX_SHOWN_LENGTH = 40;

struct Session {
    TextScreen screen;
    bool model_ready = false;
    std::string mode_error; // TEXT_MODE's refusal, reported when the terminal is taken
    bool open = false;      // the terminal is taken
    volatile sig_atomic_t given_back = 0;
    volatile sig_atomic_t leave_sent = 0;
    bool alternate_screen = false; // the terminal has one: the shell's screen comes back
    TerminalCaps caps;
    Presenter presenter;
    KeyReader keys; // what has come from the terminal, until it makes keys
    TtyModes tty;
    HeldStderr held_stderr;
    bool binary_input = false; // what the keyboard services asked for
    // Sent when the terminal is taken and given back; built once, so that the signal
    // handlers only write bytes.
    std::string enter_sequence;
    std::string leave_sequence;
    std::string frame; // the bytes of one frame, reused
    int input_failures = 0;
    bool have_peeked = false;
    KBDKEYINFO peeked{};
};

Session &session() {
    static Session instance;
    return instance;
}

const char *program_name() {
    return program_invocation_short_name;
}

[[noreturn]] void fail_to_open(const std::string &problem) {
    std::fprintf(stderr, "%s: %s\n", program_name(), problem.c_str());
    std::exit(EXIT_FAILURE);
}

// A value from the environment as it may be shown in a message: printable ASCII only, since
// control characters (C0, C1 in UTF-8, bidirectional overrides) would act on the user's
// terminal, and short enough for one line.
std::string printable(const char *value) {
    std::string shown;
    for (const char *p = value; *p != '\0'; ++p) {
        if (shown.size() == MAX_SHOWN_LENGTH) {
            shown += "...";
            break;
        }
        const unsigned char byte = static_cast<unsigned char>(*p);
        shown += byte >= ' ' && byte <= '~' ? *p : '?';
    }
    return shown;
}

long now_ms() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * MS_PER_SECOND + now.tv_nsec / NANOSECONDS_PER_MS;
}

// Writes all the bytes, waiting while the terminal cannot take them. Gives up on a
// terminal that has gone away: the key reader notices that.
void write_to_terminal(const char *bytes, size_t length) {
    while (length > 0) {
        const ssize_t wrote = write(terminal_output_fd(), bytes, length);
        if (wrote > 0) {
            bytes += wrote;
            length -= static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else if (wrote < 0 && errno == EAGAIN) {
            pollfd writable = {terminal_output_fd(), POLLOUT, 0};
            poll(&writable, 1, POLL_FOREVER);
        } else {
            return;
        }
    }
}

void write_to_terminal(const std::string &bytes) {
    write_to_terminal(bytes.data(), bytes.size());
}

void terminal_size(int &cols, int &rows) {
    struct winsize size {};
    if (ioctl(terminal_output_fd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    } else {
        cols = DEFAULT_TEXT_COLS;
        rows = DEFAULT_TEXT_ROWS;
    }
}

// A frame for the screen as it is, the bell after it when asked. With the screen's lock held.
void build_frame(std::string &out, bool bell) {
    Session &s = session();
    presenter_frame(s.presenter, screen_view(s.screen), out);
    screen_mark_clean(s.screen);
    if (bell)
        out += s.caps.bel;
}

// A frame that was built did not reach the terminal: the next one paints everything.
void forget_terminal() {
    Session &s = session();
    presenter_reset(s.presenter, s.presenter.terminal_cols, s.presenter.terminal_rows);
}

// The terminal's modes and screen as they were, and held standard error written out. Only
// async-signal-safe calls: it also runs in signal handlers. Every write is bounded, so that
// a terminal that no longer reads cannot keep the process from ending; the modes are
// restored whatever became of the writes.
void give_back_now() {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    s.given_back = 1;
    live_output_halt();
    if (!s.leave_sent) {
        s.leave_sent = 1;
        write_bounded(terminal_output_fd(), s.leave_sequence.data(), s.leave_sequence.size());
    }
    tty_restore(s.tty);
    release_stderr(s.held_stderr);
}

void suspend_for_stop() {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    live_output_pause();
    write_bounded(terminal_output_fd(), s.leave_sequence.data(), s.leave_sequence.size());
    tty_restore(s.tty);
}

void resume_after_stop() {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    tty_apply(s.tty, s.binary_input);
    write_bounded(terminal_output_fd(), s.enter_sequence.data(), s.enter_sequence.size());
    live_output_resume();
}

// What a normal exit writes: the screen the program ended with stays. With an alternate
// screen, its rows are written onto the shell's screen once that is back; without one, the
// terminal shows the final screen already and the cursor goes below its last row.
std::string final_screen_bytes(Session &s) {
    int cols = 0;
    int rows = 0;
    terminal_size(cols, rows);
    const ScreenView final_screen = screen_view(s.screen);
    const KeptScreenLook look{&s.caps, s.presenter.colours, s.presenter.unicode};
    const int last_row = kept_last_row(final_screen, look);
    std::string out;
    if (s.alternate_screen) {
        out = s.leave_sequence;
        if (last_row >= 0)
            append_kept_rows(final_screen, last_row, look, cols, out);
        return out;
    }
    if (cols != s.presenter.terminal_cols || rows != s.presenter.terminal_rows)
        presenter_reset(s.presenter, cols, rows);
    presenter_frame(s.presenter, final_screen, out);
    screen_mark_clean(s.screen);
    out += s.leave_sequence;
    append_move_below_kept_rows(last_row, s.caps, rows, out);
    return out;
}

void give_back_at_exit() {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    // No signal handler gives the terminal back meanwhile; one that comes ends the process
    // once this is done.
    sigset_t previous{};
    hold_ending_signals(previous);
    // What the program wrote to standard output is on the final screen, and the frame
    // thread has ended: what follows is written from here.
    live_output_stop();
    const std::string out = final_screen_bytes(s);
    s.leave_sent = 1;
    write_bounded(terminal_output_fd(), out.data(), out.size());
    give_back_now();
    release_ending_signals(previous);
}

bool locale_is_utf8() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

KeyReader terminal_key_reader() {
    // The terminal's own description, with the common sequences it leaves out.
    return KeyReader(build_key_table(key_bindings(key_capability)));
}

// The screen the services report on before the terminal is taken, and draw on after. Only
// TEXT_MODE=terminal uses the terminal's size (a query that changes nothing); when standard
// output is no terminal that size is the standard mode's. An invalid TEXT_MODE leaves the standard
// mode: it is refused when the terminal is taken, so that a program that only prints its usage
// still runs.
void set_up_model(Session &s) {
    s.model_ready = true;
    int cols = 0;
    int rows = 0;
    terminal_size(cols, rows);
    const TextModeChoice mode = parse_text_mode(std::getenv("TEXT_MODE"), cols, rows);
    if (mode.ok) {
        screen_set_text_mode(s.screen, mode.cols, mode.rows);
    } else {
        s.mode_error = mode.error;
        screen_set_text_mode(s.screen, DEFAULT_TEXT_COLS, DEFAULT_TEXT_ROWS);
    }
}

void take_terminal(Session &s) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        fail_to_open("standard input and output must be a terminal");
    if (!s.mode_error.empty())
        fail_to_open(s.mode_error);
    // The character type only, which the keys and glyphs need: the program's own number and
    // time formats are not the library's to change.
    std::setlocale(LC_CTYPE, "");

    const char *term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        fail_to_open("TERM is not set; cannot tell what the terminal understands");
    switch (load_terminal_caps(term, STDOUT_FILENO, s.caps)) {
    case CapsLoad::LOADED:
        break;
    case CapsLoad::UNKNOWN_TERMINAL:
        fail_to_open("unknown terminal type '" + printable(term) + "'");
    case CapsLoad::CANNOT_ADDRESS_CURSOR:
        fail_to_open("terminal type '" + printable(term) +
                     "' cannot move its cursor; a full-screen program needs one that can");
    }
    if (!tty_save(s.tty, STDIN_FILENO))
        fail_to_open("cannot read the terminal's modes");

    int cols = 0;
    int rows = 0;
    terminal_size(cols, rows);
    s.keys = terminal_key_reader();
    s.presenter.caps = &s.caps;
    s.presenter.colours = colour_scheme_for(s.caps, std::getenv("COLORTERM"));
    s.presenter.unicode = locale_is_utf8();
    s.alternate_screen = !s.caps.smcup.empty() && !s.caps.rmcup.empty();
    s.enter_sequence = s.caps.smcup + s.caps.smkx;
    s.leave_sequence = s.caps.sgr0 + (s.caps.cnorm.empty() ? s.caps.cvvis : s.caps.cnorm) +
                       s.caps.rmkx + s.caps.rmcup;
    presenter_reset(s.presenter, cols, rows);

    s.open = true;
    std::atexit(give_back_at_exit);
    install_session_signals({give_back_now, suspend_for_stop, resume_after_stop});
    hold_stderr(s.held_stderr);
    tty_apply(s.tty, s.binary_input);
    write_to_terminal(s.enter_sequence);
    live_output_start({build_frame, write_to_terminal, forget_terminal}, s.screen,
                      s.presenter.unicode);
}

[[noreturn]] void end_after_lost_input() {
    give_back_now();
    std::fprintf(stderr, "%s: the terminal's input is gone\n", program_name());
    std::exit(EXIT_FAILURE);
}

void repaint_if_asked() {
    Session &s = session();
    if (!take_repaint_request())
        return;
    int cols = 0;
    int rows = 0;
    terminal_size(cols, rows);
    {
        PresenterAccess presenter;
        presenter_reset(s.presenter, cols, rows);
    }
    session_present();
}

enum class Fill { GOT_BYTES, NOTHING_YET, GONE };

// Waits up to `timeout_ms` for input (or a repaint request) and hands what has arrived to
// the key reader. A look that finds nothing is handed over too: it tells the reader that
// no rest of a key was waiting at that time.
Fill fill_input(Session &s, int timeout_ms) {
    const size_t room = s.keys.room();
    if (room == 0)
        return Fill::NOTHING_YET; // a read of nothing would look like the end of input
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {repaint_wakeup_fd(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    const int ready = poll(watched, count, timeout_ms);
    if (ready < 0)
        return errno == EINTR ? Fill::NOTHING_YET : Fill::GONE;
    if (ready == 0 || watched[0].revents == 0) {
        s.keys.push(nullptr, 0, now_ms());
        return Fill::NOTHING_YET;
    }
    unsigned char bytes[KeyReader::BUFFER_SIZE];
    const ssize_t got = read(STDIN_FILENO, bytes, room);
    if (got > 0) {
        s.keys.push(bytes, static_cast<size_t>(got), now_ms());
        return Fill::GOT_BYTES;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return Fill::NOTHING_YET;
    return Fill::GONE; // end of input, or the terminal hung up
}

KeyRead read_key(Session &s, KBDKEYINFO &key, bool wait) {
    bool looked_in_vain = false;
    for (;;) {
        repaint_if_asked();
        const KeyReader::Next next = s.keys.next(now_ms());
        if (next.what == KeyReader::Next::KEY) {
            key = key_record(next.key);
            return KeyRead::KEY;
        }
        // Not waiting: only what has already come counts (a repaint asked for meanwhile is
        // done at the top of the loop).
        if (!wait && looked_in_vain)
            return KeyRead::NONE;
        // Part of a key waits for its rest within the escape delay; the terminal is looked
        // at even when the delay has run out, since what is waiting there belongs to it.
        int timeout_ms = POLL_NOW;
        if (wait)
            timeout_ms =
                next.what == KeyReader::Next::WAIT ? static_cast<int>(next.wait_ms) : POLL_FOREVER;
        const Fill filled = fill_input(s, timeout_ms);
        if (filled == Fill::GONE) {
            ++s.input_failures;
            return KeyRead::FAILED;
        }
        looked_in_vain = filled == Fill::NOTHING_YET;
    }
}

} // namespace

TextScreen &session_model() {
    Session &s = session();
    if (!s.model_ready)
        set_up_model(s);
    return s.screen;
}

TextScreen &session_screen() {
    Session &s = session();
    session_model();
    if (!s.open)
        take_terminal(s);
    return s.screen;
}

void session_present() {
    Session &s = session();
    if (!s.open || s.given_back || live_output_present(false))
        return;
    PresenterAccess presenter;
    ScreenAccess screen;
    s.frame.clear();
    build_frame(s.frame, false);
    if (!s.frame.empty())
        write_to_terminal(s.frame);
}

KeyRead terminal_read_key(KBDKEYINFO &key, bool wait) {
    Session &s = session();
    session_screen();
    if (s.have_peeked) {
        s.have_peeked = false;
        key = s.peeked;
        return KeyRead::KEY;
    }
    if (s.input_failures > 0)
        end_after_lost_input();
    tty_apply(s.tty, s.binary_input);
    return read_key(s, key, wait);
}

KeyRead terminal_peek_key(KBDKEYINFO &key) {
    Session &s = session();
    if (!s.have_peeked) {
        const KeyRead read = terminal_read_key(s.peeked, false);
        if (read != KeyRead::KEY)
            return read;
        s.have_peeked = true;
    }
    key = s.peeked;
    return KeyRead::KEY;
}

void terminal_set_raw_input(bool raw_input) {
    // Only recorded: the mode is put on the terminal when a key is read.
    session().binary_input = raw_input;
}

bool terminal_raw_input() {
    // A question about the mode asked for, which does not take the terminal.
    return session().binary_input;
}

void terminal_bell() {
    Session &s = session();
    session_screen();
    if (s.given_back || live_output_present(true))
        return;
    PresenterAccess presenter;
    ScreenAccess screen;
    s.frame.clear();
    build_frame(s.frame, true);
    write_to_terminal(s.frame);
}

int terminal_fd() {
    session_screen();
    return terminal_output_fd();
}

} // namespace conhue
