// SPDX-License-Identifier: MIT
// Holding standard error while the screen is up, and writing it out afterwards.
#include "platform/held_stderr.h"

#include "platform/bounded_write.h"
#include "platform/terminal_device.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr size_t COPY_CHUNK = 4096;
constexpr int FIRST_FREE_FD = 3;

bool same_file(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

void hold_stderr(HeldStderr &stderr_hold) {
    if (stderr_hold.found >= 0 || !is_the_terminal(STDERR_FILENO))
        return;
    if (stderr_hold.held < 0)
        stderr_hold.held = memfd_create("held-stderr", MFD_CLOEXEC);
    if (stderr_hold.held < 0)
        return;
    std::fflush(stderr);
    const int found = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, FIRST_FREE_FD);
    if (found < 0)
        return;
    if (dup2(stderr_hold.held, STDERR_FILENO) < 0) {
        close(found);
        return;
    }
    stderr_hold.found = found;
}

void release_stderr(HeldStderr &stderr_hold) {
    if (stderr_hold.found < 0)
        return;
    if (same_file(STDERR_FILENO, stderr_hold.held))
        dup2(stderr_hold.found, STDERR_FILENO);
    const int out = stderr_hold.found;
    stderr_hold.found = -1;
    char buffer[COPY_CHUNK];
    if (lseek(stderr_hold.held, 0, SEEK_SET) == 0) {
        ssize_t got;
        while ((got = read(stderr_hold.held, buffer, sizeof buffer)) > 0)
            // Standard error may be the terminal, which may no longer read.
            if (!write_bounded(out, buffer, static_cast<size_t>(got)))
                break;
    }
    // What was written out is not written again at the next release.
    if (ftruncate(stderr_hold.held, 0) == 0)
        lseek(stderr_hold.held, 0, SEEK_SET);
    close(out);
}

} // namespace conhue
