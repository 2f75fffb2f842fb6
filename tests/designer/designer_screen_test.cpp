// SPDX-License-Identifier: MIT
// The colour designer against the recording fake: the screen it draws, what each key does to
// the selections and the sample window, what a key costs, and the screen it leaves on Esc.
#include "console/console.h"
#include "designer/color_names.h"
#include "designer/designer_state.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the designer's main in-process against a recording console and compares the screens it
// produces with screens computed separately in the test. A fixture resets the console and
// selection globals, queues the keys followed by Esc, and installs a hook that takes a snapshot at
// each keyboard read. A snapshot therefore shows the result of the keys before it, and its call
// count cuts the recorded platform calls into one slice per key. The tests compare whole screens,
// count or list the writes in a slice, and check the state left after Esc.
int designer_main(int argc, char **argv); // the tool's main, renamed for this test

namespace {

const int COLS = 80;
const int ROWS = 25;
const USHORT CURSOR_HIDDEN_ATTR = 0xFFFF;

struct Key {
    UCHAR ch;
    UCHAR scan;
};
const Key UP = {0x00, 72};
const Key DOWN = {0x00, 80};
// The scan codes equal those of UP and DOWN (0x48 is 72, 0x50 is 80), so only the character tells
// a background key from a foreground key.
const Key BG_UP = {'8', 0x48};
const Key BG_DOWN = {'2', 0x50};
const Key ESC = {27, 1};

// What the screen showed when the tool asked for a key.
struct Snapshot {
    std::vector<std::string> glyphs;       // one string per row
    std::vector<std::vector<UCHAR>> attrs; // one vector per row
    USHORT cursor_attr = 0;                // VIOCURSORINFO.attr of the last shape set
    // Used as an index into fake_calls(): the calls from one snapshot's value up to the next one's
    // are the answer to a single read.
    std::size_t calls_before = 0;          // platform calls recorded before the read
};

// Copies every cell, because the fake's screen goes on changing while the tool runs.
Snapshot take_snapshot() {
    Snapshot s;
    for (int row = 0; row < fake_rows(); ++row) {
        std::string g;
        std::vector<UCHAR> a;
        for (int col = 0; col < fake_cols(); ++col) {
            g.push_back(static_cast<char>(fake_glyph(col, row)));
            a.push_back(fake_attr(col, row));
        }
        s.glyphs.push_back(g);
        s.attrs.push_back(a);
    }
    s.cursor_attr = fake_cursor_shape().attr;
    s.calls_before = fake_calls().size();
    return s;
}

// The screen as the layout describes it, built cell by cell in 1-based screen coordinates,
// independently of the windows and cursor moves the tool uses to get there.
struct ExpectedScreen {
    // A default-constructed screen is all blanks in attribute 0x07, which is also what the Esc
    // test expects at the end.
    std::vector<std::string> glyphs = std::vector<std::string>(ROWS, std::string(COLS, ' '));
    std::vector<std::vector<UCHAR>> attrs =
        std::vector<std::vector<UCHAR>>(ROWS, std::vector<UCHAR>(COLS, 0x07));

    // Nothing is clipped or wrapped here: the text must fit between col and the end of the row.
    void put(int col, int row, const std::string &text, UCHAR attr) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            glyphs[row - 1][col - 1 + i] = text[i];
            attrs[row - 1][col - 1 + i] = attr;
        }
    }
    // Both corners are included: fill(54, 5, 78, 20, ...) covers 25 columns and 16 rows.
    void fill(int left, int top, int right, int bottom, UCHAR attr) {
        for (int row = top; row <= bottom; ++row)
            put(left, row, std::string(right - left + 1, ' '), attr);
    }
};

// Indexed by colour number, so the order matters.
const char *const NAMES[16] = {"BLACK",    "BLUE",         "GREEN",      "CYAN",
                               "RED",      "MAGENTA",      "BROWN",      "WHITE",
                               "DARKGRAY", "LIGHTBLUE",    "LIGHTGREEN", "LIGHTCYAN",
                               "LIGHTRED", "LIGHTMAGENTA", "YELLOW",     "BRIGHTWHITE"};

// Pads to a full row, so the attribute given to put() colours the blanks too. The text may have at
// most COLS characters; the 21 of the title leave 59 blanks and start it in column 60.
std::string right_aligned(const std::string &text) {
    return std::string(COLS - text.size(), ' ') + text;
}

// Two digits is a minimum, not a limit: 1 gives "01 == 0x01" and 255 gives "255 == 0xFF".
std::string two_digits_and_hex(const char *label, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%02d == 0x%02X", label, value, value);
    return text;
}

