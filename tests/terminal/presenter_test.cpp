// SPDX-License-Identifier: MIT
// The presenter against real terminal descriptions: every frame is fed into a test terminal
// emulator, which must then show what the emulated screen looks like, cell for cell, and
// what a frame costs where the cost is the point (invisible changes, erases, renditions).
#include "terminal/presenter.h"

#include "platform/text_screen.h"

#include "terminal/glyph_map.h"
#include "terminal/pen.h"
#include "terminal/terminal_caps.h"
#include "tests/support/expected_cell.h"
#include "tests/support/loaded_caps.h"
#include "tests/support/tested_descriptions.h"
#include "tests/support/vt_emulator.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

constexpr UCHAR NORMAL = 0x07;
constexpr USHORT CURSOR_HIDDEN = 0xFFFF;

const DescribedTerminal COLOUR_TERMINALS[] = {{"xterm-256color", nullptr},
                                              {"tmux-256color", nullptr},
                                              {"screen", nullptr},
                                              {"linux", nullptr}};

// A presenter, the screen it presents and the emulated terminal it presents to.
struct Rig {
    TerminalCaps caps;
    ExpectedColours colours; // how the terminal should show them
    Presenter presenter;
    TextScreen screen;
    VtEmulator vt;
    std::string last; // the bytes of the last frame

    Rig(const TerminalCaps &description, int screen_cols, int screen_rows, int terminal_cols,
        int terminal_rows, bool unicode = true, const char *colorterm = nullptr)
        : caps(description), colours(expected_colours(caps, says_truecolor(colorterm))) {
        presenter.caps = &caps;
        presenter.colours = colour_scheme_for(caps, colorterm); // as the session does
        presenter.unicode = unicode;
        screen_set_text_mode(screen, screen_cols, screen_rows);
        resize(terminal_cols, terminal_rows);
    }

    // A terminal of the new size still showing something else: the presenter must not
    // rely on it.
    void resize(int terminal_cols, int terminal_rows) {
        vt = vt_make(terminal_cols, terminal_rows, caps.am, caps.xenl, caps.bce);
        vt_feed(vt, "stale text");
        for (VtCell &cell : vt.cells) {
            cell.glyph = U'#';
            cell.background = 3;
        }
        vt.pen.background = 5;
        vt.scrolls = 0; // the stale text's own, on a tiny terminal
        vt.wrap_scrolls = 0;
        presenter_reset(presenter, terminal_cols, terminal_rows);
    }

    const std::string &frame() {
        last.clear();
        presenter_frame(presenter, screen_view(screen), last);
        screen_mark_clean(screen);
        vt_feed(vt, last);
        return last;
    }

    void write(int row, int col, const std::string &text, UCHAR attribute) {
        screen_write_chars(screen, text.data(), static_cast<USHORT>(text.size()),
                           static_cast<USHORT>(row), static_cast<USHORT>(col), attribute);
    }
    void fill(int row, int col, int count, UCHAR glyph, UCHAR attribute) {
        screen_write_cells(screen, Cell{glyph, attribute}, static_cast<USHORT>(count),
                           static_cast<USHORT>(row), static_cast<USHORT>(col));
    }
    void fill_block(int top, int left, int rows, int cols, UCHAR glyph, UCHAR attribute) {
        for (int row = top; row < top + rows; ++row)
            fill(row, left, cols, glyph, attribute);
    }
    void cursor_shape(USHORT start, USHORT end, USHORT attr = 0) {
        screen_set_cursor_shape(screen, VIOCURSORINFO{start, end, 0, attr});
    }
    void hide_cursor() { cursor_shape(0, 0, CURSOR_HIDDEN); }
};

// What the terminal should show at (row, col) differs from what the emulator shows: a
// description of the difference, or empty.
std::string cell_difference(const Rig &rig, int row, int col, bool under_cursor) {
    const TextScreen &screen = rig.screen;
    Cell cell{' ', NORMAL};
    if (row < screen.rows && col < screen.cols)
        cell = screen_cell(screen, row, col);
    const std::string difference =
        cell_difference(vt_cell(rig.vt, row, col),
                        expected_cell(cell, rig.colours, rig.presenter.unicode), under_cursor);
    if (difference.empty())
        return difference;
    return "cell " + std::to_string(row) + "," + std::to_string(col) + ": " + difference;
}

