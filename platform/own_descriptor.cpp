// SPDX-License-Identifier: MIT
// Moving a descriptor of ours off the standard numbers.
// Runs on: the program's threads, as the session opens its descriptors (the terminal, the change
//   signal, the files of the capture and of held standard error).
// Guarded by: nothing shared: the descriptor just opened is the caller's.
#include "platform/own_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace conhue {

int own_descriptor(int fd) {
    if (fd < 0 || fd >= FIRST_OWN_FD)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, FIRST_OWN_FD);
    const int saved_errno = errno;
    close(fd);
    errno = saved_errno;
    return moved;
}

} // namespace conhue
