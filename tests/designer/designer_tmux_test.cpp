// SPDX-License-Identifier: MIT
// The colour designer end to end: the built program in a real terminal (a tmux pane), driven
// by keystrokes, checked by what the pane shows and how the program ends.
#include "terminal/colour_map.h"
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const seconds DRAW_TIMEOUT(15);
const seconds KEY_TIMEOUT(10);
const seconds EXIT_TIMEOUT(10);
// Acting on thousands of keys under the sanitizers takes tens of seconds on a busy machine.
const seconds BURST_TIMEOUT(90); // inside the 120 s ctest gives each of these tests
const int PALETTE_COLOURS = 256; // xterm-256color, the driver's default TERM

const char FIRST_SAMPLE_LINE[] = "Attribute: 30 == 0x1E";
const char TITLE[] = "Velmora/2 Version 1.0";
const char CREDIT[] = "Colour designer - text console demonstration";

// The program under test, started by the pane's shell, which it replaces.
std::string designer_command() {
    return "exec " + std::string(DESIGNER_PROGRAM);
}

TmuxOptions options_for(int cols, int rows, const std::string &command) {
    TmuxOptions options;
    options.command = command;
    options.cols = cols;
    options.rows = rows;
    // The terminfo library keeps its terminal description until the process ends.
    options.env = {{"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}};
    // tmux leaves cells blanked by the terminal's erase operations out of its captures, so
    // a terminal without background-colour erase makes every cell show up with its colours.
    options.term = "screen-256color";
    return options;
}

std::string sample_line(const char *label, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%02d == 0x%02X", label, value, value);
    return text;
}

// Waits until the sample window shows this foreground and background.
bool wait_for_selection(TmuxSession &tmux, int fg, int bg, seconds timeout = KEY_TIMEOUT) {
    const std::string lines[] = {sample_line("Foreground: ", fg), sample_line("Background: ", bg),
                                 sample_line(" Attribute: ", bg * 16 + fg)};
    return tmux.wait_until(
        [&] {
            const std::vector<std::string> rows = tmux.capture_text();
            if (rows.size() < 12)
                return false;
            // The sample lines start at column 55 on rows 10, 11 and 12.
            for (int i = 0; i < 3; ++i)
                if (rows[9 + i].size() < 54 + lines[i].size() ||
                    rows[9 + i].compare(54, lines[i].size(), lines[i]) != 0)
                    return false;
            return true;
        },
        timeout);
}

// A blank cell's foreground does not show, and the terminal may well not record one for it:
// only a glyph's foreground is checked.
void expect_colours(const TmuxCell &cell, uint8_t attribute, const std::string &where) {
    const TerminalColours want = map_attribute(attribute, PALETTE_COLOURS);
    if (cell.text != " ") {
        EXPECT_EQ(TmuxColour::palette(want.foreground), cell.foreground) << where;
    }
    EXPECT_EQ(TmuxColour::palette(want.background), cell.background) << where;
}

std::vector<std::string> words_in_file(const std::string &path) {
    std::vector<std::string> words;
    std::ifstream in(path);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool contains(const std::vector<std::string> &words, const std::string &word) {
    for (const std::string &w : words)
        if (w == word)
            return true;
    return false;
}

// Whether the process is gone (or a zombie waiting to be reaped).
bool process_ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string content;
    std::getline(stat, content);
    const std::size_t paren = content.rfind(')');
    return paren != std::string::npos && paren + 2 < content.size() && content[paren + 2] == 'Z';
}

// Runs the tool so that its end is reported in a file: "status=N" and the terminal's modes as
// the tool left them (`stty -a`), written in one step once the tool has ended. The pane stays
// alive after that, so the cursor's state can still be read. (The pane's own exit status is
// not used: tmux does not always reap its child in time to report one.)
class DesignerInTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/designer-tmux-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder_ = pattern;
        report_ = folder_ + "/report";
    }
    void TearDown() override {
        unlink(report_.c_str());
        unlink((report_ + ".part").c_str());
        rmdir(folder_.c_str());
    }

    std::string reported_command() const {
        return std::string(DESIGNER_PROGRAM) + "; s=$?; { echo status=$s; stty -a; } > '" +
               report_ + ".part'; mv '" + report_ + ".part' '" + report_ + "'; exec sleep 60";
    }

    // Waits for the report of the tool's end; empty when none came.
    std::vector<std::string> wait_for_report(TmuxSession &tmux) {
        tmux.wait_until([&] { return std::ifstream(report_).good(); }, EXIT_TIMEOUT);
        return words_in_file(report_);
    }

    // Sends Esc and expects the tool to end with status 0.
    void expect_esc_ends_it(TmuxSession &tmux) {
        ASSERT_TRUE(tmux.send_keys({"Escape"}));
        const std::vector<std::string> report = wait_for_report(tmux);
        ASSERT_FALSE(report.empty()) << "the tool did not end on Esc";
        EXPECT_TRUE(contains(report, "status=0"));
    }

    std::string folder_;
    std::string report_;
};

