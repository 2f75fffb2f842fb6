// SPDX-License-Identifier: MIT
// Holding standard error while the screen is up, and writing it out afterwards.
#include "platform/held_stderr.h"

#include "platform/bounded_write.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace conhue {

namespace {

constexpr size_t COPY_CHUNK = 4096;

} // namespace

void hold_stderr(HeldStderr &stderr_hold) {
    const char *dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/held-stderr-XXXXXX";
    const int held = mkostemp(path.data(), O_CLOEXEC);
    if (held < 0)
        return;
    unlink(path.c_str());
    std::fflush(stderr);
    const int real = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (real < 0 || dup2(held, STDERR_FILENO) < 0) {
        if (real >= 0)
            close(real);
        close(held);
        return;
    }
    stderr_hold.real = real;
    stderr_hold.held = held;
}

void release_stderr(HeldStderr &stderr_hold) {
    if (stderr_hold.real < 0)
        return;
    dup2(stderr_hold.real, STDERR_FILENO);
    close(stderr_hold.real);
    stderr_hold.real = -1;
    char buffer[COPY_CHUNK];
    if (lseek(stderr_hold.held, 0, SEEK_SET) == 0) {
        ssize_t got;
        while ((got = read(stderr_hold.held, buffer, sizeof buffer)) > 0)
            // Standard error may be the terminal, which may no longer read.
            if (!write_bounded(STDERR_FILENO, buffer, static_cast<size_t>(got)))
                break;
    }
    close(stderr_hold.held);
    stderr_hold.held = -1;
}

} // namespace conhue
