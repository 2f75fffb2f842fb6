// SPDX-License-Identifier: MIT
// The built program's --version and --help, run off a terminal (standard input and output
// pipes or files): they answer without taking the terminal, so neither TERM nor TEXT_MODE
// can stop them.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

struct ProgramRun {
    int status; // the exit status, or -1 if the program did not exit normally
    std::string output;
};

// Runs the program through the shell with its standard input from /dev/null and its
// standard output a pipe; ENVIRONMENT and ARGUMENTS are shell words.
ProgramRun run_designer(const std::string &environment, const std::string &arguments) {
    const std::string command =
        "env " + environment + " " + DESIGNER_PROGRAM + " " + arguments + " </dev/null 2>/dev/null";
    ProgramRun run{-1, ""};
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// Environments in which taking the terminal would fail at once.
const char *const UNUSABLE_TERMINALS[] = {"TERM=xterm-256color", "-u TERM", "TERM=no-such-terminal",
                                          "TEXT_MODE=bogus"};

TEST(DesignerCommandLine, VersionNamesTheLibraryVersionOffATerminal) {
    for (const char *environment : UNUSABLE_TERMINALS) {
        SCOPED_TRACE(environment);
        const ProgramRun run = run_designer(environment, "--version");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, std::string("conhue ") + CONHUE_VERSION + "\n");
        // Without the option the same run ends at its first drawing, off a terminal.
        EXPECT_EQ(run_designer(environment, "--unknown-option").status, 1);
    }
}

TEST(DesignerCommandLine, HelpIsOneScreenWithTheKeysAndTheEnvironment) {
    const int SCREEN_ROWS = 24;
    const int SCREEN_COLS = 80;
    for (const char *environment : UNUSABLE_TERMINALS) {
        SCOPED_TRACE(environment);
        const ProgramRun run = run_designer(environment, "--help");
        EXPECT_EQ(run.status, 0);
        for (const char *word : {"Usage: conhue", "Esc", "Up", "Shift+Up", "TERM", "TEXT_MODE"})
            EXPECT_NE(run.output.find(word), std::string::npos) << word;
        std::istringstream lines(run.output);
        std::string line;
        int rows = 0;
        while (std::getline(lines, line)) {
            ++rows;
            EXPECT_LE(static_cast<int>(line.size()), SCREEN_COLS) << line;
        }
        // One row stays free for the shell's prompt.
        EXPECT_LT(rows, SCREEN_ROWS);
    }
}

TEST(DesignerCommandLine, OtherArgumentsAreIgnoredAndTheFirstAnswerWins) {
    const std::string version_line = std::string("conhue ") + CONHUE_VERSION + "\n";
    EXPECT_EQ(run_designer("-u TERM", "--colour blue --version").output, version_line);
    EXPECT_EQ(run_designer("-u TERM", "--version --help").output, version_line);
    EXPECT_EQ(run_designer("-u TERM", "--help --version").output.rfind("Usage: ", 0), 0u);
}

TEST(DesignerCommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
    EXPECT_EQ(run_designer("-u TERM", "--version >/dev/full").status, 1);
    EXPECT_EQ(run_designer("-u TERM", "--help >/dev/full").status, 1);
}

} // namespace