TEST_F(DesignerInTmux, DrawsTheLayoutInTheMappedColoursWithTheCursorHidden) {
    TmuxSession tmux(options_for(80, 25, reported_command()));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text(FIRST_SAMPLE_LINE, DRAW_TIMEOUT));

    const std::vector<std::string> rows = tmux.capture_text();
    ASSERT_EQ(25u, rows.size());
    EXPECT_EQ(std::string(80 - sizeof TITLE + 1, ' ') + TITLE, rows[0]);
    EXPECT_EQ("      ForeGround            BackGround", rows[2]);
    EXPECT_EQ("       BLACK                 BLACK", rows[4]);
    EXPECT_EQ("Use \u2191 \u2193 to change foreground, SHIFT \u2191 \u2193 to change background",
              rows[22]);
    EXPECT_EQ("To Quit, use <ESC> key", rows[23]);
    EXPECT_EQ(std::string(80 - sizeof CREDIT + 1, ' ') + CREDIT, rows[24]);
    EXPECT_EQ("       CYAN                  CYAN                     SAMPLE WINDOW", rows[7]);
    EXPECT_TRUE(wait_for_selection(tmux, 14, 1));

    const std::vector<std::vector<TmuxCell>> cells = tmux.capture_cells();
    ASSERT_EQ(25u, cells.size());
    expect_colours(cells[0][0], 0x1E, "title row, first column");
    expect_colours(cells[0][59], 0x1E, "title");
    expect_colours(cells[22][0], 0x1F, "help line 1");
    expect_colours(cells[22][79], 0x1F, "help row 23, last column");
    expect_colours(cells[23][0], 0x1B, "help line 2");
    expect_colours(cells[23][79], 0x1B, "help row 24, last column");
    expect_colours(cells[24][0], 0x1E, "credit row, first column");
    expect_colours(cells[24][79], 0x1E, "credit");
    expect_colours(cells[2][6], 0x1F, "foreground heading");
    expect_colours(cells[4][7], 0x07, "unselected name BLACK");
    expect_colours(cells[18][7], 0x70, "selected foreground YELLOW");
    expect_colours(cells[5][29], 0x70, "selected background BLUE");
    expect_colours(cells[4][53], 0x1E, "sample window's top-left cell");
    expect_colours(cells[19][77], 0x1E, "sample window's bottom-right cell");
    expect_colours(cells[20][53], 0x07, "below the sample window");
    EXPECT_EQ("Y", cells[18][7].text);
    EXPECT_FALSE(tmux.cursor().visible);
    expect_esc_ends_it(tmux);
}

TEST_F(DesignerInTmux, AnswersEachKeyAndGivesTheTerminalBackOnEsc) {
    TmuxSession tmux(options_for(80, 25, reported_command()));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text(FIRST_SAMPLE_LINE, DRAW_TIMEOUT));

    struct Step {
        std::vector<std::string> keys; // tmux key names
        int fg, bg;
    };
    // Each step starts from where the one before ended. Ignored keys go first in their step,
    // so the step's result shows they were read and changed nothing.
    const Step steps[] = {
        {{"Down"}, 15, 1},   {{"Down"}, 0, 1}, // wraps from 15 to 0
        {{"Up"}, 15, 1},                       // and back
        {{"8"}, 15, 0},                        // main-keyboard digit
        {{"S-Up"}, 15, 15},                    // Shift+Up arrives as "8": wraps from 0 to 15
        {{"S-Down"}, 15, 0},                   // Shift+Down arrives as "2": wraps from 15 to 0
        {{"2"}, 15, 1},      {{"Left", "Right", "a", "F1", "Enter", "Up"}, 14, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.keys.back());
        ASSERT_TRUE(tmux.send_keys(step.keys));
        ASSERT_TRUE(wait_for_selection(tmux, step.fg, step.bg))
            << "expected " << step.fg << " on " << step.bg;
    }
    EXPECT_FALSE(tmux.pane_dead());

    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    const std::vector<std::string> words = wait_for_report(tmux);
    EXPECT_TRUE(contains(words, "status=0"));
    EXPECT_TRUE(contains(words, "icanon"));
    EXPECT_TRUE(contains(words, "echo"));
    EXPECT_FALSE(contains(words, "-icanon"));
    EXPECT_FALSE(contains(words, "-echo"));
    EXPECT_TRUE(tmux.cursor().visible);
}

