// SPDX-License-Identifier: MIT
// Wall-clock timing and the recorded-call counts shared by the benchmarks that run the console
// against the recording fake platform.
#pragma once

#include "tests/support/fake_platform.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>

// Batches are timed separately and the fastest one counts: a moment when the machine is busy
// then spoils one batch instead of the figure.
const int TIMED_BATCHES = 7;

// Nanoseconds per operation: `reps` operations per batch, each after `prepare` (not timed).
// The fake records every call; the record is emptied between batches, outside the timing, so
// it never grows without bound.
template <typename Prepare, typename Operation>
double best_ns_per_operation(int reps, Prepare prepare, Operation operation) {
    using Clock = std::chrono::steady_clock;
    double best = 0.0;
    for (int batch = 0; batch < TIMED_BATCHES; ++batch) {
        fake_clear_calls();
        Clock::duration spent{};
        for (int i = 0; i < reps; ++i) {
            prepare();
            const Clock::time_point start = Clock::now();
            operation();
            spent += Clock::now() - start;
        }
        const double ns = std::chrono::duration<double, std::nano>(spent).count() / reps;
        best = batch == 0 ? ns : std::min(best, ns);
    }
    fake_clear_calls();
    return best;
}

// The platform calls one run of `operation` makes, after `prepare`, counted from the record.
struct CallCounts {
    std::size_t total = 0;
    std::size_t string_writes = 0; // VioWrtCharStrAtt
    std::size_t cell_writes = 0;   // VioWrtNCell
    std::size_t scrolls = 0;       // VioScrollUp and VioScrollDn
    std::size_t cursor_sets = 0;   // VioSetCurPos: one per writer call, one per con_goto
    std::size_t cells_written = 0; // characters and cells the writes above put on the screen
};

// Counts the recorded calls from index `from` up to, not including, index `to`.
inline CallCounts count_calls(std::size_t from, std::size_t to) {
    CallCounts counts;
    const std::vector<FakeCall> &calls = fake_calls();
    for (std::size_t i = from; i < to && i < calls.size(); ++i) {
        const FakeCall &call = calls[i];
        ++counts.total;
        switch (call.service) {
        case FakeService::VioWrtCharStrAtt:
            ++counts.string_writes;
            counts.cells_written += call.length;
            break;
        case FakeService::VioWrtNCell:
            ++counts.cell_writes;
            counts.cells_written += call.length;
            break;
        case FakeService::VioScrollUp:
        case FakeService::VioScrollDn:
            ++counts.scrolls;
            break;
        case FakeService::VioSetCurPos:
            ++counts.cursor_sets;
            break;
        default:
            break;
        }
    }
    return counts;
}

template <typename Prepare, typename Operation>
CallCounts calls_of_one_run(Prepare prepare, Operation operation) {
    prepare();
    fake_clear_calls();
    operation();
    const CallCounts counts = count_calls(0, fake_calls().size());
    fake_clear_calls();
    return counts;
}

inline void print_heading(const char *title) {
    std::printf("\n%s\n", title);
}
