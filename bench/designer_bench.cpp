// SPDX-License-Identifier: MIT
// Figures for the designer against the recording fake platform: the platform calls and cells
// one key press costs, and the time it takes.
#include "bench/bench_timing.h"
#include "bench/designer_on_fake.h"
#include "console/console.h"
#include "designer/color_names.h"
#include "designer/designer_state.h"
#include "designer/layout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

const int COUNTED_KEYS = 160; // ten times round the 16 foreground colours
const int TIMED_KEYS = 2000;

void run_designer_with_downs(int keys, std::function<void()> at_wait) {
    run_designer(std::vector<FakeKey>(keys, DOWN_KEY), std::move(at_wait));
}

struct Spread {
    std::size_t count = 0, min = 0, max = 0;
    double sum = 0;
    void add(std::size_t value) {
        min = count == 0 ? value : std::min(min, value);
        max = count == 0 ? value : std::max(max, value);
        sum += static_cast<double>(value);
        ++count;
    }
};

// What the tool showed when it waited for a key.
struct Wait {
    std::size_t calls_before;
    int foreground, background;
};

bool inside_sample_window(const FakeCall &write) {
    const int first_col = write.col + 1, last_col = write.col + write.length; // 1-based
    const int row = write.row + 1;
    return row >= SAMPLE.top && row <= SAMPLE.bottom && first_col >= SAMPLE.left &&
           last_col <= SAMPLE.right;
}

// Cells written outside the sample window between two waits: only the selection names should
// be there.
std::size_t cells_outside_sample(std::size_t from, std::size_t to) {
    std::size_t cells = 0;
    for (std::size_t i = from; i < to; ++i) {
        const FakeCall &call = fake_calls()[i];
        const bool writes = call.service == FakeService::VioWrtCharStrAtt ||
                            call.service == FakeService::VioWrtNCell;
        if (writes && !inside_sample_window(call))
            cells += call.length;
    }
    return cells;
}

std::size_t name_length(int colour) {
    return std::strlen(color_names[colour]);
}

void print_spread(const char *what, const Spread &s) {
    std::printf("  %-36s mean %7.1f  min %5zu  max %5zu\n", what, s.sum / s.count, s.min, s.max);
}

// A key press runs from one wait for a key to the next: the read itself, then the repaint.
bool count_key_presses() {
    std::vector<Wait> waits;
    run_designer_with_downs(COUNTED_KEYS, [&] {
        waits.push_back({fake_calls().size(), foreground, background});
    });
    Spread total, strings, fills, cursor_sets, cells, outside, names;
    std::map<FakeService, std::size_t> by_service;
    // Waits for a key: one before each key press and one for the final Esc.
    if (waits.size() != COUNTED_KEYS + 1) {
        std::fprintf(stderr, "designer_bench: the tool waited %zu times for %d keys\n",
                     waits.size(), COUNTED_KEYS + 1);
        return false;
    }
    for (int k = 0; k < COUNTED_KEYS; ++k) {
        const Wait &before = waits[k], &after = waits[k + 1];
        const CallCounts c = count_calls(before.calls_before, after.calls_before);
        total.add(c.total);
        strings.add(c.string_writes);
        fills.add(c.cell_writes);
        cursor_sets.add(c.cursor_sets);
        cells.add(c.cells_written);
        outside.add(cells_outside_sample(before.calls_before, after.calls_before));
        names.add(name_length(before.foreground) + name_length(before.background) +
                  name_length(after.foreground) + name_length(after.background));
        for (std::size_t i = before.calls_before; i < after.calls_before; ++i)
            ++by_service[fake_calls()[i].service];
    }
    print_heading("designer: platform calls per Down-arrow key press");
    std::printf("  (%d key presses; the first screen took %zu calls)\n", COUNTED_KEYS,
                waits[0].calls_before);
    print_spread("platform calls", total);
    print_spread("string writes (VioWrtCharStrAtt)", strings);
    print_spread("cell fills (VioWrtNCell)", fills);
    print_spread("cursor sets (VioSetCurPos)", cursor_sets);
    print_spread("cells written", cells);
    print_spread("  of them outside the sample window", outside);
    print_spread("  the four names' lengths, for that", names);
    std::printf("  calls per key press by service (mean):");
    for (const auto &entry : by_service)
        std::printf(" %s %.1f", fake_service_name(entry.first),
                    static_cast<double>(entry.second) / COUNTED_KEYS);
    std::printf("\n");
    return true;
}

// The record is emptied at every wait for a key, so it stays small however long the run.
double run_seconds(int keys) {
    const auto start = std::chrono::steady_clock::now();
    run_designer_with_downs(keys, fake_clear_calls);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The run without keys is subtracted, so the fixed screen and the exit do not count.
void time_key_presses() {
    double best_ns = 0;
    for (int batch = 0; batch < TIMED_BATCHES; ++batch) {
        const double ns = (run_seconds(TIMED_KEYS) - run_seconds(0)) * 1e9 / TIMED_KEYS;
        best_ns = batch == 0 ? ns : std::min(best_ns, ns);
    }
    std::printf("  time per key press: %.0f ns (best of %d runs of %d keys, fake's recording "
                "included)\n",
                best_ns, TIMED_BATCHES, TIMED_KEYS);
}

} // namespace

int main() {
    if (!count_key_presses())
        return 1;
    time_key_presses();
    return 0;
}
