// SPDX-License-Identifier: MIT
// The designer's --version and --help.
#include "designer/command_line.h"

#include "console/console.h"

#include <cstdio>
#include <cstring>

namespace conhue {
namespace {

// Scans the arguments in order and turns the first recognised option into text on standard output
// and an outcome for main to act on. Both answers go through one print-and-flush helper, whose
// bool decides between success and failure. When no option matches, nothing is printed and the
// designer is to run.
const char PROGRAM_NAME[] = "conhue";

// One screen: 80 columns, fewer than 24 rows.
const char USAGE[] =
    "Usage: conhue [--help | --version]\n"
    "\n"
    "A colour designer on an 80 by 25 colour text screen in the terminal: pick a\n"
    "foreground and a background among the 16 text colours and see the pair and its\n"
    "attribute byte in decimal and hexadecimal.\n"
    "\n"
    "Keys:\n"
    "  Up, Down                   previous or next foreground colour\n"
    "  Shift+Up, Shift+Down, 8, 2 previous or next background colour\n"
    "  Esc                        quit\n"
    "\n"
    "Environment:\n"
    "  TERM       the terminal type, looked up in the terminfo database\n"
    "  TEXT_MODE  the text screen's size: COLSxROWS (each 1 to 255, such as 132x43),\n"
    "             'terminal' for the terminal's own size; unset: 80x25\n"
    "\n"
    "Options:\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "Other arguments are ignored. See conhue(1).\n";

// The flush counts as part of the answer: stdout may hold the text in its buffer, so fputs can
// succeed and the real write still fail.
bool print_and_flush(const char *text) {
    return std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0;
}

bool print_version() {
    char line[64];
    // At most 63 characters and the NUL fit. The name, blank and newline take 8, leaving 55 for
    // the version; a longer one is cut and loses the newline.
    std::snprintf(line, sizeof line, "%s %s\n", PROGRAM_NAME, con_version());
    return print_and_flush(line);
}

} // namespace

CommandLineOutcome answer_command_line(int argc, char **argv) {
    // For "conhue x --help --version", x is passed over, --help prints the usage and returns, and
    // --version is never looked at.
    for (int i = 1; i < argc; ++i) {
        // Needs no initial value: the branch that sets nothing continues, so the test below runs
        // only after a printer returned.
        bool printed;
        if (std::strcmp(argv[i], "--version") == 0)
            printed = print_version();
        else if (std::strcmp(argv[i], "--help") == 0)
            printed = print_and_flush(USAGE);
        else
            continue;
        if (printed)
            return CommandLineOutcome::exit_success;
        // A full disk or a closed pipe: the answer did not arrive, which is not success.
        std::fprintf(stderr, "%s: cannot write to standard output\n", PROGRAM_NAME);
        return CommandLineOutcome::exit_failure;
    }
    return CommandLineOutcome::run_designer;
}

} // namespace conhue
