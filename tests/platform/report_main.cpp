// A program on the console that writes a three-line coloured report and returns, as many
// small programs do: what it leaves on the screen must stay on the shell's screen. With a
// number N as its argument it then moves the cursor to the start of row N.
#include "console/console.h"

#include <cstdlib>

namespace {

// The report's lines and the attributes they are written in.
constexpr int TITLE = 0x1E; // yellow on blue
constexpr int ITEM = 0x0A;  // light green on black
constexpr int TOTAL = 0x4F; // white on red
constexpr int NORMAL = 0x07;

} // namespace

int main(int argc, char **argv) {
    con_set_attribute(TITLE);
    con_printf("Weekly report: fruit sold, by kind and colour");
    con_set_attribute(NORMAL);
    con_printf("\r\n");
    con_set_attribute(ITEM);
    con_printf("  apples  %3d", 12);
    con_set_attribute(NORMAL);
    con_printf("\r\n");
    con_set_attribute(TOTAL);
    con_printf("  total   %3d", 12);
    con_set_attribute(NORMAL);
    con_printf("\r\n");
    if (argc > 1)
        con_goto(1, std::atoi(argv[1]) + 1); // 1-based
    return 0;
}