ExpectedScreen expected_screen(int fg, int bg) {
    ExpectedScreen e;
    e.put(1, 1, right_aligned("Velmora/2 Version 1.0"), 0x1E);
    // The bar is filled before its text is put, as a later put replaces the cells of an earlier
    // one; the cells to the right of the text keep the bar's colour.
    e.fill(1, 23, 80, 23, 0x1F);
    e.put(1, 23, "Use \x18 \x19 to change foreground, SHIFT \x18 \x19 to change background", 0x1F);
    e.fill(1, 24, 80, 24, 0x1B);
    e.put(1, 24, "To Quit, use <ESC> key", 0x1B);
    e.put(1, 25, right_aligned("Colour designer - text console demonstration"), 0x1E);
    e.put(7, 3, "ForeGround", 0x1F);
    e.put(29, 3, "BackGround", 0x1F);
    for (int i = 0; i < 16; ++i) {
        e.put(8, i + 5, NAMES[i], i == fg ? 0x70 : 0x07);
        e.put(30, i + 5, NAMES[i], i == bg ? 0x70 : 0x07);
    }
    // Background in the high four bits, foreground in the low four: 14 on 1 gives 1 * 16 + 14 =
    // 30, or 0x1E. The largest pair, 15 on 15, gives 255 and still fits a UCHAR.
    const UCHAR sample = static_cast<UCHAR>(bg * 16 + fg);
    e.fill(54, 5, 78, 20, sample);
    e.put(55, 8, "SAMPLE WINDOW", sample);
    e.put(55, 10, two_digits_and_hex("Foreground: ", fg), sample);
    e.put(55, 11, two_digits_and_hex("Background: ", bg), sample);
    e.put(55, 12, two_digits_and_hex(" Attribute: ", bg * 16 + fg), sample);
    return e;
}

// Compares row by row so a failure names the row and shows both versions.
void expect_screen(const ExpectedScreen &e, const Snapshot &s) {
    // Stops this helper before it indexes missing rows; the calling test itself goes on.
    ASSERT_EQ(static_cast<std::size_t>(ROWS), s.glyphs.size());
    for (int row = 0; row < ROWS; ++row) {
        EXPECT_EQ(e.glyphs[row], s.glyphs[row]) << "glyphs of row " << row + 1;
        for (int col = 0; col < COLS; ++col) {
            if (e.attrs[row][col] != s.attrs[row][col]) {
                // Column and row are streamed before std::hex and so stay decimal; the int casts
                // print the attributes as numbers instead of characters.
                ADD_FAILURE() << "attribute at column " << col + 1 << ", row " << row + 1
                              << ": expected 0x" << std::hex << int(e.attrs[row][col]) << ", got 0x"
                              << int(s.attrs[row][col]);
                break; // one report per row is enough
            }
        }
    }
}

class Designer : public ::testing::Test {
  protected:
    void SetUp() override {
        // Everything the process start would give a fresh run of the tool.
        fake_reset();
        console_state = ConsoleState{};
        // The Esc test expects 0 after its run; setting 1 here means that a 0 cannot be left over
        // from an earlier test.
        wrap_line_advance = 1;
        con_startup();
        current_key = 0;
        // The selections the tests count from: yellow (14) on blue (1).
        foreground = 14;
        background = 1;
        fake_set_key_read_hook([this] { snapshots.push_back(take_snapshot()); });
        // Comes last so that the calls made by con_startup() are not counted as the tool's.
        fake_clear_calls();
    }
    // The hook holds a pointer to this fixture and must not outlive it.
    void TearDown() override { fake_set_key_read_hook(nullptr); }

    // Queues the keys, then Esc, and runs the tool to its end.
    int run(const std::vector<Key> &keys) {
        for (const Key &k : keys)
            fake_push_key(k.ch, k.scan);
        // Esc is what ends the tool, so each run needs it; n keys that are all read give n + 1
        // snapshots.
        fake_push_key(ESC.ch, ESC.scan);
        char program_name[] = "conhue";
        char *argv[] = {program_name, nullptr};
        return designer_main(1, argv);
    }

    std::vector<Snapshot> snapshots; // one per keyboard read
};

TEST_F(Designer, FirstPassDrawsTheWholeLayoutWithTheInitialSelection) {
    EXPECT_EQ(0, run({}));
    ASSERT_EQ(1u, snapshots.size());
    expect_screen(expected_screen(14, 1), snapshots[0]);
    EXPECT_EQ(CURSOR_HIDDEN_ATTR, int(snapshots[0].cursor_attr));
}

struct KeyCase {
    const char *name;
    std::vector<Key> keys;
    int fg, bg;
};

