// SPDX-License-Identifier: MIT
// Holding standard error while the screen is up, and writing it out afterwards.
// Runs on: the program's threads as they take, lend and reclaim the terminal; the exit path and the
//   signal handlers as they give it back (release_stderr, async-signal-safe).
// Guarded by: nothing of its own: the HeldStderr record is the session's, handed in under the
//   session's lock or by the one give-back for good (session.cpp).
#include "platform/held_stderr.h"

#include "platform/bounded_write.h"
#include "platform/own_descriptor.h"
#include "platform/terminal_device.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr size_t COPY_CHUNK = 4096;

bool same_file(int fd, dev_t device, ino_t inode) {
    struct stat status {};
    return fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// Whether `held` is still the memory file made for it.
bool held_is_ours(const HeldStderr &stderr_hold) {
    return stderr_hold.held >= 0 &&
           same_file(stderr_hold.held, stderr_hold.held_device, stderr_hold.held_inode);
}

} // namespace

bool prepare_held_stderr(HeldStderr &stderr_hold) {
    if (!is_the_terminal(STDERR_FILENO))
        return true;
    if (stderr_hold.held < 0) {
        const int held = own_descriptor(memfd_create("held-stderr", MFD_CLOEXEC));
        struct stat status {};
        if (held < 0)
            return false;
        if (fstat(held, &status) != 0) {
            const int saved_errno = errno;
            close(held);
            errno = saved_errno;
            return false;
        }
        stderr_hold.held = held;
        stderr_hold.held_device = status.st_dev;
        stderr_hold.held_inode = status.st_ino;
    }
    if (stderr_hold.found < 0) {
        stderr_hold.found = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, FIRST_OWN_FD);
        if (stderr_hold.found < 0)
            return false;
    }
    return true;
}

void hold_stderr(HeldStderr &stderr_hold) {
    if (!is_the_terminal(STDERR_FILENO) || !prepare_held_stderr(stderr_hold) ||
        stderr_hold.found < 0)
        return;
    std::fflush(stderr);
    if (dup2(stderr_hold.held, STDERR_FILENO) < 0) {
        close(stderr_hold.found);
        stderr_hold.found = -1;
    }
}

void release_stderr(HeldStderr &stderr_hold) {
    if (stderr_hold.found < 0)
        return;
    const int out = stderr_hold.found;
    stderr_hold.found = -1;
    if (!held_is_ours(stderr_hold)) {
        close(out);
        return;
    }
    if (same_file(STDERR_FILENO, stderr_hold.held_device, stderr_hold.held_inode))
        dup2(out, STDERR_FILENO);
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
