// SPDX-License-Identifier: MIT
// Environment values shown in messages: nothing that acts on a terminal, one line at most.
#include "terminal/shown_value.h"

#include <gtest/gtest.h>

#include <string>

using namespace conhue;

namespace {

// Replacement goes byte by byte, not by character: the three-byte right-to-left override becomes
// three question marks, the two-byte C1 CSI two.
TEST(ShownValue, ControlCharactersAndLongValuesAreDefused) {
    const struct {
        const char *what;
        std::string value;
        // The dots come on top of the 40 bytes kept, so a value of 41 is shown as 43.
        std::string shown;
    } cases[] = {
        {"plain", "xterm-256color", "xterm-256color"},
        {"empty", "", ""},
        {"an escape sequence", "\x1b]0;title\x07", "?]0;title?"},
        {"C1 CSI in UTF-8",
         "a\xc2\x9b"
         "2J",
         "a??2J"},
        {"a right-to-left override", "\xe2\x80\xaex", "???x"},
        {"DEL and a line feed", "a\x7f\n", "a??"},
        {"exactly 40", std::string(40, 'y'), std::string(40, 'y')},
        {"41 cut to 40", std::string(41, 'y'), std::string(40, 'y') + "..."},
    };
    // A mismatch does not stop the loop, so the label is needed to tell which case failed.
    for (const auto &c : cases)
        EXPECT_EQ(shown_value(c.value.c_str()), c.shown) << c.what;
}

} // namespace
