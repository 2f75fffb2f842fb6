// SPDX-License-Identifier: MIT
// The presenter under the terminal descriptions people use: the colour tool's screens and
// random frames, fed into the test terminal emulator, must show every cell as that kind of
// terminal can: direct-colour ones the VGA colours themselves, 256-colour ones the nearest
// fixed palette entries, 8-colour ones the ANSI colours with bold for bright foregrounds,
// monochrome ones reverse video for coloured backgrounds. Terminals that cannot blink show
// attribute bit 7 as the bright background where they have the colours for it. A 256-colour
// terminal whose environment says it shows any RGB colour (COLORTERM) gets the VGA colours
// themselves too.
#include "terminal/presenter.h"

#include "platform/text_screen.h"

#include "terminal/glyph_map.h"
#include "terminal/pen.h"
#include "terminal/terminal_caps.h"
#include "tests/support/loaded_caps.h"
#include "tests/support/vt_emulator.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

constexpr USHORT CURSOR_HIDDEN = 0xFFFF;
constexpr UCHAR NORMAL = 0x07;
constexpr UCHAR SELECTED = 0x70;
constexpr int COLS = 80;
constexpr int ROWS = 25;

// How a kind of terminal shows colours, and so what the test can ask of it.
enum class Kind {
    DIRECT,  // setaf/setab take RGB: the VGA colours exactly
    PALETTE, // 256 colours: the nearest fixed entries (16-255), near the VGA colours
    // 8 colours: the ANSI colours of the same name, bright foregrounds bold. Backgrounds
    // 8-15 cannot be shown (they look like 0-7), and brown is the theme's dark yellow.
    EIGHT,
    // No colours: coloured backgrounds in reverse video, bright foregrounds bold; which colour
    // is which cannot be seen.
    MONO,
};

struct TerminalType {
    const char *term;
    Kind kind;
    // Direct colour: the values below this one the description sends as palette indices.
    int palette_below = 0;
    // False where the bottom-right cell cannot be written without scrolling: wrapping at
    // once, with no way to turn the margins off or to insert.
    bool shows_corner = true;
    const char *colorterm = nullptr; // COLORTERM's value; nullptr: unset
};

const TerminalType TERMINAL_TYPES[] = {
    {"xterm-256color", Kind::PALETTE},
    {"tmux-256color", Kind::PALETTE},
    {"screen-256color", Kind::PALETTE},
    {"alacritty", Kind::PALETTE},
    {"kitty", Kind::PALETTE},
    {"st-256color", Kind::PALETTE},
    {"putty-256color", Kind::PALETTE},
    {"konsole-256color", Kind::PALETTE},
    {"vte-256color", Kind::PALETTE},
    {"ms-terminal", Kind::PALETTE},
    {"iterm2", Kind::PALETTE},
    {"mintty", Kind::PALETTE},
    {"rxvt-unicode-256color", Kind::PALETTE},
    {"xterm-256color", Kind::DIRECT, 0, true, "truecolor"},
    {"tmux-256color", Kind::DIRECT, 0, true, "24bit"},
    {"kitty", Kind::DIRECT, 0, true, "truecolor"},
    {"xterm-direct", Kind::DIRECT, 8},
    {"xterm-direct2", Kind::DIRECT, 8},
    {"xterm-direct16", Kind::DIRECT, 16},
    {"xterm-direct256", Kind::DIRECT, 256},
    {"linux", Kind::EIGHT},
    {"xterm-color", Kind::EIGHT},
    {"ansi", Kind::EIGHT},
    {"cons25", Kind::EIGHT},
    {"pcansi", Kind::EIGHT, 0, false},
    {"cygwin", Kind::EIGHT},
    {"vt100", Kind::MONO},
    {"xterm-mono", Kind::MONO},
};

