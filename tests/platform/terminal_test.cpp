// SPDX-License-Identifier: MIT
// The terminal session end to end: the probe program in a tmux pane. What the pane shows
// must match the emulated screen cell for cell, keys must arrive as PC keystrokes, and
// the terminal must be given back on every way out.
#include "terminal/colour_map.h"
#include "terminal/glyph_map.h"
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

using std::chrono::seconds;
constexpr auto WAIT = seconds(20);

// The model as the probe dumped it.
struct Dump {
    int cols = 0;
    int rows = 0;
    std::vector<unsigned char> cells; // glyph, attribute, row by row
    unsigned char glyph(int row, int col) const { return cells[(row * cols + col) * 2]; }
    unsigned char attribute(int row, int col) const { return cells[(row * cols + col) * 2 + 1]; }
};

bool read_dump(const std::string &path, Dump &dump) {
    std::ifstream in(path, std::ios::binary);
    if (!(in >> dump.cols >> dump.rows) || in.get() != '\n')
        return false;
    dump.cells.resize(static_cast<size_t>(dump.cols) * dump.rows * 2);
    in.read(reinterpret_cast<char *>(dump.cells.data()),
            static_cast<std::streamsize>(dump.cells.size()));
    return in.gcount() == static_cast<std::streamsize>(dump.cells.size());
}

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// A private folder for the probe's files.
struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/probe-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() {
        for (const char *name : {"/dump", "/keys"})
            unlink((path + name).c_str());
        rmdir(path.c_str());
    }
};

struct Terminal {
    const char *term;
    int colours;  // what the colour map is given for it
    bool unicode; // UTF-8 locale in the pane
};

// The shell command for a pane: the probe, then what the shell sees afterwards: the exit
// status, the terminal's modes and nothing else.
std::string probe_then_report() {
    return std::string("trap : INT; ") + PROBE_PATH +
           "; echo \"exit=$?\"; stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | "
           "tr '\\n' ' '; echo; sleep 60";
}

TmuxOptions probe_options(const Folder &folder, const Terminal &terminal, int cols, int rows) {
    TmuxOptions options;
    options.command = probe_then_report();
    options.cols = cols;
    options.rows = rows;
    options.term = terminal.term;
    options.env = {{"PROBE_DUMP", folder.path + "/dump"},
                   {"PROBE_KEYS", folder.path + "/keys"},
                   {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS},
                   {"LC_ALL", terminal.unicode ? "C.UTF-8" : "C"}};
    return options;
}

// Compares the pane with the model over the part of the screen that fits; the pane
// outside the screen must be blank. Returns the first differences, empty when none.
std::string differences(const std::vector<std::vector<TmuxCell>> &pane, const Dump &dump,
                        const Terminal &terminal) {
    std::ostringstream out;
    int reported = 0;
    auto report = [&](int row, int col, const std::string &what) {
        if (reported++ < 8)
            out << "row " << row << " col " << col << ": " << what << "\n";
    };
    for (size_t row = 0; row < pane.size(); ++row) {
        for (size_t col = 0; col < pane[row].size(); ++col) {
            const TmuxCell &cell = pane[row][col];
            const int r = static_cast<int>(row);
            const int c = static_cast<int>(col);
            if (r >= dump.rows || c >= dump.cols) {
                if (cell.text != " ")
                    report(r, c, "outside the screen shows '" + cell.text + "'");
                continue;
            }
            const unsigned char glyph = dump.glyph(r, c);
            const std::string text =
                terminal.unicode ? utf8(glyph_unicode(glyph)) : std::string(1, glyph_ascii(glyph));
            if (cell.text != text)
                report(r, c, "glyph " + std::to_string(glyph) + " shown as '" + cell.text + "'");
            if (cell.erased)
                continue; // erased by the terminal: tmux cannot tell its colour
            const TerminalColours want = map_attribute(dump.attribute(r, c), terminal.colours);
            // A blank shows only its background; terminals that erase with the background
            // colour leave the foreground of such cells unset.
            const bool blank = text == " ";
            const bool foreground_differs =
                !blank && (cell.foreground != TmuxColour::palette(want.foreground) ||
                           cell.bold != want.bold || cell.blink != want.blink);
            if (foreground_differs || cell.background != TmuxColour::palette(want.background) ||
                cell.reverse)
                report(r, c,
                       "attribute " + std::to_string(dump.attribute(r, c)) + " shown as " +
                           std::to_string(cell.foreground.value) + "/" +
                           std::to_string(cell.background.value) + (cell.bold ? " bold" : "") +
                           (cell.blink ? " blink" : "") + " kind " +
                           std::to_string(cell.foreground.kind) + "/" +
                           std::to_string(cell.background.kind));
        }
    }
    return out.str();
}

