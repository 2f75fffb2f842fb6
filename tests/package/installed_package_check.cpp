// SPDX-License-Identifier: MIT
// The installed package from the outside: programs built against the installed files only
// (with pkg-config from C, with find_package from C and C++, against the shared library and
// the static one; the installed examples with their Makefile and their CMake recipe, as
// built) and the installed tool, each in
// a tmux pane. install_test.sh builds them and passes their paths in the environment.
#include "tests/package/program_in_pane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace program_in_pane;

const uint8_t YELLOW_ON_BLUE = 0x1E;
const uint8_t WHITE_ON_RED = 0x4F;

// The path a variable names; an unset one fails the test (this program is run only by
// install_test.sh, which sets them all).
std::string program_from(const char *variable) {
    const char *value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// The hello example, however it was built: its window spans columns 9-39 and rows 4-11
// (0-based) in yellow on blue, the text at its top-left. The text shows that the console's
// start-up ran before main: without it the screen would have no size.
class HelloExample : public ::testing::TestWithParam<const char *> {};

TEST_P(HelloExample, DrawsItsWindowAndEndsOnAKey) {
    const std::string program = program_from(GetParam());
    ASSERT_FALSE(program.empty()) << GetParam() << " is not set";
    TmuxSession tmux(options_for(program));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Press a key (80 x 25 screen)", DRAW_TIMEOUT));

    const auto cells = tmux.capture_cells();
    expect_text_in(cells, 4, 9, "Press a key (80 x 25 screen)", YELLOW_ON_BLUE);
    expect_text_in(cells, 11, 9, std::string(31, ' '), YELLOW_ON_BLUE);
    EXPECT_NE(cells[4][8].background, cells[4][9].background) << "the window spills left";
    EXPECT_NE(cells[12][39].background, cells[11][39].background) << "the window spills down";

    expect_ends_with(tmux, {"x"}, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, HelloExample,
                         ::testing::Values("HELLO_PKG_CONFIG", "HELLO_PKG_CONFIG_STATIC",
                                           "HELLO_CMAKE_C", "HELLO_CMAKE_C_STATIC",
                                           "HELLO_EXAMPLES_MAKEFILE", "HELLO_EXAMPLES_CMAKE"));

TEST(CxxProgramWithFindPackage, DrawsItsTextInWhiteOnRed) {
    const std::string program = program_from("CXX_CMAKE_PROGRAM");
    ASSERT_FALSE(program.empty()) << "CXX_CMAKE_PROGRAM is not set";
    TmuxSession tmux(options_for(program));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Hello from C++", DRAW_TIMEOUT));

    // Its window spans columns 19-59 and rows 7-9; the text is at (2, 2) inside it.
    const auto cells = tmux.capture_cells();
    expect_text_in(cells, 8, 20, "Hello from C++, 14 characters", WHITE_ON_RED);
    expect_text_in(cells, 7, 19, std::string(41, ' '), WHITE_ON_RED);

    expect_ends_with(tmux, {"Enter"}, 0);
}

TEST(InstalledTool, StartsWithYellowOnBlueAndQuitsOnEsc) {
    const std::string program = program_from("INSTALLED_TOOL");
    ASSERT_FALSE(program.empty()) << "INSTALLED_TOOL is not set";
    TmuxSession tmux(options_for(program));
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.wait_for_text("Attribute: 30 == 0x1E", DRAW_TIMEOUT));

    // The sample window's heading, at column 55, row 8 (1-based), in the sample attribute.
    const auto cells = tmux.capture_cells();
    expect_text_in(cells, 7, 54, "SAMPLE WINDOW", YELLOW_ON_BLUE);

    ASSERT_TRUE(tmux.send_keys({"Down"}));
    EXPECT_TRUE(tmux.wait_for_text("Attribute: 31 == 0x1F", DRAW_TIMEOUT));
    expect_ends_with(tmux, {"Escape"}, 0);
}

} // namespace
