// SPDX-License-Identifier: MIT
// A program run as a job with no terminal at all (cron, a CI runner, `prog </dev/null | cat`
// from a script): a new session with no controlling terminal, standard input from /dev/null,
// standard output and error into pipes the test reads (or standard output into a file).
// Without the new session the program would find the terminal the tests were started from
// and draw there, waiting for a key.
#pragma once

#include <string>
#include <vector>

struct OffTerminalRun {
    int status = -1; // the exit status, or -1 if the program did not exit normally
    std::string out;
    std::string errors;
};

// ENVIRONMENT holds "NAME=value" to set and "NAME" alone to unset, applied in order on top of
// the test's own environment. With STDOUT_PATH, standard output is that file (/dev/full, say)
// and `out` stays empty.
OffTerminalRun run_off_terminal(const std::vector<std::string> &argv,
                                const std::vector<std::string> &environment,
                                const std::string &stdout_path = "");
