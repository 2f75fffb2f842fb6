// SPDX-License-Identifier: MIT
// A fence split in two for a pair of threads of which one runs a path very often and the other
// seldom: the busy side orders its store before its load with a compiler fence alone, and the
// seldom side pays for both with a barrier that the kernel runs on every thread of the process
// (membarrier's private expedited command). Where the kernel refuses that command (an old
// kernel, a seccomp filter, valgrind) the busy side must use a full fence instead: it asks
// process_fence_ready() first, and the seldom side's heavy_fence() is a full fence too then.
// Runs on: any thread; heavy_fence on the seldom side (the frame thread, a thread taking a lock
//   from its biased owner); process_fence_set_up as the library is loaded and on the frame
//   thread; process_fence_reset_in_child in a forked child.
// Guarded by: an atomic flag, set once the kernel has taken the process's registration and never
//   lowered but in a forked child, which must register again.
#pragma once

#include "platform/process_lifetime.h"

#include <atomic>

namespace conhue {

struct ProcessFence {
    std::atomic<bool> ready{false};
};

inline ProcessFence &process_fence() {
    return process_lifetime_constant_instance<ProcessFence>();
}

// Whether the busy side may order with light_fence(). Relaxed: once true it stays true, and
// a side that still saw false used a full fence, which is never wrong.
inline bool process_fence_ready() {
    return process_fence().ready.load(std::memory_order_relaxed);
}

// The busy side's half: stops the compiler from moving memory accesses across it; the other
// side's heavy_fence() orders them for the processor.
inline void light_fence() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// The seldom side's half: a full barrier on every running thread of the process, between
// the accesses before it and after it here. A full fence of this thread's alone where the
// kernel's barrier is not there.
void heavy_fence();

// Registers the process for the kernel's barrier, once; false when it was refused. Made as the
// library is loaded, while the process has one thread and the kernel takes it at once, and
// by the frame thread as it starts (a forked child's registration is its own to make).
bool process_fence_set_up();

// In a forked child: the registration belongs to the parent's address space.
void process_fence_reset_in_child();

} // namespace conhue
