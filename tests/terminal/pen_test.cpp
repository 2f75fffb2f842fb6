// SPDX-License-Identifier: MIT
// The pen's colour scheme from a description and COLORTERM: exact RGB colours only where the
// environment says the terminal shows them and the description has 256 colours or more, in
// the direct-colour form with ';' between the parameters, as those terminals all read it.
#include "terminal/pen.h"

#include "terminal/terminal_caps.h"
#include "tests/support/loaded_caps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace conhue;

namespace {

TEST(ColourSchemeFor, ColortermCountsOnlyForPaletteDescriptionsOf256ColoursOrMore) {
    const struct {
        const char *term;
        const char *colorterm;
        bool from_environment;
    } cases[] = {
        {"xterm-256color", "truecolor", true}, {"xterm-256color", "24bit", true},
        {"tmux-256color", "truecolor", true},  {"kitty", "24bit", true},
        {"xterm-256color", nullptr, false},    {"xterm-256color", "", false},
        {"xterm-256color", "yes", false},      {"xterm-256color", "truecolour", false},
        {"linux", "truecolor", false},        // 8 colours
        {"vt100", "truecolor", false},        // none
        {"xterm-direct", "truecolor", false}, // the description's own direct colour
    };
    for (const auto &c : cases) {
        const std::string what =
            std::string(c.term) + " with COLORTERM " + (c.colorterm ? c.colorterm : "unset");
        const TerminalCaps caps = load_caps(c.term);
        const ColourScheme scheme = colour_scheme_for(caps, c.colorterm);
        const ColourScheme plain = colour_scheme_for(caps, nullptr);
        EXPECT_EQ(scheme.rgb_from_environment, c.from_environment) << what;
        if (c.from_environment) {
            EXPECT_TRUE(scheme.direct) << what;
            EXPECT_EQ(scheme.rgb_minimum, 0) << what;
        } else {
            // As without COLORTERM.
            EXPECT_EQ(scheme.direct, plain.direct) << what;
            EXPECT_EQ(scheme.rgb_minimum, plain.rgb_minimum) << what;
        }
        EXPECT_EQ(scheme.colours, caps.colors) << what;
        EXPECT_EQ(scheme.can_blink, !caps.blink.empty()) << what;
    }
}

// Yellow on blue and black on white, from the terminal's own colours: the exact VGA values,
// both colours in one sequence.
TEST(Pen, ExactColoursGoOutInTheDirectColourForm) {
    const TerminalCaps caps = load_caps("xterm-256color");
    Pen pen;
    pen_set_up(pen, caps, colour_scheme_for(caps, "truecolor"));
    Rendition terminal = RESET_RENDITION;
    EXPECT_EQ(pen_change(pen, terminal, pen.attributes[0x1E], false),
              "\033[38;2;255;255;85;48;2;0;0;170m");
    EXPECT_EQ(pen_change(pen, terminal, pen.attributes[0x70], false),
              "\033[38;2;0;0;0;48;2;170;170;170m");
}

} // namespace