// The differences once the pane shows the model, or the last ones seen when it never does.
std::string differences_once_settled(TmuxSession &tmux, const Dump &dump,
                                     const Terminal &terminal) {
    std::string last;
    tmux.wait_until(
        [&] {
            last = differences(tmux.capture_cells(), dump, terminal);
            return last.empty();
        },
        WAIT);
    return last;
}

// After the probe has ended: the shell's report shows the terminal in its normal modes,
// the cursor visible, the held standard error written out, the alternate screen left. The
// probe's kept screen stays on the shell's screen, after a normal exit and after a signal or
// a crash alike.
void expect_terminal_given_back(TmuxSession &tmux, const std::string &exit_line) {
    ASSERT_TRUE(tmux.wait_for_text(exit_line, WAIT)) << "probe did not end with " << exit_line;
    ASSERT_TRUE(tmux.wait_for_text("icanon echo", WAIT)) << "terminal modes not restored";
    EXPECT_TRUE(tmux.shows("probe: a line written while the screen is up"))
        << "standard error written while the screen was up is lost";
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0") << "the alternate screen was not left";
    EXPECT_TRUE(tmux.shows("Probe ready")) << "the kept screen did not stay";
    EXPECT_TRUE(tmux.cursor().visible);
}

class TerminalScreen : public ::testing::TestWithParam<Terminal> {};

TEST_P(TerminalScreen, ShowsTheModelCellForCellAndGivesTheTerminalBackOnEsc) {
    const Terminal terminal = GetParam();
    Folder folder;
    TmuxSession tmux(probe_options(folder, terminal, 80, 25));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready 80x25", WAIT)) << tmux.error();

    Dump dump;
    ASSERT_TRUE(read_dump(folder.path + "/dump", dump));
    ASSERT_EQ(dump.cols, 80);
    ASSERT_EQ(dump.rows, 25);
    EXPECT_EQ(differences(tmux.capture_cells(), dump, terminal), "");
    const TmuxCursor cursor = tmux.cursor();
    EXPECT_EQ(cursor.col, 5);
    EXPECT_EQ(cursor.row, 20);
    EXPECT_TRUE(cursor.visible);

    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    expect_terminal_given_back(tmux, "exit=0");
}

void PrintTo(const Terminal &terminal, std::ostream *out) {
    *out << terminal.term << (terminal.unicode ? " UTF-8" : " ASCII");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalScreen,
                         ::testing::Values(Terminal{"screen", 8, true},
                                           Terminal{"xterm-256color", 256, true},
                                           Terminal{"xterm-256color", 256, false}),
                         [](const auto &info) {
                             std::string name = info.param.term;
                             for (char &c : name)
                                 if (c == '-')
                                     c = '_';
                             return name + (info.param.unicode ? "_utf8" : "_ascii");
                         });

const Terminal XTERM{"xterm-256color", 256, true};

// In a sanitizer build a fault is reported by the sanitizer, which then ends the process
// with a status of its own instead of the signal. gcc names the sanitizer by a macro, clang
// by a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#endif

#if defined(UNDER_ADDRESS_SANITIZER)
constexpr int FAULT_STATUS = 1;
constexpr const char *FAULT_REPORT = "null pointer";
#elif defined(UNDER_THREAD_SANITIZER)
constexpr int FAULT_STATUS = 66;
constexpr const char *FAULT_REPORT = "SEGV on unknown address";
#else
constexpr int FAULT_STATUS = 128 + SIGSEGV;
constexpr const char *FAULT_REPORT = nullptr;
#endif