// The VGA text palette, 0xRRGGBB.
constexpr int VGA[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The ANSI colour of each dark text colour's name (ANSI 1 is red, 4 blue).
constexpr int ANSI_OF[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// How far, in each channel, the 256-colour palette's nearest fixed entry may be from a
// VGA colour: the cube's levels (5F, 87, AF, D7, FF) and the grey ramp all come this close.
constexpr int PALETTE_DISTANCE = 12;
constexpr int FIRST_FIXED_ENTRY = 16; // entries 0-15 are redefined by themes

int channel_distance(int a, int b) {
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
    return most;
}

// Why the terminal's colour `shown` is not text colour `colour` on `type`, or empty.
std::string colour_fault(const TerminalType &type, int colour, int shown) {
    std::ostringstream fault;
    const int rgb = vt_colour_rgb(shown);
    switch (type.kind) {
    case Kind::DIRECT:
        // A value the description reserves for a palette index is sent one step of red
        // away: the theme's colour could be anything.
        if ((shown & VT_DIRECT_COLOUR) == 0 ||
            (VGA[colour] >= type.palette_below ? rgb != VGA[colour]
                                               : channel_distance(rgb, VGA[colour]) > 1))
            fault << "not RGB " << std::hex << VGA[colour];
        break;
    case Kind::PALETTE:
        if ((shown & VT_DIRECT_COLOUR) != 0 || shown < FIRST_FIXED_ENTRY ||
            channel_distance(rgb, VGA[colour]) > PALETTE_DISTANCE)
            fault << "not a fixed entry near " << std::hex << VGA[colour];
        break;
    case Kind::EIGHT:
        if (shown != ANSI_OF[colour & 7])
            fault << "not ANSI " << ANSI_OF[colour & 7];
        break;
    case Kind::MONO:
        if (shown != -1)
            fault << "a colour on a terminal without colours";
        break;
    }
    if (fault.tellp() > 0)
        fault << " but " << shown << " (rgb " << std::hex << rgb << ")";
    return fault.str();
}

// What the emulator shows at a cell differs from how `type` can show `cell`: a description
// of the difference, or empty. A blank's foreground, bold and blink show nothing, except
// under a visible cursor.
std::string cell_fault(const TerminalType &type, bool blinks, Cell cell, const VtCell &shown,
                       bool under_cursor) {
    const int foreground = cell.attribute & 0x0F;
    const bool bit7 = (cell.attribute & 0x80) != 0;
    int background = (cell.attribute >> 4) & 0x07;
    const bool has_16_colours = type.kind == Kind::DIRECT || type.kind == Kind::PALETTE;
    if (bit7 && !blinks && has_16_colours)
        background += 8;
    const char32_t glyph = glyph_unicode(cell.glyph);
    const bool blank = glyph == U' ';
    std::ostringstream fault;
    if (shown.glyph != glyph)
        fault << "glyph U+" << std::hex << shown.glyph << " for U+" << glyph << std::dec << "; ";
    const std::string background_fault = colour_fault(type, background, shown.background);
    if (!background_fault.empty())
        fault << "background " << background << ": " << background_fault << "; ";
    const bool reverse = type.kind == Kind::MONO && background != 0;
    if (shown.reverse != reverse)
        fault << "reverse " << shown.reverse << "; ";
    if (!blank || under_cursor) {
        const std::string foreground_fault = colour_fault(type, foreground, shown.foreground);
        if (!foreground_fault.empty())
            fault << "foreground " << foreground << ": " << foreground_fault << "; ";
        const bool bold = (type.kind == Kind::EIGHT || type.kind == Kind::MONO) && foreground >= 8;
        if (shown.bold != bold)
            fault << "bold " << shown.bold << "; ";
        if (shown.blink != (bit7 && blinks))
            fault << "blink " << shown.blink << "; ";
    }
    return fault.str();
}

// The presenter as the session sets it up, the screen it shows and the terminal it shows it on.
struct Rig {
    TerminalType type;
    TerminalCaps caps;
    Presenter presenter;
    TextScreen screen;
    VtEmulator vt;

    explicit Rig(const TerminalType &terminal) : type(terminal), caps(load_caps(terminal.term)) {
        presenter.caps = &caps;
        presenter.colours = colour_scheme_for(caps, terminal.colorterm);
        presenter.unicode = true;
        screen_set_text_mode(screen, COLS, ROWS);
        resize(COLS, ROWS);
    }

    void resize(int cols, int rows) {
        vt = vt_make(cols, rows, caps.am, caps.xenl, caps.bce);
        presenter_reset(presenter, cols, rows);
    }

    size_t frame() {
        std::string bytes;
        presenter_frame(presenter, screen_view(screen), bytes);
        screen_mark_clean(screen);
        vt_feed(vt, bytes);
        return bytes.size();
    }

    void write(int row, int col, const std::string &text, UCHAR attribute) {
        screen_write_chars(screen, text.data(), static_cast<USHORT>(text.size()),
                           static_cast<USHORT>(row), static_cast<USHORT>(col), attribute);
    }
    void fill(int row, int col, int count, UCHAR glyph, UCHAR attribute) {
        screen_write_cells(screen, Cell{glyph, attribute}, static_cast<USHORT>(count),
                           static_cast<USHORT>(row), static_cast<USHORT>(col));
    }

    // The emulated terminal shows the screen as this kind of terminal can.
    ::testing::AssertionResult shows_screen() const {
        if (!vt.strange.empty())
            return ::testing::AssertionFailure()
                   << "not understood: " << ::testing::PrintToString(vt.strange);
        if (vt.wrap_scrolls != 0)
            return ::testing::AssertionFailure() << "writing scrolled the terminal";
        const bool blinks = !caps.blink.empty();
        const bool cursor_shown = screen.cursor_shape.attr != CURSOR_HIDDEN &&
                                  screen.cursor_row < vt.rows && screen.cursor_col < vt.cols;
        for (int row = 0; row < vt.rows; ++row) {
            for (int col = 0; col < vt.cols; ++col) {
                if (!type.shows_corner && row == vt.rows - 1 && col == vt.cols - 1)
                    continue;
                Cell cell{' ', NORMAL};
                if (row < screen.rows && col < screen.cols)
                    cell = view_cell(screen_view(screen), row, col);
                const bool under_cursor =
                    cursor_shown && row == screen.cursor_row && col == screen.cursor_col;
                const std::string fault =
                    cell_fault(type, blinks, cell, vt_cell(vt, row, col), under_cursor);
                if (!fault.empty())
                    return ::testing::AssertionFailure()
                           << "cell " << row << "," << col << " attribute 0x" << std::hex
                           << int(cell.attribute) << std::dec << ": " << fault;
            }
        }
        if (cursor_shown && (!vt.cursor_visible || vt.wrap_pending || vt.row != screen.cursor_row ||
                             vt.col != screen.cursor_col))
            return ::testing::AssertionFailure() << "the cursor is not where the screen has it";
        return ::testing::AssertionSuccess();
    }
};

// What a person sees of a cell's colours and modes.
struct Seen {
    int foreground, background;
    bool bold, blink, reverse;
    bool operator==(const Seen &other) const {
        return foreground == other.foreground && background == other.background &&
               bold == other.bold && blink == other.blink && reverse == other.reverse;
    }
};
Seen seen(const VtEmulator &vt, int row, int col) {
    const VtCell &cell = vt_cell(vt, row, col);
    return {vt_colour_rgb(cell.foreground), vt_colour_rgb(cell.background), cell.bold, cell.blink,
            cell.reverse};
}

const char *const NAMES[16] = {"BLACK",    "BLUE",         "GREEN",      "CYAN",
                               "RED",      "MAGENTA",      "BROWN",      "WHITE",
                               "DARKGRAY", "LIGHTBLUE",    "LIGHTGREEN", "LIGHTCYAN",
                               "LIGHTRED", "LIGHTMAGENTA", "YELLOW",     "BRIGHTWHITE"};
constexpr int FOREGROUND_LIST_COL = 7;
constexpr int BACKGROUND_LIST_COL = 29;
constexpr int FIRST_NAME_ROW = 4;
constexpr int SAMPLE_LEFT = 53;
constexpr int SAMPLE_TOP = 4;

// The colour tool's screen for a selection, as it draws it.
void draw_designer(Rig &rig, int foreground, int background) {
    const std::string title = "Velmora/2 Version 1.0";
    const std::string footer = "Colour designer - text console demonstration";
    rig.fill(0, 0, COLS, ' ', 0x1E);
    rig.write(0, COLS - static_cast<int>(title.size()), title, 0x1E);
    rig.write(2, 6, "ForeGround", 0x1F);
    rig.write(2, 28, "BackGround", 0x1F);
    for (int i = 0; i < 16; ++i) {
        rig.write(FIRST_NAME_ROW + i, FOREGROUND_LIST_COL, NAMES[i],
                  i == foreground ? SELECTED : NORMAL);
        rig.write(FIRST_NAME_ROW + i, BACKGROUND_LIST_COL, NAMES[i],
                  i == background ? SELECTED : NORMAL);
    }
    const UCHAR sample = static_cast<UCHAR>(background * 16 + foreground);
    for (int row = SAMPLE_TOP; row < SAMPLE_TOP + 16; ++row)
        rig.fill(row, SAMPLE_LEFT, 25, ' ', sample);
    rig.write(7, 54, "SAMPLE WINDOW", sample);
    rig.fill(22, 0, COLS, ' ', 0x1F);
    rig.write(22, 0, "Use \x18 \x19 to change foreground, SHIFT \x18 \x19 to change background",
              0x1F);
    rig.fill(23, 0, COLS, ' ', 0x1B);
    rig.write(23, 0, "To Quit, use <ESC> key", 0x1B);
    rig.fill(24, 0, COLS, ' ', 0x1E);
    // Its last letter is the bottom-right cell.
    rig.write(24, COLS - static_cast<int>(footer.size()), footer, 0x1E);
    screen_set_cursor_shape(rig.screen, VIOCURSORINFO{0, 0, 0, CURSOR_HIDDEN});
}

void PrintTo(const TerminalType &type, std::ostream *out) {
    *out << type.term;
    if (type.colorterm != nullptr)
        *out << " with COLORTERM=" << type.colorterm;
}

class TerminalTypeTest : public ::testing::TestWithParam<TerminalType> {};

std::string test_name(const ::testing::TestParamInfo<TerminalType> &info) {
    std::string name = info.param.term;
    if (info.param.colorterm != nullptr)
        name += std::string("_") + info.param.colorterm;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TerminalTypeTest, ::testing::ValuesIn(TERMINAL_TYPES),
                         test_name);

// The types with 16 colours or more; 8 colours and fewer cannot show backgrounds 8-15.
std::vector<TerminalType> sixteen_colour_types() {
    std::vector<TerminalType> types;
    for (const TerminalType &type : TERMINAL_TYPES)
        if (type.kind == Kind::DIRECT || type.kind == Kind::PALETTE)
            types.push_back(type);
    return types;
}

class SixteenColourTypeTest : public TerminalTypeTest {};
INSTANTIATE_TEST_SUITE_P(Descriptions, SixteenColourTypeTest,
                         ::testing::ValuesIn(sixteen_colour_types()), test_name);

TEST_P(TerminalTypeTest, DesignerScreensShowAsTheTerminalCan) {
    Rig rig(GetParam());
    const struct {
        int foreground, background;
    } selections[] = {{14, 1}, {15, 1}, {14, 9}, {1, 9}, {9, 1}, {0, 15}, {15, 15}, {7, 0}, {6, 8}};
    for (const auto &selection : selections) {
        draw_designer(rig, selection.foreground, selection.background);
        rig.frame();
        ASSERT_TRUE(rig.shows_screen())
            << "foreground " << selection.foreground << ", background " << selection.background;
        // The selected names are marked on every kind of terminal, monochrome ones included.
        const Seen plain = seen(rig.vt, FIRST_NAME_ROW, FOREGROUND_LIST_COL + 1);
        const Seen marked =
            seen(rig.vt, FIRST_NAME_ROW + selection.foreground, FOREGROUND_LIST_COL + 1);
        if (selection.foreground != 0) {
            EXPECT_FALSE(plain == marked) << "the selected foreground name is not marked";
        }
        EXPECT_FALSE(
            seen(rig.vt, FIRST_NAME_ROW + selection.background, BACKGROUND_LIST_COL) ==
            seen(rig.vt, FIRST_NAME_ROW + (selection.background + 1) % 16, BACKGROUND_LIST_COL))
            << "the selected background name is not marked";
    }
}

// The 16 backgrounds the tool lists all look different in the sample window, whether bit 7
// blinks or brightens the background.
TEST_P(SixteenColourTypeTest, SixteenBackgroundsLookDifferent) {
    Rig rig(GetParam());
    std::vector<Seen> samples;
    for (int background = 0; background < 16; ++background) {
        draw_designer(rig, 14, background);
        rig.frame();
        ASSERT_TRUE(rig.shows_screen()) << "background " << background;
        samples.push_back(seen(rig.vt, 7, 55)); // a letter of "SAMPLE WINDOW"
    }
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            EXPECT_FALSE(samples[a] == samples[b]) << NAMES[a] << " and " << NAMES[b];
}

TEST_P(TerminalTypeTest, RandomFramesShowAsTheTerminalCan) {
    Rig rig(GetParam());
    std::mt19937 random(0xC0105);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const UCHAR glyphs[] = {' ', 0, 'a', 'Z', 0xC4, 0xB3, 0xDB, 0x18, 0xFE};
    const struct { int cols, rows; } sizes[] = {{80, 25}, {100, 30}, {70, 20}};
    for (int frame = 0; frame < 200; ++frame) {
        for (int changes = below(6); changes > 0; --changes) {
            const UCHAR attribute = static_cast<UCHAR>(below(256));
            switch (below(4)) {
            case 0: {
                std::string text;
                for (int n = 1 + below(20); n > 0; --n)
                    text += static_cast<char>(glyphs[below(static_cast<int>(sizeof glyphs))]);
                rig.write(below(ROWS), below(COLS), text, attribute);
                break;
            }
            case 1:
                rig.fill(below(ROWS), below(COLS), 1 + below(120), glyphs[below(2)], attribute);
                break;
            case 2: // the bottom-right cell and its neighbours
                rig.write(ROWS - 1, COLS - 1 - below(3), "xy", attribute);
                break;
            default:
                screen_set_cursor(rig.screen, below(ROWS), below(COLS));
                screen_set_cursor_shape(
                    rig.screen, VIOCURSORINFO{14, 15, 0, below(2) ? USHORT(0) : CURSOR_HIDDEN});
            }
        }
        if (below(50) == 0) {
            const auto size = sizes[below(3)];
            rig.resize(size.cols, size.rows);
        }
        rig.frame();
        ASSERT_TRUE(rig.shows_screen()) << "frame " << frame;
    }
}

// Rows the screen moved: full-width rows, a window narrower than the screen, up and down,
// several lines at once, several scrolls in one frame, on terminals of other sizes. The
// terminal must show the screen exactly whether the presenter moved its rows or painted
// them, and where its description can scroll, moving them costs less than painting.
struct ScrollStep {
    int top, left, bottom, right, lines;
    bool up;
};
struct ScrollCase {
    const char *name;
    std::vector<ScrollStep> steps;
    bool window;      // a green window on a blank screen, not text everywhere
    bool text_beside; // text beside the window's rows: it cannot go with a full-width scroll
    int terminal_cols, terminal_rows;
    bool pays; // where the terminal can scroll, the frame costs less than painting
};

const ScrollCase SCROLL_CASES[] = {
    {"screen_up_one", {{0, 0, 24, 79, 1, true}}, false, false, 80, 25, true},
    {"screen_up_three", {{0, 0, 24, 79, 3, true}}, false, false, 80, 25, true},
    {"screen_down_two", {{0, 0, 24, 79, 2, false}}, false, false, 80, 25, true},
    {"rows_up_one", {{2, 0, 15, 79, 1, true}}, false, false, 80, 25, true},
    {"rows_down_four", {{5, 0, 20, 79, 4, false}}, false, false, 80, 25, true},
    {"window_up_one", {{2, 4, 11, 63, 1, true}}, true, false, 80, 25, true},
    {"window_down_two", {{2, 4, 11, 63, 2, false}}, true, false, 80, 25, true},
    {"window_with_text_beside", {{2, 4, 11, 63, 1, true}}, true, true, 80, 25, false},
    {"up_down_and_up_again",
     {{0, 0, 24, 79, 1, true}, {3, 0, 9, 79, 1, false}, {0, 0, 24, 79, 2, true}},
     false,
     false,
     80,
     25,
     false},
    {"on_a_larger_terminal", {{0, 0, 24, 79, 1, true}}, false, false, 100, 30, false},
    {"on_a_smaller_terminal", {{0, 0, 24, 79, 2, true}}, false, false, 70, 20, true},
};

// The same screen and the same changes on two rigs: one presents with the scrolls the
// screen kept, the other as if it had kept none.
struct ScrollPair {
    Rig with, without;
    std::mt19937 random{0x5C0};

    explicit ScrollPair(const TerminalType &type) : with(type), without(type) {}
    void both(const std::function<void(Rig &)> &change) {
        change(with);
        change(without);
    }
    void random_line(int row, int left, int width, UCHAR attribute) {
        std::string text;
        for (int col = 0; col < width; ++col)
            text += static_cast<char>(random() % 3 == 0 ? ' ' : 'a' + random() % 26);
        both([&](Rig &rig) { rig.write(row, left, text, attribute); });
    }
};

TEST_P(TerminalTypeTest, ScrolledFramesShowTheScreen) {
    constexpr UCHAR WINDOW = 0x2F; // bright white on green
    const TerminalCaps caps = load_caps(GetParam().term);
    const bool can_scroll = !caps.csr.empty() && (!caps.ind.empty() || !caps.indn.empty()) &&
                            (!caps.ri.empty() || !caps.rin.empty());
    for (const ScrollCase &test : SCROLL_CASES) {
        SCOPED_TRACE(test.name);
        ScrollPair pair(GetParam());
        pair.both([&](Rig &rig) { rig.resize(test.terminal_cols, test.terminal_rows); });
        for (int row = 0; row < ROWS; ++row) {
            if (!test.window)
                pair.random_line(row, 0, COLS, static_cast<UCHAR>(0x10 + row));
            else if (row >= 2 && row <= 11)
                pair.random_line(row, 4, 60, WINDOW);
            if (test.text_beside)
                pair.random_line(row, 0, 4, NORMAL);
        }
        pair.both([](Rig &rig) { rig.frame(); });
        for (const ScrollStep &step : test.steps) {
            const Cell fill{' ', test.window ? WINDOW : static_cast<UCHAR>(0x1E)};
            pair.both([&](Rig &rig) {
                if (step.up)
                    screen_scroll_up(rig.screen, step.top, step.left, step.bottom, step.right,
                                     step.lines, fill);
                else
                    screen_scroll_down(rig.screen, step.top, step.left, step.bottom, step.right,
                                       step.lines, fill);
            });
            pair.random_line(step.up ? step.bottom : step.top, step.left,
                             (step.right - step.left + 1) / 2, fill.attribute);
        }
        pair.without.screen.scroll_count = 0;
        const size_t with_bytes = pair.with.frame();
        const size_t without_bytes = pair.without.frame();
        ASSERT_TRUE(pair.with.shows_screen());
        ASSERT_TRUE(pair.without.shows_screen());
        if (can_scroll && test.pays) {
            EXPECT_LT(with_bytes * 2, without_bytes) << "moving rows pays on this terminal";
        }
        EXPECT_LE(with_bytes, without_bytes) << "a scroll is used only where it pays";
    }
}

// The description read as direct colour: the exact VGA colours go out as RGB.
TEST(DirectColour, XtermDirectShowsEveryAttributeInTheVgaColours) {
    Rig rig(TerminalType{"xterm-direct", Kind::DIRECT, 8});
    for (int attribute = 0; attribute < 256; ++attribute)
        rig.fill(attribute / 16, (attribute % 16) * 2, 2, 'x', static_cast<UCHAR>(attribute));
    rig.frame();
    ASSERT_TRUE(rig.shows_screen());
    // Blue, brown and bright white exactly, not palette indices read as RGB.
    const VtCell &title = vt_cell(rig.vt, 0x1E / 16, (0x1E % 16) * 2);
    EXPECT_EQ(title.foreground, VT_DIRECT_COLOUR | 0xFFFF55);
    EXPECT_EQ(title.background, VT_DIRECT_COLOUR | 0x0000AA);
    EXPECT_EQ(vt_cell(rig.vt, 0x06 / 16, 0x06 % 16 * 2).foreground, VT_DIRECT_COLOUR | 0xAA5500);
    // xterm-direct sends 0 as palette index 0, the theme's black: black goes one step of red
    // away instead.
    EXPECT_EQ(vt_cell(rig.vt, 0, 0).foreground, VT_DIRECT_COLOUR | 0x010000);
}

TEST(DirectColour, DescriptionsAreReadAsDirectOnlyWhereTheyTakeRgb) {
    const struct {
        const char *term;
        bool rgb;
        int rgb_minimum;
    } cases[] = {{"xterm-direct", true, 8},    {"xterm-direct2", true, 8},
                 {"xterm-direct16", true, 16}, {"xterm-direct256", true, 256},
                 {"xterm-256color", false, 0}, {"kitty", false, 0},
                 {"linux", false, 0},          {"vt100", false, 0}};
    for (const auto &test : cases) {
        const TerminalCaps caps = load_caps(test.term);
        EXPECT_EQ(caps.rgb, test.rgb) << test.term;
        EXPECT_EQ(caps.rgb_minimum, test.rgb_minimum) << test.term;
    }
}

} // namespace