TEST_F(Designer, KeysMoveAndWrapTheSelections) {
    // Each case counts from 14 on 1. The cursor-block case goes 14, 13, 14, 15; the last case
    // takes the foreground through 15 and 0 to 1 and the background to 0, for attribute 1.
    const KeyCase cases[] = {
        {"down", {DOWN}, 15, 1},
        {"up", {UP}, 13, 1},
        {"down past 15 wraps to 0", {DOWN, DOWN}, 0, 1},
        {"up past 0 wraps to 15", {DOWN, DOWN, UP}, 15, 1},
        {"8 moves the background up", {BG_UP}, 14, 0},
        {"8 past 0 wraps to 15", {BG_UP, BG_UP}, 14, 15},
        {"2 moves the background down", {BG_DOWN}, 14, 2},
        {"2 past 15 wraps to 0", {BG_UP, BG_UP, BG_DOWN}, 14, 0},
        {"cursor-block lead", {{0xE0, 72}, {0xE0, 80}, {0xE0, 80}}, 15, 1},
        {"white on white, three-digit attribute", {DOWN, BG_UP, BG_UP}, 15, 15},
        {"one-digit attribute", {DOWN, DOWN, DOWN, BG_UP}, 1, 0},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not per case; without this call a case would
        // start from the selection the previous one left. SetUp does not empty the snapshots,
        // hence the clear after it.
        SetUp();
        snapshots.clear();
        EXPECT_EQ(0, run(c.keys));
        ASSERT_EQ(c.keys.size() + 1, snapshots.size());
        // The last snapshot is taken as Esc is read, when all the case's keys have been acted on.
        expect_screen(expected_screen(c.fg, c.bg), snapshots.back());
        EXPECT_EQ(c.fg, foreground);
        EXPECT_EQ(c.bg, background);
    }
}

TEST_F(Designer, OtherKeysAndFailedReadsLeaveTheSelectionButRepaint) {
    fake_refuse_next(FakeService::KbdCharIn, 1); // the first read fails
    const std::vector<Key> others = {{0x00, 75}, {0xE0, 77}, {'a', 30}, {13, 28}, {0x00, 141}};
    EXPECT_EQ(0, run(others));
    // The refused read also takes a snapshot but uses up no key: one failure, five keys and Esc
    // make seven.
    ASSERT_EQ(others.size() + 2, snapshots.size());
    // Starts at 1 because snapshot 0 is the first full drawing, with no read before it. The slice
    // for i = 1 is the answer to the failed read.
    for (std::size_t i = 1; i < snapshots.size(); ++i) {
        SCOPED_TRACE(i);
        expect_screen(expected_screen(14, 1), snapshots[i]);
        std::size_t writes = 0;
        const std::vector<FakeCall> &calls = fake_calls();
        for (std::size_t k = snapshots[i - 1].calls_before; k < snapshots[i].calls_before; ++k)
            writes += calls[k].service == FakeService::VioWrtCharStrAtt;
        EXPECT_EQ(8u, writes) << "two names off, two names on, four sample texts";
    }
}

// A cell range touched by one platform write or scroll, 0-based and inclusive.
struct Touched {
    int left, top, right, bottom;
};

// Turns a start and a length into an inclusive range: "YELLOW" written at column 7 touches columns
// 7 to 12. The default branch reads the scroll fields, so callers must filter out other services
// first.
Touched touched_by(const FakeCall &c) {
    switch (c.service) {
    case FakeService::VioWrtCharStrAtt:
        return {c.col, c.row, c.col + static_cast<int>(c.chars.size()) - 1, c.row};
    case FakeService::VioWrtNCell:
        return {c.col, c.row, c.col + c.length - 1, c.row};
    default: // scrolls
        return {c.left, c.top, c.right, c.bottom};
    }
}

// True only for full containment; a range that sticks out of the area on any side counts as
// outside.
bool inside(const Touched &t, const Touched &area) {
    return t.left >= area.left && t.right <= area.right && t.top >= area.top &&
           t.bottom <= area.bottom;
}