// Every way a signal (or a sanitizer) ends the program: sent by another process, raised by the
// interrupt key, or the program's own crash. The terminal comes back in good order, what the
// program wrote to standard error (its last words included) is shown, and the process ends by the
// signal.
TEST(TerminalSession, SignalsThatEndTheProgramGiveTheTerminalBack) {
    struct Case {
        const char *how;
        int signal_sent;       // sent with kill, or 0
        const char *probe_key; // typed into the probe, or nullptr
        bool ascii_keyboard;
        int exit_status;
        const char *last_words; // also shown after the end, or nullptr
    };
    const Case cases[] = {
        {"TERM", SIGTERM, nullptr, false, 128 + SIGTERM, nullptr},
        {"C-c", 0, "C-c", true, 128 + SIGINT, nullptr},
        {"USR1", SIGUSR1, nullptr, false, 128 + SIGUSR1, nullptr},
        {"ALRM", SIGALRM, nullptr, false, 128 + SIGALRM, nullptr},
        {"PIPE", SIGPIPE, nullptr, false, 128 + SIGPIPE, nullptr},
        {"QUIT", SIGQUIT, nullptr, false, 128 + SIGQUIT, nullptr},
        {"assertion", 0, "!", false, 128 + SIGABRT, "Assertion"},
        {"null pointer", 0, "#", false, FAULT_STATUS, FAULT_REPORT},
#if defined(UNDER_ADDRESS_SANITIZER)
        // The sanitizer builds combine AddressSanitizer with UndefinedBehaviorSanitizer, which
        // ends the program with its own status after its report, without a signal.
        {"undefined behaviour", 0, "%", false, 1, "runtime error"},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        Folder folder;
        TmuxOptions options = probe_options(folder, XTERM, 120, 60);
        if (c.ascii_keyboard)
            options.env.push_back({"PROBE_ASCII", "1"});
        // A core dump would only slow the test down.
        options.command = "ulimit -c 0; " + options.command;
        TmuxSession tmux(options);
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_text("Probe ready", WAIT));
        if (c.probe_key != nullptr) {
            ASSERT_TRUE(tmux.send_keys({c.probe_key}));
        } else {
            std::ifstream keys(folder.path + "/keys");
            std::string ready;
            int pid = 0;
            ASSERT_TRUE(keys >> ready >> pid);
            ASSERT_EQ(kill(pid, c.signal_sent), 0);
        }
        expect_terminal_given_back(tmux, "exit=" + std::to_string(c.exit_status));
        if (c.last_words != nullptr) {
            EXPECT_TRUE(tmux.shows(c.last_words)) << "the program's last words are lost";
        }
    }
}

// Ctrl+Z in an interactive shell: the stopped program gives the terminal back to the shell,
// and takes it again, with its screen repainted and its keys working, on fg.
TEST(TerminalSession, StopGivesTheTerminalBackUntilTheProgramContinues) {
    Folder folder;
    TmuxOptions options = probe_options(folder, XTERM, 80, 25);
    options.env.push_back({"PROBE_ASCII", "1"});
    options.env.push_back({"PS1", "shell>"});
    options.command = "exec bash --norc --noprofile -i";
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("shell>", WAIT));
    ASSERT_TRUE(tmux.send_text(std::string(PROBE_PATH) + "\r"));
    ASSERT_TRUE(tmux.wait_for_text("Probe ready", WAIT));

    ASSERT_TRUE(tmux.send_keys({"C-z"}));
    EXPECT_TRUE(tmux.wait_for_text("Stopped", WAIT));
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    ASSERT_TRUE(tmux.send_text("stty -a | tr ' ;' '\\n\\n' | grep -cE '^(icanon|echo)$'\r"));
    EXPECT_TRUE(tmux.wait_until([&] { return tmux.shows_line("2"); }, WAIT))
        << "the shell got the terminal without its line editing and echo";

    ASSERT_TRUE(tmux.send_text("fg\r"));
    EXPECT_TRUE(tmux.wait_until([&] { return tmux.display("#{alternate_on}") == "1"; }, WAIT));
    Dump dump;
    ASSERT_TRUE(read_dump(folder.path + "/dump", dump));
    EXPECT_EQ(differences_once_settled(tmux, dump, XTERM), "") << "not repainted";
    ASSERT_TRUE(tmux.send_keys({"Down"}));
    EXPECT_TRUE(tmux.wait_for_text("key 224 80 |", WAIT));
    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    EXPECT_TRUE(tmux.wait_until([&] { return tmux.display("#{alternate_on}") == "0"; }, WAIT));
    EXPECT_TRUE(tmux.wait_for_text("shell>", WAIT));
}

