// SPDX-License-Identifier: MIT
// The tmux driver itself: the parser of captured cells, and exit statuses of a pane.
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TmuxDriver, ParsesCapturedColoursCarriedAcrossCellsAndLines) {
    // As capture-pane -e writes it: only changes, carried over to the next line.
    const std::string captured = "\033[38;5;248m\033[48;5;16mA\033[1m\033[31m\xe2\x94\x80"
                                 "\033[0m\033[95m\033[104mC\n"
                                 "D\033[5;7m\033[39;49mE\033[38;2;1;2;3mF\n";
    const auto cells = parse_captured_cells(captured, 4, 3);
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(cells[0].size(), 4u);

    EXPECT_EQ(cells[0][0].text, "A");
    EXPECT_EQ(cells[0][0].foreground, TmuxColour::palette(248));
    EXPECT_EQ(cells[0][0].background, TmuxColour::palette(16));
    EXPECT_FALSE(cells[0][0].bold);

    EXPECT_EQ(cells[0][1].text, "\xe2\x94\x80"); // one cell for a multi-byte character
    EXPECT_EQ(cells[0][1].foreground, TmuxColour::palette(1));
    EXPECT_EQ(cells[0][1].background, TmuxColour::palette(16));
    EXPECT_TRUE(cells[0][1].bold);

    EXPECT_EQ(cells[0][2].foreground, TmuxColour::palette(13)); // bright colours 90-97
    EXPECT_EQ(cells[0][2].background, TmuxColour::palette(12)); // and 100-107
    EXPECT_FALSE(cells[0][2].bold);                             // after the reset

    EXPECT_TRUE(cells[0][3].erased);
    EXPECT_EQ(cells[0][3].text, " ");

    EXPECT_EQ(cells[1][0].text, "D"); // the style goes on at the next line
    EXPECT_EQ(cells[1][0].foreground, TmuxColour::palette(13));
    EXPECT_FALSE(cells[1][0].erased);
    EXPECT_TRUE(cells[1][1].blink);
    EXPECT_TRUE(cells[1][1].reverse);
    EXPECT_EQ(cells[1][1].foreground, TmuxColour{});
    EXPECT_EQ(cells[1][1].background, TmuxColour{});
    EXPECT_EQ(cells[1][2].foreground, (TmuxColour{TmuxColour::RGB, 0x010203}));

    EXPECT_TRUE(cells[2][0].erased); // a row the capture left out
}

TEST(TmuxDriver, ReportsThePaneCommandsExitStatus) {
    struct Case {
        const char *command;
        int status;
    };
    for (const Case &c : {Case{"exit 3", 3}, Case{"true", 0}, Case{"kill -TERM $$", 128 + 15}}) {
        TmuxOptions options;
        options.command = c.command;
        TmuxSession tmux(options);
        ASSERT_TRUE(tmux.started()) << tmux.error();
        int status = -1;
        ASSERT_TRUE(tmux.wait_for_exit(status, std::chrono::seconds(20))) << c.command;
        EXPECT_EQ(status, c.status) << c.command;
    }
}

TEST(TmuxDriver, RunsWithTheGivenSizeTermAndEnvironment) {
    TmuxOptions options;
    options.command = "echo \"$TERM $GREETING $(stty size)\"; sleep 60";
    options.cols = 50;
    options.rows = 7;
    options.term = "screen";
    options.env = {{"GREETING", "hello there"}};
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    EXPECT_TRUE(tmux.wait_for_text("screen hello there 7 50", std::chrono::seconds(20)));
    EXPECT_EQ(tmux.capture_cells().size(), 7u);
    ASSERT_TRUE(tmux.resize(60, 9));
    EXPECT_EQ(tmux.display("#{pane_width}x#{pane_height}"), "60x9");
}

// What the host's terminal says of its colours does not reach a pane: only the options do.
TEST(TmuxDriver, ThePaneTakesColortermOnlyFromTheOptions) {
    const char *host = std::getenv("COLORTERM");
    const std::string saved = host != nullptr ? host : "";
    setenv("COLORTERM", "truecolor", 1);
    for (const char *given : {"", "24bit"}) {
        TmuxOptions options;
        options.command = "echo \"colorterm [$COLORTERM]\"; sleep 60";
        if (*given != '\0')
            options.env = {{"COLORTERM", given}};
        TmuxSession tmux(options);
        ASSERT_TRUE(tmux.started()) << tmux.error();
        EXPECT_TRUE(
            tmux.wait_for_text(std::string("colorterm [") + given + "]", std::chrono::seconds(20)));
    }
    if (host != nullptr)
        setenv("COLORTERM", saved.c_str(), 1);
    else
        unsetenv("COLORTERM");
}

} // namespace