bool cursor_hidden(const TextScreen &screen) {
    return screen.cursor_shape.attr == CURSOR_HIDDEN;
}

// Whether a terminal `cols` wide can show its bottom-right cell: writing it scrolls one that
// wraps at once after the last column (am without xenl), unless it can turn its margins off
// or write the cell to the left and push it into place by inserting another (ansi, cons25).
bool corner_writable(const TerminalCaps &caps, int cols) {
    if (!caps.am || caps.xenl || (!caps.rmam.empty() && !caps.smam.empty()))
        return true;
    const bool inserts =
        (!caps.smir.empty() && !caps.rmir.empty()) || !caps.ich1.empty() || !caps.ich.empty();
    return inserts && cols > 1;
}

// The emulated terminal shows the screen: every cell's look, the cursor, nothing scrolled,
// nothing sent that the emulator did not understand. `skip_corner` leaves out the
// bottom-right cell, as does a terminal that cannot write it.
::testing::AssertionResult shows_screen(const Rig &rig, bool skip_corner = false) {
    const VtEmulator &vt = rig.vt;
    skip_corner = skip_corner || !corner_writable(rig.caps, vt.cols);
    if (!vt.strange.empty())
        return ::testing::AssertionFailure()
               << "not understood: " << ::testing::PrintToString(vt.strange);
    if (vt.wrap_scrolls != 0)
        return ::testing::AssertionFailure() << "writing scrolled the terminal";
    const TextScreen &screen = rig.screen;
    const bool cursor_shown =
        !cursor_hidden(screen) && screen.cursor_row < vt.rows && screen.cursor_col < vt.cols;
    for (int row = 0; row < vt.rows; ++row) {
        for (int col = 0; col < vt.cols; ++col) {
            if (skip_corner && row == vt.rows - 1 && col == vt.cols - 1)
                continue;
            const bool under_cursor =
                cursor_shown && row == screen.cursor_row && col == screen.cursor_col;
            const std::string difference = cell_difference(rig, row, col, under_cursor);
            if (!difference.empty())
                return ::testing::AssertionFailure() << difference;
        }
    }
    if (cursor_shown) {
        if (!vt.cursor_visible || vt.wrap_pending || vt.row != screen.cursor_row ||
            vt.col != screen.cursor_col)
            return ::testing::AssertionFailure()
                   << "cursor wanted at " << screen.cursor_row << "," << screen.cursor_col
                   << " visible; shows " << vt.row << "," << vt.col << " visible "
                   << vt.cursor_visible;
    } else if (!rig.caps.civis.empty() && vt.cursor_visible) {
        return ::testing::AssertionFailure() << "the cursor should be hidden";
    }
    return ::testing::AssertionSuccess();
}

class PresenterTest : public ::testing::TestWithParam<DescribedTerminal> {
  protected:
    TerminalCaps caps = load_caps(GetParam().term);
    const char *colorterm = GetParam().colorterm;
};

std::string test_name(const ::testing::TestParamInfo<DescribedTerminal> &info) {
    return described_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PresenterTest, ::testing::ValuesIn(TESTED_TERMINALS),
                         test_name);

// A few of the terminals with colours, where what a colour change costs is measured.
class ColourPresenterTest : public PresenterTest {};
INSTANTIATE_TEST_SUITE_P(Terminals, ColourPresenterTest, ::testing::ValuesIn(COLOUR_TERMINALS),
                         test_name);

struct Step {
    const char *what;
    std::function<void(Rig &)> change;
};

