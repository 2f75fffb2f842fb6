// The terminal session: the emulated screen, set up without the terminal; the terminal,
// taken at the first service that shows something or reads a key, mirroring the screen
// through the presenter, reading and decoding keys; and the terminal given back at exit
// (the final screen staying on the shell's screen), on a stop and on every signal that ends
// the process.
#include "platform/terminal.h"

#include "platform/bounded_write.h"
#include "platform/held_stderr.h"
#include "platform/session.h"
#include "platform/session_signals.h"
#include "platform/tty_mode.h"
#include "terminal/kept_screen.h"
#include "terminal/key_decoder.h"
#include "terminal/keymap.h"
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

// Esc alone must answer quickly; the bytes of one escape sequence still arrive well
// within this from a terminal (also when split across reads).
constexpr long ESCAPE_DELAY_MS = 50;
constexpr long NANOSECONDS_PER_MS = 1000000L;
constexpr long MS_PER_SECOND = 1000L;

// Keys not yet decoded. A burst larger than this waits in the terminal's own queue.
constexpr size_t INPUT_BUFFER_SIZE = 4096;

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
    KeyTable keys;
    TtyModes tty;
    HeldStderr held_stderr;
    bool binary_input = false; // what the keyboard services asked for
    // Sent when the terminal is taken and given back; built once, so that the signal
    // handlers only write bytes.
    std::string enter_sequence;
    std::string leave_sequence;
    std::string frame; // the bytes of one frame, reused
    unsigned char input[INPUT_BUFFER_SIZE];
    size_t input_start = 0;
    size_t input_end = 0;
    long last_input_ms = 0;       // when the last input bytes arrived
    bool in_cut_sequence = false; // the rest of a control sequence too long to hold comes next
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
        const ssize_t wrote = write(STDOUT_FILENO, bytes, length);
        if (wrote > 0) {
            bytes += wrote;
            length -= static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else if (wrote < 0 && errno == EAGAIN) {
            pollfd writable = {STDOUT_FILENO, POLLOUT, 0};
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
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    } else {
        cols = DEFAULT_TEXT_COLS;
        rows = DEFAULT_TEXT_ROWS;
    }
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
    if (!s.leave_sent) {
        s.leave_sent = 1;
        write_bounded(STDOUT_FILENO, s.leave_sequence.data(), s.leave_sequence.size());
    }
    tty_restore(s.tty);
    release_stderr(s.held_stderr);
}

void suspend_for_stop() {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    write_bounded(STDOUT_FILENO, s.leave_sequence.data(), s.leave_sequence.size());
    tty_restore(s.tty);
}

void resume_after_stop() {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    tty_apply(s.tty, s.binary_input);
    write_bounded(STDOUT_FILENO, s.enter_sequence.data(), s.enter_sequence.size());
}

// What a normal exit writes: the screen the program ended with stays. With an alternate
// screen, its rows are written onto the shell's screen once that is back; without one, the
// terminal shows the final screen already and the cursor goes below its last row.
std::string final_screen_bytes(Session &s) {
    int cols = 0;
    int rows = 0;
    terminal_size(cols, rows);
    const ScreenView final_screen = screen_view(s.screen);
    const int last_row = kept_last_row(final_screen);
    std::string out;
    if (s.alternate_screen) {
        out = s.leave_sequence;
        if (last_row >= 0) {
            const KeptScreenLook look{&s.caps, s.presenter.colours, s.presenter.unicode};
            append_kept_rows(final_screen, last_row, look, cols, out);
        }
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
    const std::string out = final_screen_bytes(s);
    s.leave_sent = 1;
    write_bounded(STDOUT_FILENO, out.data(), out.size());
    give_back_now();
    release_ending_signals(previous);
}

bool locale_is_utf8() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

KeyTable terminal_key_table() {
    // The terminal's own description first; the common sequences it leaves out after it.
    std::vector<KeySequence> sequences = terminfo_key_sequences(terminfo_key_capabilities());
    const std::vector<KeySequence> &fallbacks = fallback_key_sequences();
    sequences.insert(sequences.end(), fallbacks.begin(), fallbacks.end());
    return build_key_table(sequences);
}

// The screen the services report on before the terminal is taken, and draw on after. Only
// TEXT_MODE=terminal uses the terminal's size (a query that changes nothing); when standard
// output is no terminal that size is the standard mode's. An invalid TEXT_MODE leaves the standard mode: it is refused
// when the terminal is taken, so that a program that only prints its usage still runs.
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
    s.keys = terminal_key_table();
    s.presenter.caps = &s.caps;
    s.presenter.colours = s.caps.colors;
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
    presenter_reset(s.presenter, cols, rows);
    session_present();
}

