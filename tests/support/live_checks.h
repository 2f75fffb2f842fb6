// SPDX-License-Identifier: MIT
// What the tests of the session's edges share around a LiveRun: the program's options, a
// handler the program makes unsafe on purpose, the terminal given back, a scratch file.
#pragma once

#include "tests/support/live_run.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

inline LiveOptions program_options(const char *path, const std::vector<std::string> &arguments) {
    LiveOptions options;
    options.program = path;
    options.arguments = arguments;
    return options;
}

// A program whose own handler calls what is not async-signal-safe (exit, the console), as
// porters' programs do: under ThreadSanitizer that is the program's report, not the
// library's, so it is not asked for.
inline LiveOptions with_unsafe_handler(LiveOptions options) {
    const char *given = std::getenv("TSAN_OPTIONS");
    options.env.push_back(
        {"TSAN_OPTIONS", std::string(given != nullptr ? given : "") + " report_signal_unsafe=0"});
    return options;
}

// The terminal given back: the alternate screen left, the shell's modes on it again.
inline void expect_terminal_given_back(const LiveRun &run) {
    EXPECT_GE(run.leaves, 1) << "the alternate screen was not left";
    EXPECT_TRUE(has_line_editing_and_echo(run.master)) << "the modes were not restored";
}

// A file of the test's own, removed at the end.
struct ScratchFile {
    std::string path;
    explicit ScratchFile(const char *kind) {
        std::string pattern = std::string("/tmp/live-") + kind + "-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0)
            close(fd);
        path = pattern;
    }
    ~ScratchFile() { unlink(path.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
};