// Screens and changes of the kinds programs make, each checked on the terminal.
const std::vector<Step> &steps() {
    static const std::vector<Step> table = {
        {"first frame", [](Rig &) {}},
        {"text", [](Rig &r) { r.write(2, 5, "Hello, world", 0x1E); }},
        {"row of a new background", [](Rig &r) { r.fill(10, 0, 80, ' ', 0x40); }},
        {"block of a new background", [](Rig &r) { r.fill_block(12, 20, 11, 25, ' ', 0x20); }},
        {"blanks' foreground only", [](Rig &r) { r.fill_block(12, 20, 11, 25, ' ', 0x2E); }},
        {"glyph into a blank whose foreground changed", [](Rig &r) { r.write(15, 30, "A", 0x2E); }},
        {"all three blanks",
         [](Rig &r) {
             r.fill(3, 0, 1, 0, 0x17);
             r.fill(3, 1, 1, 255, 0x17);
             r.fill(3, 2, 1, ' ', 0x17);
         }},
        {"box, arrows, shades",
         [](Rig &r) { r.write(4, 10, "\xC9\xCD\xCD\xBB\x18\x19\xB0\xB1\xB2\xDB", 0x3F); }},
        {"bright and blinking",
         [](Rig &r) {
             r.write(5, 0, "bright", 0x0F);
             r.write(5, 7, "blink", 0x8C);
             r.write(5, 13, "both", 0xFA);
         }},
        {"back to normal", [](Rig &r) { r.write(5, 0, "plain text here", NORMAL); }},
        {"last column", [](Rig &r) { r.write(6, 75, "ABCDE", 0x4E); }},
        {"after the last column", [](Rig &r) { r.write(7, 0, "next", 0x1F); }},
        {"bottom-right cell", [](Rig &r) { r.write(24, 78, "YZ", 0x5F); }},
        {"a block cursor elsewhere",
         [](Rig &r) {
             r.cursor_shape(0, 15);
             screen_set_cursor(r.screen, 8, 40);
         }},
        {"an underline cursor", [](Rig &r) { r.cursor_shape(14, 15); }},
        {"hidden cursor, moved",
         [](Rig &r) {
             r.hide_cursor();
             screen_set_cursor(r.screen, 20, 3);
         }},
        {"scrolled region",
         [](Rig &r) {
             screen_scroll_up(r.screen, 2, 0, 15, 79, 3, Cell{' ', 0x61});
         }},
        {"shown again",
         [](Rig &r) {
             r.cursor_shape(14, 15);
             screen_set_cursor(r.screen, 0, 0);
         }},
        {"clear to normal", [](Rig &r) { r.fill_block(0, 0, 25, 80, ' ', NORMAL); }},
    };
    return table;
}

TEST_P(PresenterTest, EveryStepShowsTheScreenOnTerminalsOfEverySize) {
    struct Size {
        int cols, rows;
    };
    for (const Size size :
         {Size{80, 25}, Size{100, 30}, Size{60, 20}, Size{80, 24}, Size{1, 25}, Size{1, 1}}) {
        for (const bool unicode : {true, false}) {
            Rig rig(caps, 80, 25, size.cols, size.rows, unicode, colorterm);
            for (const Step &step : steps()) {
                step.change(rig);
                rig.frame();
                ASSERT_TRUE(shows_screen(rig)) << step.what << " on " << size.cols << "x"
                                               << size.rows << (unicode ? "" : " in ASCII");
            }
        }
    }
}

