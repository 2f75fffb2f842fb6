// SPDX-License-Identifier: MIT
// TEXT_MODE values: the sizes accepted, the terminal's size, and the values refused with a
// one-line message.
#include "terminal/text_mode.h"

#include <gtest/gtest.h>

#include <string>

using namespace conhue;

namespace {

// Passes parse_text_mode a value and a terminal size as plain arguments, so no real terminal is
// needed and the tests share no state. The result is either ok with cols and rows, or not ok with
// a message in error. 120 by 40 differs from the 80 by 25 default in both dimensions, so a result
// shows which size was used.
constexpr int TERMINAL_COLS = 120;
constexpr int TERMINAL_ROWS = 40;

TEST(TextMode, AcceptedValues) {
    // Null and empty both give the default, 1 and 255 are inclusive bounds, and leading zeros stay
    // decimal: "080x025" is 80 by 25.
    const struct {
        const char *value;
        int cols, rows;
    } cases[] = {
        {nullptr, 80, 25},   {"", 80, 25},        {"80x25", 80, 25},
        {"132x43", 132, 43}, {"1x1", 1, 1},       {"255x255", 255, 255},
        {"40X12", 40, 12},   {"080x025", 80, 25}, {"terminal", 120, 40},
    };
    for (const auto &test : cases) {
        // Building a std::string from a null pointer is undefined, so the unset case gets a
        // printable label.
        const std::string shown = test.value ? test.value : "(unset)";
        const TextModeChoice choice = parse_text_mode(test.value, TERMINAL_COLS, TERMINAL_ROWS);
        EXPECT_TRUE(choice.ok) << shown << ": " << choice.error;
        EXPECT_EQ(choice.cols, test.cols) << shown;
        EXPECT_EQ(choice.rows, test.rows) << shown;
    }
}

TEST(TextMode, TerminalSizeIsClampedTo255) {
    const TextModeChoice wide = parse_text_mode("terminal", 400, 30);
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(wide.cols, 255);
    EXPECT_EQ(wide.rows, 30);
    const TextModeChoice tall = parse_text_mode("terminal", 80, 1000);
    ASSERT_TRUE(tall.ok);
    EXPECT_EQ(tall.cols, 80);
    EXPECT_EQ(tall.rows, 255);
    // Zero columns are refused, not raised to 1.
    EXPECT_FALSE(parse_text_mode("terminal", 0, 24).ok) << "a terminal of unknown size";
}

TEST(TextMode, RefusedValuesGiveAOneLineMessage) {
    // Unlike the terminal's own size, a typed 300 is refused, not clamped. "Terminal" fails on
    // case although "40X12" passes, and the last number exceeds 64 bits.
    const char *refused[] = {
        "0x0",    "0x25",    "80x0",     "300x10",    "80x256",
        "80x",    "x25",     "80x25x",   "80*25",     " 80x25",
        "80x25 ", "-80x25",  "80x-25",   "+80x25",    "80",
        "x",      "garbage", "Terminal", "terminal ", "99999999999999999999x25",
    };
    for (const char *value : refused) {
        const TextModeChoice choice = parse_text_mode(value, TERMINAL_COLS, TERMINAL_ROWS);
        EXPECT_FALSE(choice.ok) << value;
        EXPECT_FALSE(choice.error.empty()) << value;
        EXPECT_EQ(choice.error.find('\n'), std::string::npos) << value;
        EXPECT_NE(choice.error.find("TEXT_MODE"), std::string::npos) << value;
    }
}

// The value is echoed to the terminal in the message: it must not carry escape sequences
// or run on for pages.
TEST(TextMode, MessageShowsTheValueSafely) {
    // 511 bytes with an escape, a bell and a newline, so echoing it whole would break both checks
    // below.
    const std::string hostile = "\x1b]0;title\x07" + std::string(500, 'y') + "\n";
    const TextModeChoice choice = parse_text_mode(hostile.c_str(), TERMINAL_COLS, TERMINAL_ROWS);
    ASSERT_FALSE(choice.ok);
    for (char c : choice.error)
        EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << int(static_cast<unsigned char>(c));
    EXPECT_LT(choice.error.size(), 160u);
    // An ordinary bad value must still appear in its message.
    EXPECT_NE(parse_text_mode("garbage", 80, 25).error.find("garbage"), std::string::npos);
}

} // namespace