void drop_input(Session &s, size_t count) {
    s.input_start += count;
    if (s.input_start == s.input_end)
        s.input_start = s.input_end = 0;
}

enum class Fill { GOT_BYTES, NOTHING_YET, GONE };

// Waits up to `timeout_ms` for input (or a repaint request) and takes what has arrived.
Fill fill_input(Session &s, int timeout_ms) {
    if (s.input_start > 0) {
        std::memmove(s.input, s.input + s.input_start, s.input_end - s.input_start);
        s.input_end -= s.input_start;
        s.input_start = 0;
    }
    if (s.input_end == INPUT_BUFFER_SIZE)
        return Fill::NOTHING_YET; // a read of nothing would look like the end of input
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {repaint_wakeup_fd(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    const int ready = poll(watched, count, timeout_ms);
    if (ready < 0)
        return errno == EINTR ? Fill::NOTHING_YET : Fill::GONE;
    if (ready == 0 || watched[0].revents == 0)
        return Fill::NOTHING_YET;
    const ssize_t got = read(STDIN_FILENO, s.input + s.input_end, INPUT_BUFFER_SIZE - s.input_end);
    if (got > 0) {
        s.input_end += static_cast<size_t>(got);
        s.last_input_ms = now_ms();
        return Fill::GOT_BYTES;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return Fill::NOTHING_YET;
    return Fill::GONE; // end of input, or the terminal hung up
}

KeyRead read_key(Session &s, KBDKEYINFO &key, bool wait) {
    for (;;) {
        repaint_if_asked();
        int timeout_ms = wait ? POLL_FOREVER : POLL_NOW;
        if (s.in_cut_sequence && s.input_end > s.input_start) {
            bool ended = false;
            drop_input(s, control_sequence_rest(s.input + s.input_start,
                                                s.input_end - s.input_start, ended));
            // Still inside it when all that has come belongs to it.
            s.in_cut_sequence = !ended && s.input_end == s.input_start;
        }
        if (s.input_end > s.input_start) {
            const bool buffer_full = s.input_start == 0 && s.input_end == INPUT_BUFFER_SIZE;
            DecodeResult decoded = decode_key(s.keys, s.input + s.input_start,
                                              s.input_end - s.input_start, !buffer_full);
            if (decoded.what == Decoded::NEED_MORE) {
                // Part of a key: the rest belongs to it if it is waiting already (the program
                // may have been busy for longer than the escape delay) or comes within the
                // delay after the last bytes.
                const long left_ms = ESCAPE_DELAY_MS - (now_ms() - s.last_input_ms);
                const Fill filled =
                    fill_input(s, wait && left_ms > 0 ? static_cast<int>(left_ms) : POLL_NOW);
                if (filled == Fill::GOT_BYTES)
                    continue;
                if (filled == Fill::GONE) {
                    ++s.input_failures;
                    return KeyRead::FAILED;
                }
                if (left_ms > 0 && !wait)
                    return KeyRead::NONE;
                if (now_ms() - s.last_input_ms < ESCAPE_DELAY_MS)
                    continue; // woken early, by a repaint
                decoded =
                    decode_key(s.keys, s.input + s.input_start, s.input_end - s.input_start, false);
            }
            // A control sequence filling the whole buffer is cut there; its rest is dropped
            // as it comes, not read as typed characters.
            if (buffer_full && decoded.what == Decoded::NOTHING &&
                decoded.consumed == INPUT_BUFFER_SIZE &&
                starts_control_sequence(s.input, s.input_end))
                s.in_cut_sequence = true;
            drop_input(s, decoded.consumed);
            if (decoded.what == Decoded::KEY) {
                key = decoded.key;
                return KeyRead::KEY;
            }
            continue;
        }
        const Fill filled = fill_input(s, timeout_ms);
        if (filled == Fill::GONE) {
            ++s.input_failures;
            return KeyRead::FAILED;
        }
        // Not waiting: only what has already come counts (a repaint asked for meanwhile is
        // done at the top of the loop).
        if (filled == Fill::NOTHING_YET && !wait) {
            repaint_if_asked();
            return KeyRead::NONE;
        }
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
    if (!s.open || s.given_back)
        return;
    s.frame.clear();
    presenter_frame(s.presenter, screen_view(s.screen), s.frame);
    screen_mark_clean(s.screen);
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

void terminal_bell() {
    Session &s = session();
    session_screen();
    if (s.given_back)
        return;
    s.frame.clear();
    presenter_frame(s.presenter, screen_view(s.screen), s.frame);
    screen_mark_clean(s.screen);
    s.frame += s.caps.bel;
    write_to_terminal(s.frame);
}

int terminal_fd() {
    session_screen();
    return STDOUT_FILENO;
}

} // namespace conhue
