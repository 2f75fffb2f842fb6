// SPDX-License-Identifier: MIT
// Runs the designer against the recording fake: each run starts from what a fresh process
// would find, so runs can follow each other in one benchmark process.
#include "bench/designer_on_fake.h"

#include "console/console.h"
#include "designer/designer_state.h"
#include "tests/support/fake_platform.h"

#include <utility>

int designer_main(int argc, char **argv); // the tool's main, renamed for the benchmarks

namespace {

const int INITIAL_FOREGROUND = 14; // yellow
const int INITIAL_BACKGROUND = 1;  // blue

// Everything the process start would give a fresh run of the tool.
void fresh_process() {
    fake_reset();
    console_state = ConsoleState{};
    wrap_line_advance = 1;
    con_startup();
    current_key = 0;
    foreground = INITIAL_FOREGROUND;
    background = INITIAL_BACKGROUND;
    fake_clear_calls();
}

} // namespace

ScreenCopy copy_fake_screen() {
    ScreenCopy screen;
    screen.cols = fake_cols();
    screen.rows = fake_rows();
    screen.cells.reserve(static_cast<std::size_t>(screen.cols) * screen.rows);
    for (int row = 0; row < screen.rows; ++row)
        for (int col = 0; col < screen.cols; ++col)
            screen.cells.push_back({fake_glyph(col, row), fake_attr(col, row)});
    return screen;
}

void run_designer(const std::vector<FakeKey> &keys, std::function<void()> at_wait) {
    fresh_process();
    for (const FakeKey &key : keys)
        fake_push_key(key.ch, key.scan);
    fake_push_key(ESC_KEY_PRESS.ch, ESC_KEY_PRESS.scan);
    fake_set_key_read_hook(std::move(at_wait));
    char program_name[] = "conhue";
    char *argv[] = {program_name, nullptr};
    designer_main(1, argv);
    fake_set_key_read_hook(nullptr);
}

std::vector<ScreenCopy> designer_frames(const std::vector<FakeKey> &keys) {
    std::vector<ScreenCopy> frames;
    // The record is of no use here: emptied at every wait, it stays small.
    run_designer(keys, [&] {
        frames.push_back(copy_fake_screen());
        fake_clear_calls();
    });
    return frames;
}
