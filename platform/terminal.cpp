// The terminal session: opens the terminal on first use, mirrors the emulated screen in
// it (colours, glyphs, cursor), reads keys through the curses key decoder, and gives the
// terminal back at exit and on the signals that end the process.
#include "platform/terminal.h"

#include "platform/colour_map.h"
#include "platform/curses_api.h"
#include "platform/glyph_map.h"
#include "platform/keymap.h"
#include "platform/session.h"
#include "platform/text_mode.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <map>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

// Esc alone must answer quickly; the bytes of one escape sequence still arrive well
// within this from a terminal (also when split across reads).
constexpr int ESCAPE_DELAY_MS = 50;

constexpr USHORT CURSOR_HIDDEN_ATTR = 0xFFFF;
constexpr int CURSOR_INVISIBLE = 0;
constexpr int CURSOR_VISIBLE = 1;
constexpr int CURSOR_VERY_VISIBLE = 2;

// Every combination of the 16 foregrounds and 8 backgrounds needs its own pair.
constexpr int PAIRS_FOR_16_COLOURS = 16 * 8;
constexpr int EIGHT_COLOURS = 8;

constexpr int SIGNALS_THAT_END[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct Session {
    TextScreen screen;
    bool open = false;
    bool given_back = false;
    bool unicode = false;
    int colours = 0; // colours used for the map: 0 when the terminal has none
    std::map<std::pair<short, short>, short> pairs;
    short next_pair = 1;
    std::map<int, std::string> fallback_key_names; // key code -> key name
    int input_failures = 0;
    bool have_peeked = false;
    KBDKEYINFO peeked{};
    int real_stderr = -1; // the process's standard error while fd 2 is held
    int held_stderr = -1; // the temporary file fd 2 points to while the screen is up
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

// Standard error goes to a temporary file while the screen is up: anything written there
// would otherwise be drawn over the screen and vanish with the alternate screen.
void hold_stderr(Session &s) {
    const char *dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/held-stderr-XXXXXX";
    int held = mkostemp(path.data(), O_CLOEXEC);
    if (held < 0)
        return; // nowhere to hold it: leave standard error as it is
    unlink(path.c_str());
    std::fflush(stderr);
    int real = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (real < 0 || dup2(held, STDERR_FILENO) < 0) {
        if (real >= 0)
            close(real);
        close(held);
        return;
    }
    s.real_stderr = real;
    s.held_stderr = held;
}

// Puts standard error back and writes out what was held. Only async-signal-safe calls.
void release_stderr(Session &s) {
    if (s.real_stderr < 0)
        return;
    dup2(s.real_stderr, STDERR_FILENO);
    close(s.real_stderr);
    s.real_stderr = -1;
    char buffer[4096];
    if (lseek(s.held_stderr, 0, SEEK_SET) == 0) {
        ssize_t got;
        while ((got = read(s.held_stderr, buffer, sizeof buffer)) > 0) {
            ssize_t done = 0;
            while (done < got) {
                ssize_t wrote =
                    write(STDERR_FILENO, buffer + done, static_cast<size_t>(got - done));
                if (wrote <= 0)
                    break;
                done += wrote;
            }
            if (done < got)
                break;
        }
    }
    close(s.held_stderr);
    s.held_stderr = -1;
}

void give_back(bool present_first) {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    s.given_back = true;
    if (present_first)
        session_present();
    curs_set(CURSOR_VISIBLE);
    keypad(stdscr, FALSE);
    endwin();
    std::fflush(stdout);
    std::fflush(stderr);
    release_stderr(s);
}

void give_back_at_exit() {
    give_back(true);
}

// Giving the terminal back uses curses and stdio, which a signal handler may not strictly
// call; the process ends right after, and a terminal left in raw mode on the alternate
// screen is the worse outcome. The screen is not presented: it stays as it was.
void give_back_on_signal(int signal_number) {
    give_back(false);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = give_back_on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : SIGNALS_THAT_END)
        sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : SIGNALS_THAT_END) {
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        // A signal the process was started to ignore stays ignored.
        if (previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
}

bool locale_is_utf8() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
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

void set_up_colours(Session &s) {
    if (!has_colors() || start_color() == ERR) {
        s.colours = 0;
        return;
    }
    s.colours = COLORS;
    // With too few pairs for every 16-colour combination, the 8-colour map (bright
    // foregrounds as bold) needs only 64, which even the smallest colour terminals offer.
    if (s.colours > EIGHT_COLOURS && COLOR_PAIRS <= PAIRS_FOR_16_COLOURS)
        s.colours = EIGHT_COLOURS;
    // Pair 0 cannot be changed on some terminals; make it the normal attribute's colours
    // (light grey on black) so that blank areas match the text screen.
    const TerminalColours normal = map_attribute(0x07, s.colours);
    assume_default_colors(normal.foreground, normal.background);
    s.pairs[{normal.foreground, normal.background}] = 0;
}

// The colour pair for a foreground and background, allocated on first use. Pair 0 when
// the terminal has run out of pairs (the cell is drawn in the normal colours).
short colour_pair(Session &s, short foreground, short background) {
    auto found = s.pairs.find({foreground, background});
    if (found != s.pairs.end())
        return found->second;
    if (s.next_pair >= COLOR_PAIRS)
        return 0;
    const short pair = s.next_pair++;
    init_pair(pair, foreground, background);
    s.pairs[{foreground, background}] = pair;
    return pair;
}

// Whether curses already uses a key code (for a key of the terminal's description).
bool key_code_taken(int code) {
    const char *name = keyname(code);
    return name != nullptr && std::strcmp(name, "UNKNOWN KEY") != 0;
}

void bind_fallback_keys(Session &s) {
    // Codes above the standard ones; curses hands out some of them, not all in a row,
    // to the extended key names of the terminal's description.
    int next_code = KEY_MAX + 1;
    for (const KeySequence &key : fallback_key_sequences()) {
        if (key_defined(key.sequence.c_str()) != 0)
            continue; // the terminal's description already says what this sequence is
        while (key_code_taken(next_code))
            ++next_code;
        if (define_key(key.sequence.c_str(), next_code) == OK)
            s.fallback_key_names[next_code++] = key.name;
    }
}

void open_terminal(Session &s) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        fail_to_open("standard input and output must be a terminal");
    std::setlocale(LC_ALL, "");

    int cols = 0;
    int rows = 0;
    terminal_size(cols, rows);
    const TextModeChoice mode = parse_text_mode(std::getenv("TEXT_MODE"), cols, rows);
    if (!mode.ok)
        fail_to_open(mode.error);

    const char *term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        fail_to_open("TERM is not set; cannot tell what the terminal understands");
    // newterm, unlike initscr, returns on failure instead of ending the process itself.
    SCREEN *screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr)
        fail_to_open(std::string("unknown terminal type '") + term + "'");
    set_term(screen);

    s.open = true;
    s.unicode = locale_is_utf8();
    std::atexit(give_back_at_exit);
    install_signal_handlers();
    hold_stderr(s);

    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);
    bind_fallback_keys(s);
    set_up_colours(s);

    screen_set_text_mode(s.screen, mode.cols, mode.rows);
}