TEST_F(DesignerInTmux, SitsInTheTopLeftCornerOfALargerTerminal) {
    TmuxSession tmux(options_for(100, 30, reported_command()));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text(FIRST_SAMPLE_LINE, DRAW_TIMEOUT));

    const std::vector<std::string> rows = tmux.capture_text();
    ASSERT_EQ(30u, rows.size());
    EXPECT_EQ(std::string(80 - sizeof TITLE + 1, ' ') + TITLE, rows[0]);
    EXPECT_EQ(std::string(80 - sizeof CREDIT + 1, ' ') + CREDIT, rows[24]);
    for (int row = 25; row < 30; ++row)
        EXPECT_EQ("", rows[row]) << "row " << row + 1;
    const std::vector<std::vector<TmuxCell>> cells = tmux.capture_cells();
    const TerminalColours title = map_attribute(0x1E, PALETTE_COLOURS);
    EXPECT_EQ(TmuxColour::palette(title.background), cells[0][79].background);
    EXPECT_NE(TmuxColour::palette(title.background), cells[0][80].background)
        << "the title row ends at column 80";

    tmux.send_keys({"Down"});
    EXPECT_TRUE(wait_for_selection(tmux, 15, 1));
    expect_esc_ends_it(tmux);
}

// A terminal smaller than the screen, and a screen smaller than the layout: the tool keeps
// answering and Esc still ends it.
TEST_F(DesignerInTmux, SmallTerminalOrScreenNeitherCrashesNorHangs) {
    struct Case {
        const char *name;
        int cols, rows;
        const char *text_mode; // empty: the standard 80 by 25 screen
        const char *visible;   // text that shows the tool is up
    };
    const Case cases[] = {
        {"60x20 terminal", 60, 20, "", "ForeGround"},
        // Every window but the whole screen is refused: the sample lands top left.
        {"60x20 screen", 80, 25, "60x20", "SAMPLE WINDOW"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TmuxOptions options = options_for(c.cols, c.rows, reported_command());
        if (*c.text_mode != '\0')
            options.env.push_back({"TEXT_MODE", c.text_mode});
        TmuxSession tmux(options);
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_text(c.visible, DRAW_TIMEOUT));
        ASSERT_TRUE(tmux.send_keys({"Down", "Up", "8", "2", "Left"}));
        EXPECT_FALSE(tmux.pane_dead());
        expect_esc_ends_it(tmux);
        unlink(report_.c_str());
    }
}

TEST_F(DesignerInTmux, ProcessesTwoThousandKeysSentAtOnce) {
    TmuxSession tmux(options_for(80, 25, reported_command()));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text(FIRST_SAMPLE_LINE, DRAW_TIMEOUT));

    // Each group of eight moves both selections on by one.
    const std::vector<std::string> group = {"Down", "2", "Down", "a", "Up", "8", "2", "Left"};
    const int groups = 250;
    std::vector<std::string> keys;
    for (int i = 0; i < groups; ++i)
        keys.insert(keys.end(), group.begin(), group.end());
    ASSERT_EQ(2000u, keys.size());
    ASSERT_TRUE(tmux.send_keys(keys));

    EXPECT_TRUE(tmux.wait_until(
        [&] {
            const std::vector<std::string> rows = tmux.capture_text();
            return rows.size() > 11 &&
                   rows[9].find(sample_line("Foreground: ", (14 + groups) % 16)) !=
                       std::string::npos &&
                   rows[10].find(sample_line("Background: ", (1 + groups) % 16)) !=
                       std::string::npos;
        },
        seconds(60)));
    expect_esc_ends_it(tmux);
}

