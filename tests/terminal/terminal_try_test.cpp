// SPDX-License-Identifier: MIT
// Trying a terminal type without loading it: the answer load_terminal_caps would give, and
// the terminfo library's current description (what every later sequence is expanded from)
// left as it was, whichever type was tried.
#include "terminal/terminal_caps.h"
#include "tests/support/loaded_caps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace conhue;

namespace {

struct TryCase {
    const char *term;
    CapsLoad expected;
};

const TryCase TRY_CASES[] = {
    {"vt100", CapsLoad::LOADED},
    {"xterm-256color", CapsLoad::LOADED}, // the current one itself
    {"dumb", CapsLoad::CANNOT_ADDRESS_CURSOR},
    {"no-such-terminal", CapsLoad::UNKNOWN_TERMINAL},
};

TEST(TryTerminalType, AnswersAsTheLoadWouldAndKeepsTheCurrentDescription) {
    const TerminalCaps current = load_caps("xterm-256color");
    const std::string down_key = key_capability("kcud1");
    const std::string move = expand_capability(current.cup, 4, 9);
    ASSERT_FALSE(down_key.empty());
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const TryCase &c : TRY_CASES) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(try_terminal_caps(c.term, fd), c.expected);
        EXPECT_EQ(key_capability("kcud1"), down_key);
        EXPECT_EQ(expand_capability(current.cup, 4, 9), move);
        TerminalCaps loaded;
        EXPECT_EQ(load_terminal_caps(c.term, fd, loaded), c.expected);
        // Back to the description the test works with, as the take would have it.
        load_caps("xterm-256color");
    }
    close(fd);
}

// Before any description is loaded, trying one leaves none current.
TEST(TryTerminalType, LeavesNoDescriptionWhereThereWasNone) {
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_TRUE(key_capability("kcud1").empty()) << "a description was current already";
    EXPECT_EQ(try_terminal_caps("xterm-256color", fd), CapsLoad::LOADED);
    EXPECT_TRUE(key_capability("kcud1").empty());
    close(fd);
}

} // namespace
