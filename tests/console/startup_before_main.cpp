// SPDX-License-Identifier: MIT
// A program that links the console and never calls its start-up: it exits with status 1
// unless the start-up ran, once, before main, and filled the console state from the screen.
#include "console/console.h"
#include "tests/support/fake_platform.h"

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "start-up before main: %s\n", what);
        ++failures;
    }
}

} // namespace

int main() {
    const ConsoleState s = console_state;
    check(s.screen_cols == 80 && s.screen_rows == 25, "screen size is 80 x 25");
    check(s.win_left == 0 && s.win_top == 0 && s.win_right == 79 && s.win_bottom == 24,
          "window is the whole screen");
    check(s.attribute == 0x07 && s.normal_attribute == 0x07,
          "attribute is the one under the cursor");
    check(fake_count(FakeService::VioGetMode) == 1, "the mode was queried exactly once");
    check(!fake_calls().empty() && fake_calls().front().service == FakeService::VioGetMode,
          "the mode query was the first platform call");
    check(fake_count(FakeService::VioReadCellStr) == 1, "the cell under the cursor was read");
    return failures == 0 ? 0 : 1;
}