// On a terminal without an alternate screen the last screen stays: it must be the cleared
// screen the tool ends with, not the tool's own.
TEST_F(DesignerInTmux, LeavesABlankScreenWhereThereIsNoAlternateScreen) {
    for (const char *term : {"linux", "vt100"}) {
        SCOPED_TRACE(term);
        TmuxOptions options = options_for(80, 25, reported_command());
        options.term = term;
        TmuxSession tmux(options);
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_text(TITLE, DRAW_TIMEOUT));
        ASSERT_EQ(tmux.display("#{alternate_on}"), "0");
        expect_esc_ends_it(tmux);
        std::string shown;
        EXPECT_TRUE(tmux.wait_until(
            [&] {
                shown.clear();
                for (const std::string &row : tmux.capture_text())
                    shown += row;
                return shown.empty();
            },
            KEY_TIMEOUT))
            << "still on the screen: " << shown;
        unlink(report_.c_str());
    }
}

// The tool clears its screen before it ends, so nothing of it stays: the shell's screen
// comes back as it was, and the shell goes on right below its own last line.
TEST_F(DesignerInTmux, LeavesTheShellsScreenAsItWas) {
    TmuxSession tmux(options_for(
        80, 25, "echo before; " + std::string(DESIGNER_PROGRAM) + "; echo after; exec sleep 60"));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text(FIRST_SAMPLE_LINE, DRAW_TIMEOUT));
    ASSERT_TRUE(tmux.send_keys({"Escape"}));
    ASSERT_TRUE(tmux.wait_for_text("after", EXIT_TIMEOUT));
    const std::vector<std::string> rows = tmux.capture_text();
    ASSERT_EQ(25u, rows.size());
    EXPECT_EQ("before", rows[0]);
    EXPECT_EQ("after", rows[1]);
    for (size_t row = 2; row < rows.size(); ++row)
        EXPECT_EQ("", rows[row]) << "row " << row + 1;
}

// Keys pasted in bursts, with the kernel's line-editing and signal keys among them: none of
// them is taken by the terminal, every Down is counted, and only Esc ends the tool.
TEST_F(DesignerInTmux, BurstsWithEditingAndSignalKeysLoseNothing) {
    TmuxSession tmux(options_for(80, 25, reported_command()));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text(FIRST_SAMPLE_LINE, DRAW_TIMEOUT));

    // Down, then Backspace (DEL), Ctrl+U, Ctrl+C, Ctrl+\ and Ctrl+Z, which the tool ignores.
    const std::string down = "\x1b[B";
    const std::string group = down + "\x7f" + down + "\x15" + down + "\x03" + down + "\x1c" + down +
                              "\x1a" + down + "\x08";
    const int downs_per_group = 6;
    const size_t burst_bytes = 12 * 1024;
    const int bursts = 4;
    int downs = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        std::string text;
        while (text.size() + group.size() <= burst_bytes) {
            text += group;
            downs += downs_per_group;
        }
        ASSERT_TRUE(tmux.send_text(text));
    }
    // Then a "2" (Shift+Down: the background one down) marks the end of the bursts. Keys are
    // acted on in order, so once the background shows it every Down before it has been
    // counted; the foreground alone could show the expected value on the way there, every 16
    // Downs, with thousands of keys still queued in front of the Esc below.
    ASSERT_TRUE(tmux.send_text("2"));
    // The first screen has foreground 14 and background 1 selected.
    EXPECT_TRUE(wait_for_selection(tmux, (14 + downs) % 16, 2, BURST_TIMEOUT))
        << downs << " Downs sent";
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_FALSE(std::ifstream(report_).good()) << "the tool ended without an Esc";
    expect_esc_ends_it(tmux);
}

// When the terminal goes away the tool must end, not read a dead keyboard in a busy loop:
// also when the hang-up signal is ignored and only the failing reads tell.
TEST_F(DesignerInTmux, EndsWhenTheTerminalGoesAway) {
    const std::string commands[] = {designer_command(), "trap '' HUP; " + designer_command()};
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        TmuxSession tmux(options_for(80, 25, command));
        ASSERT_TRUE(tmux.started()) << tmux.error();
        ASSERT_TRUE(tmux.wait_for_text(FIRST_SAMPLE_LINE, DRAW_TIMEOUT));
        const int pid = tmux.pane_pid(); // the shell replaced itself with the tool
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(process_ended(pid));

        ASSERT_TRUE(tmux.tmux({"kill-server"}));
        const auto deadline = std::chrono::steady_clock::now() + seconds(10);
        while (!process_ended(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(20));
        EXPECT_TRUE(process_ended(pid));
        if (!process_ended(pid))
            kill(pid, SIGKILL); // do not leave a spinning process behind
    }
}

} // namespace
