// SPDX-License-Identifier: MIT
// A terminal description loaded for a test, as the session loads it for a terminal; the test
// fails when the description is missing.
#pragma once

#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace conhue {

inline TerminalCaps load_caps(const char *term) {
    TerminalCaps caps;
    // Any open descriptor will do: nothing is written to it.
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const CapsLoad loaded = load_terminal_caps(term, fd, caps);
    close(fd);
    EXPECT_EQ(loaded, CapsLoad::LOADED) << term << ": is Debian's ncurses-term installed?";
    return caps;
}

} // namespace conhue
