// SPDX-License-Identifier: MIT
// The examples end to end: the built programs in a tmux pane, driven by keys.
#include "tests/package/program_in_pane.h"

#include <gtest/gtest.h>

namespace {

using namespace program_in_pane;

const uint8_t SCREEN_ATTRIBUTE = 0x07; // light grey on black
const uint8_t KEY_ATTRIBUTE = 0x0E;    // yellow on black
const uint8_t TITLE_ATTRIBUTE = 0x1F;  // bright white on blue
const uint8_t LOG_ATTRIBUTE = 0x2F;    // bright white on green
const int KEY_LOG_ROW = 2;             // 0-based row of the key viewer's first line
const int LOG_TOP_ROW = 2;             // the log window: columns 4-63, rows 2-11 (0-based)
const int LOG_BOTTOM_ROW = 11;
const int LOG_LEFT_COL = 4;

TEST(KeyViewerExample, ShowsEachKeyAsConReadCharReturnsItUntilEsc) {
    TmuxSession tmux(options_for(KEY_VIEWER_PROGRAM));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Key viewer", DRAW_TIMEOUT));

    // One key at a time, so each line is known to come from its key.
    const struct {
        const char *key;
        const char *line;
    } keys[] = {{"a", " 97        'a'"},        {"Up", "  0,  72   Up"},
                {"F1", "  0,  59   F1"},        {"C-a", "  1        Ctrl+A"},
                {"Delete", "  0,  83   Del"},   {"Tab", "  9        Ctrl+I"},
                {"BSpace", "  8        Ctrl+H"}};
    for (const auto &k : keys) {
        ASSERT_TRUE(tmux.send_keys({k.key}));
        EXPECT_TRUE(tmux.wait_for_text(k.line, DRAW_TIMEOUT)) << "after " << k.key;
    }

    const auto cells = tmux.capture_cells();
    expect_text_in(cells, 0, 0, " Key viewer: press keys, Esc quits", TITLE_ATTRIBUTE);
    for (int i = 0; i < static_cast<int>(sizeof keys / sizeof keys[0]); ++i)
        expect_text_in(cells, KEY_LOG_ROW + i, 0, keys[i].line, KEY_ATTRIBUTE);

    expect_ends_with(tmux, {"Escape"}, 0);
}

TEST(LogWindowExample, ScrollsItsWindowAndLeavesTheRestOfTheScreen) {
    TmuxSession tmux(options_for(LOG_WINDOW_PROGRAM));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Press a key to quit", DRAW_TIMEOUT));

    // 25 lines went into 10 rows: lines 16 to 25 are left, the last on the bottom row.
    const auto cells = tmux.capture_cells();
    expect_text_in(cells, 0, 0, " Log window: 25 lines into 10 rows", TITLE_ATTRIBUTE);
    expect_text_in(cells, LOG_TOP_ROW, LOG_LEFT_COL, "line 16  warning disk checked",
                   LOG_ATTRIBUTE);
    expect_text_in(cells, LOG_BOTTOM_ROW, LOG_LEFT_COL,
                   "line 25  warning cache warm      code 0x1AA9", LOG_ATTRIBUTE);
    EXPECT_FALSE(tmux.shows("line 15 ")) << "a scrolled-out line is still there";
    // The window's edges stay where they were: the cells beside it keep the screen's black.
    const conhue::TerminalColours outside = conhue::map_attribute(SCREEN_ATTRIBUTE, PANE_COLOURS);
    EXPECT_EQ(TmuxColour::palette(outside.background),
              cells[LOG_TOP_ROW][LOG_LEFT_COL - 1].background);

    expect_ends_with(tmux, {"q"}, 0);
}

} // namespace