TEST_P(PresenterTest, RandomChangesOverManyFramesShowTheScreen) {
    std::mt19937 random(0x5EED);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<UCHAR> glyphs = {' ',  0,    255,  'a',  'Z',  '7',
                                       0xC4, 0xB3, 0xDB, 0x18, 0x19, 0xFE};
    const std::vector<UCHAR> attributes = {0x07, 0x17, 0x1E, 0x70, 0x4F,
                                           0x0F, 0x8E, 0x2A, 0x00, 0x77};
    auto attribute = [&]() {
        return below(3) == 0 ? static_cast<UCHAR>(below(256)) : attributes[below(10)];
    };
    struct Size {
        int cols, rows;
    };
    const Size sizes[] = {{80, 25}, {100, 30}, {70, 20}};
    for (const bool unicode : {true, false}) {
        Rig rig(caps, 80, 25, 80, 25, unicode, colorterm);
        for (int frame = 0; frame < 300; ++frame) {
            const int changes = below(6);
            for (int i = 0; i < changes; ++i) {
                switch (below(6)) {
                case 0: {
                    std::string text;
                    for (int n = 1 + below(30); n > 0; --n)
                        text += static_cast<char>(glyphs[below(static_cast<int>(glyphs.size()))]);
                    rig.write(below(25), below(80), text, attribute());
                    break;
                }
                case 1:
                    rig.fill(below(25), below(80), 1 + below(120), glyphs[below(3)], attribute());
                    break;
                case 2: {
                    const int top = below(25), left = below(80);
                    const int bottom = top + below(25 - top), right = left + below(80 - left);
                    const Cell blank{' ', attribute()};
                    if (below(2) == 0)
                        screen_scroll_up(rig.screen, top, left, bottom, right, 1 + below(4), blank);
                    else
                        screen_scroll_down(rig.screen, top, left, bottom, right, 1 + below(4),
                                           blank);
                    break;
                }
                case 3:
                    rig.fill_block(below(25), below(60), 1 + below(5), 1 + below(20), ' ',
                                   attribute());
                    break;
                case 4:
                    screen_set_cursor(rig.screen, below(25), below(80));
                    break;
                default:
                    switch (below(3)) {
                    case 0:
                        rig.hide_cursor();
                        break;
                    case 1:
                        rig.cursor_shape(14, 15);
                        break;
                    default:
                        rig.cursor_shape(0, 15);
                        break;
                    }
                }
            }
            if (below(40) == 0) {
                const Size size = sizes[below(3)];
                rig.resize(size.cols, size.rows);
            }
            rig.frame();
            ASSERT_TRUE(shows_screen(rig)) << "frame " << frame << (unicode ? "" : " in ASCII");
        }
    }
}

TEST_P(PresenterTest, InvisibleChangesCostNothing) {
    Rig rig(caps, 80, 25, 80, 25, true, colorterm);
    rig.fill_block(12, 20, 11, 25, ' ', 0x1E);
    rig.write(0, 0, "title", 0x1F);
    rig.hide_cursor();
    rig.frame();

    // Nothing changed, then only the foreground of blanks (of all three kinds; bit 7 too,
    // where it blinks rather than brightening the background), then only where a hidden
    // cursor is.
    EXPECT_EQ(rig.frame(), "");
    rig.fill_block(12, 20, 11, 25, ' ', 0x1A);
    rig.fill(13, 20, 3, 0, rig.colours.blinks ? 0x9C : 0x1C);
    rig.fill(14, 20, 3, 255, 0x1B);
    EXPECT_EQ(rig.frame(), "");
    screen_set_cursor(rig.screen, 5, 5);
    EXPECT_EQ(rig.frame(), "");

    // A visible cursor costs its move once, then nothing.
    rig.cursor_shape(14, 15);
    EXPECT_NE(rig.frame(), "");
    EXPECT_EQ(rig.frame(), "");

    // The blank kept whatever foreground the terminal had; a glyph written into it now must
    // show the foreground the screen has.
    rig.write(13, 21, "x", 0x1A);
    rig.frame();
    EXPECT_TRUE(shows_screen(rig));
    EXPECT_EQ(vt_cell(rig.vt, 13, 21).foreground, expected_colour(rig.colours, 0x0A));
}

TEST_P(ColourPresenterTest, ColourChangesAreShortAndErasesUsedWhereTheyPay) {
    ASSERT_GT(caps.colors, 0);
    Rig rig(caps, 80, 25, 80, 25, true, colorterm);
    ASSERT_NE(rig.colours.kind, ExpectedColours::RGB);
    // The palette number setaf and setab take for a text colour.
    auto number = [&](int colour) { return expected_colour(rig.colours, colour); };
    rig.hide_cursor();
    rig.write(3, 10, "text", 0x1E);
    rig.frame();

    // From one cell to the next only the foreground changes: only the foreground is set.
    rig.write(3, 10, "text", 0x1A);
    rig.write(3, 14, "TEXT", 0x1E);
    rig.frame();
    EXPECT_NE(rig.last.find(expand_capability(caps.setaf, number(0x0E))), std::string::npos);
    EXPECT_TRUE(shows_screen(rig));

    // Both change: one joined sequence, neither of the two separate ones.
    rig.write(3, 10, "text", 0x4F);
    rig.frame();
    EXPECT_EQ(rig.last.find(expand_capability(caps.setaf, number(0x0F))), std::string::npos);
    EXPECT_EQ(rig.last.find(expand_capability(caps.setab, number(0x04))), std::string::npos);
    EXPECT_TRUE(shows_screen(rig));

    // A block and a whole row of blanks take a new background: erased on a terminal that
    // erases in the background colour, at a fraction of the spaces' cost.
    const size_t block_cells = 11 * 25;
    rig.fill_block(12, 20, 11, 25, ' ', 0x20);
    rig.frame();
    EXPECT_TRUE(shows_screen(rig));
    if (caps.bce && !caps.ech.empty()) {
        EXPECT_LT(rig.last.size(), block_cells / 2);
    } else {
        EXPECT_GE(rig.last.size(), block_cells);
    }
    rig.fill(10, 0, 80, ' ', 0x30);
    rig.frame();
    EXPECT_TRUE(shows_screen(rig));
    if (caps.bce) {
        EXPECT_LT(rig.last.size(), 40u);
    }
}

