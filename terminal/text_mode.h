// SPDX-License-Identifier: MIT
// The text mode the stand-in emulates, chosen by the TEXT_MODE environment variable.
#pragma once

#include <string>

namespace conhue {

// The stand-in's standard mode, when TEXT_MODE picks none; the console falls back on the same
// mode with words of its own (console/video_mode.h).
constexpr int DEFAULT_TEXT_COLS = 80;
constexpr int DEFAULT_TEXT_ROWS = 25;
// The console keeps the screen size in a byte.
constexpr int MAX_TEXT_SIDE = 255;

struct TextModeChoice {
    bool ok = false;
    int cols = 0;
    int rows = 0;
    std::string error; // when !ok: a one-line message, without a trailing newline
};

// value: the variable's value, or nullptr when it is unset. Unset or empty: 80x25.
// "COLSxROWS" (decimal, each 1..255): that size. "terminal": the terminal's size, given
// as terminal_cols x terminal_rows, each clamped to 255. Anything else is an error.
TextModeChoice parse_text_mode(const char *value, int terminal_cols, int terminal_rows);

} // namespace conhue