attr_t cell_attributes(const TerminalColours &colours) {
    attr_t attributes = A_NORMAL;
    if (colours.bold)
        attributes |= A_BOLD;
    if (colours.blink)
        attributes |= A_BLINK;
    return attributes;
}

void draw_cell(Session &s, int row, int col, Cell cell) {
    const TerminalColours colours = map_attribute(cell.attribute, s.colours);
    attr_t attributes = cell_attributes(colours);
    short pair = 0;
    if (s.colours > 0) {
        pair = colour_pair(s, colours.foreground, colours.background);
    } else if ((cell.attribute & 0x70) != 0) {
        attributes |= A_REVERSE; // no colours: a coloured background as reverse video
    }
    wchar_t text[2] = {0, 0};
    if (s.unicode)
        text[0] = static_cast<wchar_t>(glyph_unicode(cell.glyph));
    else
        text[0] = static_cast<wchar_t>(static_cast<unsigned char>(glyph_ascii(cell.glyph)));
    cchar_t shown;
    setcchar(&shown, text, attributes, pair, nullptr);
    // The terminal's bottom-right cell may report an error (the cursor cannot move on);
    // the cell is drawn all the same.
    mvwadd_wch(stdscr, row, col, &shown);
}

int visible_cursor(const TextScreen &screen) {
    const VIOCURSORINFO &shape = screen.cursor_shape;
    if (shape.attr == CURSOR_HIDDEN_ATTR)
        return CURSOR_INVISIBLE;
    const int cell_height = screen.rows > 0 ? screen.mode.vres / screen.rows : 0;
    const int lines = shape.cEnd >= shape.yStart ? shape.cEnd - shape.yStart + 1 : cell_height;
    return cell_height > 0 && 2 * lines > cell_height ? CURSOR_VERY_VISIBLE : CURSOR_VISIBLE;
}

