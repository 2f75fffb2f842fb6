// SPDX-License-Identifier: MIT
// Runs the designer's own code against the recording fake platform, as a fresh process would
// run it, and takes copies of the fake's screen.
#pragma once

#include "console/platform.h"

#include <cstdint>
#include <functional>
#include <vector>

// One keystroke as the keyboard service hands it over.
struct FakeKey {
    UCHAR ch;
    UCHAR scan;
};

const FakeKey DOWN_KEY = {0x00, 80};   // extended key, Down's scan code
const FakeKey EIGHT_KEY = {'8', 9};    // the character 8, main keyboard scan code
const FakeKey ESC_KEY_PRESS = {27, 1}; // ends the designer

// One cell of the emulated text screen.
struct ScreenCell {
    uint8_t glyph;
    uint8_t attr;
};

// The emulated screen, row by row.
struct ScreenCopy {
    int cols = 0, rows = 0;
    std::vector<ScreenCell> cells;
    const ScreenCell &at(int col, int row) const { return cells[row * cols + col]; }
};

ScreenCopy copy_fake_screen();

// Runs the designer with `keys` and then Esc queued, calling `at_wait` each time it waits for
// a key (before the fake hands the key over).
void run_designer(const std::vector<FakeKey> &keys, std::function<void()> at_wait);

// The screens the designer shows each time it waits for a key: the first screen, then the
// screen after each of `keys`.
std::vector<ScreenCopy> designer_frames(const std::vector<FakeKey> &keys);
