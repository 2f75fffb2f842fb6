// SPDX-License-Identifier: MIT
// The console and the terminal stand-in together: a floating-point conversion while the
// screen is up ends the process with status 1, gives the terminal back, and the message
// stays readable in the terminal afterwards.
#include "tests/support/tmux_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr auto WAIT = std::chrono::seconds(20);

TEST(FloatFormatOnTheTerminal, EndsWithStatusOneAndLeavesTheMessageReadable) {
    TmuxOptions options;
    options.command = std::string(FLOAT_FORMAT_PROGRAM) +
                      "; echo \"exit=$?\"; stty -a | tr ' ;' '\\n\\n' | "
                      "grep -E '^-?(icanon|echo)$' | tr '\\n' ' '; echo; sleep 60";
    options.env = {{"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS},
                   {"LC_ALL", "C.UTF-8"}};
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started()) << tmux.error();

    ASSERT_TRUE(tmux.wait_for_text("exit=", WAIT)) << "the program did not end";
    EXPECT_TRUE(tmux.shows_line("exit=1"));
    EXPECT_TRUE(tmux.shows_line("printf : floating point formats not linked"))
        << "the message is not readable after the program ended";
    ASSERT_TRUE(tmux.wait_for_text("icanon echo", WAIT)) << "terminal modes not given back";
    EXPECT_FALSE(tmux.shows("Screen is up")) << "the alternate screen was not left";
    EXPECT_FALSE(tmux.shows("value")) << "output before the conversion was written";
    EXPECT_TRUE(tmux.cursor().visible);
}

} // namespace
