// SPDX-License-Identifier: MIT
// A C++ program on the installed console: a window in bright white on red with a line in it.
#include <conhue/console.h>

#include <string>

namespace {

constexpr int WHITE_ON_RED = 0x4F;

} // namespace

int main() {
    const std::string greeting = "Hello from C++";
    con_window(20, 8, 60, 10);
    con_set_attribute(WHITE_ON_RED);
    con_clear_window();
    con_goto(2, 2);
    con_printf("%s, %zu characters", greeting.c_str(), greeting.size());
    con_read_char();
    return 0;
}