TEST_P(PresenterTest, CursorShapeFollowsTheScreen) {
    Rig rig(caps, 80, 25, 80, 25, true, colorterm);
    rig.frame();
    rig.cursor_shape(0, 15);
    rig.frame();
    EXPECT_TRUE(shows_screen(rig));
    if (!caps.cvvis.empty()) {
        EXPECT_TRUE(rig.last.size() >= caps.cvvis.size() &&
                    rig.last.compare(rig.last.size() - caps.cvvis.size(), std::string::npos,
                                     caps.cvvis) == 0);
    }
    rig.cursor_shape(14, 15);
    rig.frame();
    EXPECT_EQ(rig.last, caps.cnorm);
    rig.hide_cursor();
    screen_set_cursor(rig.screen, 9, 9);
    rig.frame();
    EXPECT_EQ(rig.last, caps.civis);
    EXPECT_TRUE(shows_screen(rig));
}

// Blanks in a new look go out as an erase (ech, or el when they reach the row's end) only
// where the terminal erases in that look and the erase is shorter than the spaces; spaces
// when both cost the same. Byte for byte, on each side of the break-even, per description:
// the frame is the one that writes the glyph before the blanks, followed by the blanks.
TEST(PresenterEraseTest, BlanksAreErasedOnlyWhereThatIsShorter) {
    enum class Tail { SPACES, ECH, EL };
    const struct {
        const char *term;
        int first; // the blanks' first column, of 80
        int count;
        Tail tail;
    } cases[] = {
        // Erasing in the background colour (bce) with ech (4 bytes up to 9 cells) and el (3).
        {"xterm-256color", 10, 4, Tail::SPACES},
        {"xterm-256color", 10, 5, Tail::ECH},
        {"xterm-256color", 77, 3, Tail::SPACES},
        {"xterm-256color", 76, 4, Tail::EL},
        {"xterm-direct", 10, 4, Tail::SPACES},
        {"xterm-direct", 10, 5, Tail::ECH},
        {"linux", 10, 4, Tail::SPACES},
        {"linux", 10, 5, Tail::ECH},
        {"cons25", 77, 3, Tail::SPACES}, // wrapping at once after the last column
        {"cons25", 76, 4, Tail::EL},
        // bce without ech: only the row's end is erased.
        {"iterm2", 10, 30, Tail::SPACES},
        {"iterm2", 77, 3, Tail::SPACES},
        {"iterm2", 76, 4, Tail::EL},
        // Without bce an erase shows the terminal's own colours, never a coloured blank.
        {"tmux-256color", 10, 30, Tail::SPACES},
        {"tmux-256color", 50, 30, Tail::SPACES},
        {"kitty", 10, 30, Tail::SPACES},
        {"ansi", 50, 30, Tail::SPACES},
        // No colours: the normal blank is the terminal's own; vt100 has el only.
        {"vt100", 10, 30, Tail::SPACES},
        {"vt100", 77, 3, Tail::SPACES},
        {"vt100", 76, 4, Tail::EL},
    };
    constexpr int ROW = 5;
    for (const auto &c : cases) {
        const std::string what = std::string(c.term) + ", " + std::to_string(c.count) +
                                 " blanks from column " + std::to_string(c.first);
        const TerminalCaps caps = load_caps(c.term);
        const UCHAR look = caps.colors > 0 ? 0x17 : NORMAL;
        // A row of text; then a glyph, and maybe the blanks after it, in `look`.
        auto frame = [&](bool with_blanks) {
            Rig rig(caps, 80, 25, 80, 25);
            rig.hide_cursor();
            rig.write(ROW, 0, std::string(80, 'x'), NORMAL);
            rig.frame();
            rig.write(ROW, c.first - 1, "y", look);
            if (with_blanks)
                rig.fill(ROW, c.first, c.count, ' ', look);
            rig.frame();
            EXPECT_TRUE(shows_screen(rig)) << what;
            return rig.last;
        };
        const std::string blanks = c.tail == Tail::SPACES ? std::string(c.count, ' ')
                                   : c.tail == Tail::ECH  ? expand_capability(caps.ech, c.count)
                                                          : caps.el;
        ASSERT_FALSE(blanks.empty()) << what;
        EXPECT_EQ(frame(true), frame(false) + blanks) << what;
    }
}