TEST(TerminalSession, CtrlCIsACharacterInBinaryMode) {
    Folder folder;
    TmuxSession tmux(probe_options(folder, XTERM, 80, 25));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready", WAIT));
    ASSERT_TRUE(tmux.send_keys({"C-c"}));
    EXPECT_TRUE(tmux.wait_for_text("key 3 46 |", WAIT));
    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    expect_terminal_given_back(tmux, "exit=0");
}

// Keys as tmux sends them for each terminal type, read through the keyboard service.
TEST(TerminalSession, KeysArriveAsPcKeystrokes) {
    struct Key {
        const char *tmux_key;
        const char *shown;
    };
    const Key keys[] = {
        {"Up", "key 224 72"},     {"Down", "key 224 80"},  {"S-Up", "key 56 72"},
        {"S-Down", "key 50 80"},  {"C-Up", "key 224 141"}, {"C-Down", "key 224 145"},
        {"Home", "key 224 71"},   {"End", "key 224 79"},   {"PPage", "key 224 73"},
        {"Delete", "key 224 83"}, {"F1", "key 0 59"},      {"F12", "key 0 134"},
        {"S-F1", "key 0 84"},     {"C-F2", "key 0 95"},    {"M-F3", "key 0 106"},
        {"BSpace", "key 8 14"},   {"Enter", "key 13 28"},  {"Tab", "key 9 15"},
        {"BTab", "key 0 15"},     {"KP8", "key 56 72"},    {"KP2", "key 50 80"},
        {"a", "key 97 30"},
    };
    for (const char *term : {"screen", "xterm-256color"}) {
        SCOPED_TRACE(term);
        Folder folder;
        TmuxSession tmux(probe_options(folder, Terminal{term, 8, true}, 80, 25));
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_text("Probe ready", WAIT));
        for (const Key &key : keys) {
            ASSERT_TRUE(tmux.send_keys({key.tmux_key}));
            EXPECT_TRUE(tmux.wait_for_text(std::string(key.shown) + " |", WAIT))
                << key.tmux_key << " should show " << key.shown;
            // Something else between two keys, so that equal results are told apart.
            ASSERT_TRUE(tmux.send_keys({"z"}));
            ASSERT_TRUE(tmux.wait_for_text("key 122 44 |", WAIT));
        }
        ASSERT_TRUE(tmux.send_keys({"Escape"}));
        expect_terminal_given_back(tmux, "exit=0");
    }
}

TEST(TerminalSession, HiddenCursorIsHiddenAndVisibleAgainAfterExit) {
    Folder folder;
    TmuxSession tmux(probe_options(folder, XTERM, 80, 25));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready", WAIT));
    ASSERT_TRUE(tmux.cursor().visible);
    ASSERT_TRUE(tmux.send_keys({"h"}));
    EXPECT_TRUE(tmux.wait_until([&] { return !tmux.cursor().visible; }, WAIT));
    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    expect_terminal_given_back(tmux, "exit=0");
}

TEST(TerminalSession, PeekShowsTheWaitingKeyAndLeavesItForTheNextRead) {
    Folder folder;
    TmuxSession tmux(probe_options(folder, XTERM, 80, 25));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready", WAIT));
    ASSERT_TRUE(tmux.send_keys({"p"}));
    // Shown while polling: peeking brings the screen up to date.
    ASSERT_TRUE(tmux.wait_for_text("peeking |", WAIT));
    ASSERT_TRUE(tmux.send_keys({"C-Up"}));
    EXPECT_TRUE(tmux.wait_for_text("peeked 224 141 |", WAIT));
    EXPECT_TRUE(tmux.wait_for_text("key 224 141 |", WAIT)) << "the peeked key was lost";
    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    expect_terminal_given_back(tmux, "exit=0");
}

