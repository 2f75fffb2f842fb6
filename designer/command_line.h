// SPDX-License-Identifier: MIT
// The designer's command line: --version and --help answered before anything is drawn.
#pragma once

namespace conhue {

// What main does after the command line was looked at.
enum class CommandLineOutcome { run_designer, exit_success, exit_failure };

// Prints the version for --version and the usage for --help on standard output (the first of
// them given wins) and says to end; any other argument is ignored and the designer runs.
// Nothing here draws, so the terminal is not taken and the answer works in a pipe.
CommandLineOutcome answer_command_line(int argc, char **argv);

} // namespace conhue