TEST_F(Designer, AKeyRewritesOnlyTheOldAndNewNamesAndTheSampleWindow) {
    EXPECT_EQ(0, run({DOWN, BG_DOWN}));
    ASSERT_EQ(3u, snapshots.size());
    // The sample window of expected_screen(), columns 54 to 78 and rows 5 to 20, in the fake's
    // 0-based coordinates.
    const Touched sample = {53, 4, 77, 19};
    struct Step {
        int old_fg, old_bg, new_fg, new_bg;
    };
    // The second step starts from the selection the first one ends with.
    const Step steps[] = {{14, 1, 15, 1}, {15, 1, 15, 2}};
    const std::vector<FakeCall> &calls = fake_calls();
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const Step &st = steps[s];
        std::vector<std::string> names_written;
        for (std::size_t k = snapshots[s].calls_before; k < snapshots[s + 1].calls_before; ++k) {
            const FakeCall &c = calls[k];
            if (c.service != FakeService::VioWrtCharStrAtt &&
                c.service != FakeService::VioWrtNCell && c.service != FakeService::VioScrollUp &&
                c.service != FakeService::VioScrollDn)
                continue;
            const Touched t = touched_by(c);
            if (inside(t, sample))
                continue;
            ASSERT_EQ(FakeService::VioWrtCharStrAtt, c.service) << "only names outside the sample";
            names_written.push_back(std::to_string(c.col) + "," + std::to_string(c.row) + ":" +
                                    c.chars + "/" + std::to_string(c.attr));
        }
        // Entries read "column,row:name/attribute", so the first is "7,18:YELLOW/7"; 112 is 0x70,
        // the highlight. The order is part of the check: in the first step the background stays at
        // BLUE, which is written plain and then highlighted in the same cells, so the highlight
        // has to come last.
        const std::vector<std::string> expected = {
            "7," + std::to_string(st.old_fg + 4) + ":" + NAMES[st.old_fg] + "/7",
            "29," + std::to_string(st.old_bg + 4) + ":" + NAMES[st.old_bg] + "/7",
            "7," + std::to_string(st.new_fg + 4) + ":" + NAMES[st.new_fg] + "/112",
            "29," + std::to_string(st.new_bg + 4) + ":" + NAMES[st.new_bg] + "/112",
        };
        EXPECT_EQ(expected, names_written);
    }
}

TEST_F(Designer, EscRestoresAPlainScreenAndReturnsZero) {
    EXPECT_EQ(0, run({DOWN}));
    EXPECT_EQ(0u, fake_keys_queued());
    EXPECT_EQ(0, console_state.win_left);
    EXPECT_EQ(0, console_state.win_top);
    EXPECT_EQ(79, console_state.win_right);
    EXPECT_EQ(24, console_state.win_bottom);
    EXPECT_EQ(0x07, console_state.attribute);
    // Taken directly after the tool has returned, since the hook's last snapshot still shows the
    // screen from before Esc was handled.
    expect_screen(ExpectedScreen{}, take_snapshot());
    EXPECT_EQ(0, fake_cursor_col());
    EXPECT_EQ(0, fake_cursor_row());
    EXPECT_EQ(0, wrap_line_advance);

    // Read before the call below replaces the shape. The normal shape is then set through the
    // library and compared, so the test needs no scan-line numbers of its own.
    const VIOCURSORINFO left = fake_cursor_shape();
    EXPECT_NE(CURSOR_HIDDEN_ATTR, int(left.attr));
    con_set_cursor_shape(CURSOR_NORMAL);
    const VIOCURSORINFO normal = fake_cursor_shape();
    EXPECT_EQ(int(normal.yStart), int(left.yStart));
    EXPECT_EQ(int(normal.cEnd), int(left.cEnd));
    EXPECT_EQ(int(normal.attr), int(left.attr));
}

// The header's names for the colours are the designer's, number for number: 7 is WHITE
// (light grey on the screen) and 15 BRIGHTWHITE.
TEST(DesignerNames, HeaderNamesEachColourAsTheDesignerDoes) {
    struct Named {
        int colour;
        const char *name;
    };
    const Named names[] = {
        {CON_BLACK, "BLACK"},
        {CON_BLUE, "BLUE"},
        {CON_GREEN, "GREEN"},
        {CON_CYAN, "CYAN"},
        {CON_RED, "RED"},
        {CON_MAGENTA, "MAGENTA"},
        {CON_BROWN, "BROWN"},
        {CON_WHITE, "WHITE"},
        {CON_DARKGRAY, "DARKGRAY"},
        {CON_LIGHTBLUE, "LIGHTBLUE"},
        {CON_LIGHTGREEN, "LIGHTGREEN"},
        {CON_LIGHTCYAN, "LIGHTCYAN"},
        {CON_LIGHTRED, "LIGHTRED"},
        {CON_LIGHTMAGENTA, "LIGHTMAGENTA"},
        {CON_YELLOW, "YELLOW"},
        {CON_BRIGHTWHITE, "BRIGHTWHITE"},
    };
    // Ties the list to COLOR_COUNT: a colour added to the designer without an entry here fails the
    // test.
    ASSERT_EQ(sizeof names / sizeof names[0], static_cast<size_t>(COLOR_COUNT));
    for (const Named &named : names)
        EXPECT_STREQ(color_names[named.colour], named.name) << "colour " << named.colour;
    // The loop would still pass if constants and table were renumbered together; these two lines
    // pin the actual numbers.
    EXPECT_EQ(CON_WHITE, 7);
    EXPECT_EQ(CON_BRIGHTWHITE, 15);
}

} // namespace
