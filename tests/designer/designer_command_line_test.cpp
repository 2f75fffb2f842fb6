// SPDX-License-Identifier: MIT
// The built program's --version and --help, run off a terminal (standard input and output
// pipes or files, no controlling terminal): they answer without taking the terminal, so
// neither TERM nor TEXT_MODE can stop them.
#include "console/console.h"
#include "tests/support/off_terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The program as a job with no terminal; each entry of ENVIRONMENT sets ("NAME=value") or
// unsets ("NAME") a variable.
OffTerminalRun run_designer(const std::vector<std::string> &environment,
                            const std::vector<std::string> &arguments,
                            const std::string &stdout_path = "") {
    std::vector<std::string> argv{DESIGNER_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_off_terminal(argv, environment, stdout_path);
}

// Environments in which taking the terminal would fail at once.
const std::vector<std::string> UNUSABLE_TERMINALS[] = {
    {"TERM=xterm-256color"}, {"TERM"}, {"TERM=no-such-terminal"}, {"TEXT_MODE=bogus"}};

std::string shown(const std::vector<std::string> &environment) {
    std::string text;
    for (const std::string &entry : environment)
        text += entry + " ";
    return text;
}

TEST(DesignerCommandLine, VersionNamesTheLibraryVersionOffATerminal) {
    for (const auto &environment : UNUSABLE_TERMINALS) {
        SCOPED_TRACE(shown(environment));
        const OffTerminalRun run = run_designer(environment, {"--version"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string("conhue ") + CONHUE_VERSION + "\n");
        // Without the option the same run ends at its first drawing, off a terminal, with
        // one line naming the program.
        const OffTerminalRun refused = run_designer(environment, {"--unknown-option"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.errors.rfind("designer: ", 0), 0u) << refused.errors;
        EXPECT_EQ(refused.errors.find('\n'), refused.errors.size() - 1) << refused.errors;
    }
}

TEST(DesignerCommandLine, HelpIsOneScreenWithTheKeysAndTheEnvironment) {
    const int SCREEN_ROWS = 24;
    const int SCREEN_COLS = 80;
    for (const auto &environment : UNUSABLE_TERMINALS) {
        SCOPED_TRACE(shown(environment));
        const OffTerminalRun run = run_designer(environment, {"--help"});
        EXPECT_EQ(run.status, 0);
        for (const char *word : {"Usage: conhue", "Esc", "Up", "Shift+Up", "TERM", "TEXT_MODE"})
            EXPECT_NE(run.out.find(word), std::string::npos) << word;
        std::istringstream lines(run.out);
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
    EXPECT_EQ(run_designer({"TERM"}, {"--colour", "blue", "--version"}).out, version_line);
    EXPECT_EQ(run_designer({"TERM"}, {"--version", "--help"}).out, version_line);
    EXPECT_EQ(run_designer({"TERM"}, {"--help", "--version"}).out.rfind("Usage: ", 0), 0u);
}

TEST(DesignerCommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
    EXPECT_EQ(run_designer({"TERM"}, {"--version"}, "/dev/full").status, 1);
    EXPECT_EQ(run_designer({"TERM"}, {"--help"}, "/dev/full").status, 1);
}

} // namespace