TEST(TerminalSession, BeepRingsTheTerminalBellAndRefusesPitchesOutOfRange) {
    Folder folder;
    TmuxSession tmux(probe_options(folder, XTERM, 80, 25));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready", WAIT));
    ASSERT_EQ(tmux.display("#{window_bell_flag}"), "0");
    ASSERT_TRUE(tmux.send_keys({"b"}));
    EXPECT_TRUE(tmux.wait_for_text("beep 0 395 |", WAIT));
    EXPECT_TRUE(tmux.wait_until([&] { return tmux.display("#{window_bell_flag}") == "1"; }, WAIT));
}

TEST(TerminalSession, LargerTerminalShowsTheScreenInItsTopLeftCorner) {
    Folder folder;
    TmuxSession tmux(probe_options(folder, XTERM, 100, 30));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready 80x25", WAIT));
    Dump dump;
    ASSERT_TRUE(read_dump(folder.path + "/dump", dump));
    EXPECT_EQ(differences(tmux.capture_cells(), dump, XTERM), "");
}

TEST(TerminalSession, SmallerTerminalShowsWhatFitsAndAllOfItAfterAResize) {
    Folder folder;
    TmuxSession tmux(probe_options(folder, XTERM, 60, 20));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready 80x25", WAIT));
    Dump dump;
    ASSERT_TRUE(read_dump(folder.path + "/dump", dump));
    EXPECT_EQ(differences(tmux.capture_cells(), dump, XTERM), "");

    ASSERT_TRUE(tmux.resize(80, 25));
    EXPECT_EQ(differences_once_settled(tmux, dump, XTERM), "");
    // The resize was not a key: Esc is still the first key the probe reads.
    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    expect_terminal_given_back(tmux, "exit=0");
    std::ifstream keys(folder.path + "/keys");
    std::string first, second;
    std::getline(keys, first);
    std::getline(keys, second);
    EXPECT_EQ(second, "27 1");
}

TEST(TerminalSession, TextModeChoosesTheScreenSize) {
    Folder folder;
    TmuxOptions options = probe_options(folder, XTERM, 100, 30);
    options.env.push_back({"TEXT_MODE", "100x30"});
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Probe ready 100x30", WAIT));
    Dump dump;
    ASSERT_TRUE(read_dump(folder.path + "/dump", dump));
    EXPECT_EQ(dump.cols, 100);
    EXPECT_EQ(dump.rows, 30);
    EXPECT_EQ(differences(tmux.capture_cells(), dump, XTERM), "");
}

TEST(TerminalSession, InvalidTextModeIsAOneLineError) {
    Folder folder;
    // Wide enough that the message does not wrap.
    TmuxOptions options = probe_options(folder, XTERM, 200, 25);
    options.env.push_back({"TEXT_MODE", "0x0"});
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("exit=1", WAIT));
    std::vector<std::string> lines = tmux.capture_text();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("platform_probe: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("TEXT_MODE"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "exit=1");
}

// A terminal whose description cannot move the cursor cannot show a screen: refused like an
// unknown type, in one line, before anything is drawn. A TERM value's control bytes are not
// sent to the terminal inside the message.
TEST(TerminalSession, TerminalsThatCannotShowAScreenAreRefusedInOneLine) {
    struct Case {
        const char *term_assignment; // shell words that set TERM
        const char *message;
    };
    const Case cases[] = {
        {"TERM=dumb", "platform_probe: terminal type 'dumb' cannot move its cursor"},
        {"TERM=\"$(printf 'bad\\033[31mterm')\"",
         "platform_probe: unknown terminal type 'bad?[31mterm'"},
        // An 8-bit CSI and a right-to-left override in UTF-8: printable ASCII only.
        {"TERM=\"$(printf 'x\\302\\2332J\\342\\200\\256evil')\"",
         "platform_probe: unknown terminal type 'x??2J???evil'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term_assignment);
        Folder folder;
        TmuxOptions options = probe_options(folder, XTERM, 200, 25);
        options.command = std::string("export ") + c.term_assignment + "; " + options.command;
        TmuxSession tmux(options);
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_text("exit=1", WAIT));
        std::vector<std::string> lines = tmux.capture_text();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "exit=1");
        std::vector<std::vector<TmuxCell>> cells = tmux.capture_cells();
        EXPECT_TRUE(cells[0][0].foreground == TmuxColour{}) << "the message was coloured";
    }
}

} // namespace