// Terminals that wrap at once after the last column (am without xenl) scroll when their
// bottom-right cell is written: it is written with the margins off, or not at all.
TEST(PresenterMarginsTest, BottomRightCellNeverScrolls) {
    TerminalCaps wraps_at_once = load_caps("xterm-256color");
    wraps_at_once.xenl = false;
    TerminalCaps no_margin_switch = wraps_at_once;
    no_margin_switch.rmam.clear();
    no_margin_switch.smam.clear();
    for (const TerminalCaps &caps : {wraps_at_once, no_margin_switch}) {
        const bool can_write_corner = !caps.rmam.empty();
        for (const Step &step : steps()) {
            // The screen's size differs from the terminal's, so the corner is also outside it.
            for (const int cols : {80, 90}) {
                Rig rig(caps, 80, 25, cols, 25);
                step.change(rig);
                rig.write(24, 76, "WXYZ", 0x4E);
                rig.frame();
                ASSERT_TRUE(shows_screen(rig, !can_write_corner || cols != 80)) << step.what;
                rig.fill(24, 70, 10, ' ', 0x30);
                rig.frame();
                ASSERT_TRUE(shows_screen(rig, !can_write_corner)) << step.what;
            }
        }
    }
}

} // namespace

namespace {

// Any process may give a terminal any size: a terminal of 65535 x 65535 shows the screen in
// its top-left corner, costs what the screen does (nothing is kept or painted cell by cell
// for the rest of it), and the frames after the first stay as small as on any terminal.
TEST(PresenterHugeTerminalTest, ShowsTheScreenAndCostsWhatTheScreenDoes) {
    constexpr int HUGE_SIDE = 65535;
    // The emulator covers the corner the presenter may paint; one more column, so that a
    // glyph written in the last one leaves no wrap pending there.
    constexpr int PAINTED_SIDE = 256;
    constexpr size_t FIRST_FRAME_BOUND = 256 * 1024;
    for (const char *term : {"xterm-256color", "tmux-256color"}) {
        for (const bool resized : {false, true}) {
            SCOPED_TRACE(std::string(term) + (resized ? ", resized" : ""));
            Rig rig(load_caps(term), 80, 25, 80, 25);
            if (resized)
                rig.frame();
            rig.vt = vt_make(PAINTED_SIDE + 1, PAINTED_SIDE + 1, rig.caps.am, rig.caps.xenl,
                             rig.caps.bce);
            presenter_reset(rig.presenter, HUGE_SIDE, HUGE_SIDE);
            rig.fill_block(0, 0, 25, 80, 'x', 0x1E);
            rig.write(24, 70, "last row", 0x4F);
            EXPECT_LT(rig.frame().size(), FIRST_FRAME_BOUND);
            ASSERT_TRUE(rig.vt.strange.empty()) << ::testing::PrintToString(rig.vt.strange);
            for (int row = 0; row < PAINTED_SIDE; ++row)
                for (int col = 0; col < PAINTED_SIDE; ++col)
                    ASSERT_EQ(cell_difference(rig, row, col, row == 0 && col == 0), "");

            rig.write(3, 3, "y", 0x1E);
            EXPECT_LT(rig.frame().size(), 32u);
            EXPECT_EQ(vt_cell(rig.vt, 3, 3).glyph, U'y');
        }
    }
}

} // namespace
