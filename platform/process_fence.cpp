// SPDX-License-Identifier: MIT
// The split fence over the kernel's process-wide barrier.
// Runs on: any thread; heavy_fence on the seldom side (the frame thread, a thread taking a lock
//   from its biased owner); process_fence_set_up as the library is loaded and on the frame
//   thread; process_fence_reset_in_child in a forked child.
// Guarded by: an atomic flag, set once the kernel has taken the process's registration and never
//   lowered but in a forked child, which must register again.
#include "platform/process_fence.h"

#include "platform/errno_kept.h"
#include "platform/process_lifetime.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace conhue {

namespace {

long membarrier(int command) {
    return syscall(__NR_membarrier, command, 0, 0);
}

} // namespace

void heavy_fence() {
    // Once ready, the kernel's barrier cannot fail: the registration is what it checks.
    if (process_fence_ready() && membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool process_fence_set_up() {
    const ErrnoKept errno_kept;
    ProcessFence &fence = process_fence();
    if (fence.ready.load())
        return true;
    const long commands = membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0 ||
        membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0)
        return false;
    fence.ready.store(true);
    return true;
}

namespace {

// Registered as the library is loaded, while the process has one thread: then the kernel takes
// the registration at once (microseconds), where with a second thread running it waits for
// every processor to pass a grace period (some 20 ms here), and a program that draws at once
// would draw that long on the plain lock. The frame thread asks again, for a forked child.
[[gnu::constructor]] void register_while_alone() {
    process_fence_set_up();
}

} // namespace

void process_fence_reset_in_child() {
    process_fence().ready.store(false);
}

} // namespace conhue