void repaint_all() {
    session().screen.all_dirty = true;
    session_present();
}

std::optional<KBDKEYINFO> decode(Session &s, int result, wint_t input) {
    if (result == KEY_CODE_YES) {
        auto fallback = s.fallback_key_names.find(static_cast<int>(input));
        if (fallback != s.fallback_key_names.end())
            return key_from_name(fallback->second);
        const char *name = keyname(static_cast<int>(input));
        return name != nullptr ? key_from_name(name) : std::nullopt;
    }
    return key_from_char(static_cast<char32_t>(input));
}

[[noreturn]] void end_after_lost_input() {
    give_back(false);
    std::fprintf(stderr, "%s: the terminal's input is gone\n", program_name());
    std::exit(EXIT_FAILURE);
}

} // namespace

TextScreen &session_screen() {
    Session &s = session();
    if (!s.open)
        open_terminal(s);
    return s.screen;
}

void session_present() {
    Session &s = session();
    if (!s.open || s.given_back)
        return;
    TextScreen &screen = s.screen;
    const int rows = std::min(screen.rows, LINES);
    const int cols = std::min(screen.cols, COLS);
    if (screen.all_dirty)
        werase(stdscr); // the part of a larger terminal outside the screen is blank
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const size_t index = static_cast<size_t>(row) * static_cast<size_t>(screen.cols) +
                                 static_cast<size_t>(col);
            if (screen.all_dirty || screen.dirty[index] != 0)
                draw_cell(s, row, col, screen.cells[index]);
        }
    }
    screen_mark_clean(screen);

    const bool cursor_on_terminal = screen.cursor_row < LINES && screen.cursor_col < COLS;
    curs_set(cursor_on_terminal ? visible_cursor(screen) : CURSOR_INVISIBLE);
    if (cursor_on_terminal)
        wmove(stdscr, screen.cursor_row, screen.cursor_col);
    wrefresh(stdscr);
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
    wtimeout(stdscr, wait ? -1 : 0);
    for (;;) {
        wint_t input = 0;
        errno = 0;
        const int result = wget_wch(stdscr, &input);
        if (result == ERR) {
            if (!wait)
                return KeyRead::NONE;
            if (errno == EINTR)
                continue;
            ++s.input_failures;
            return KeyRead::FAILED;
        }
        if (result == KEY_CODE_YES && input == KEY_RESIZE) {
            repaint_all();
            continue;
        }
        if (std::optional<KBDKEYINFO> decoded = decode(s, result, input)) {
            key = *decoded;
            return KeyRead::KEY;
        }
    }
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
    session_screen();
    if (raw_input) {
        raw();
    } else {
        noraw();
        cbreak();
    }
}

void terminal_bell() {
    session_present();
    beep();
}

int terminal_fd() {
    session_screen();
    return STDOUT_FILENO;
}
