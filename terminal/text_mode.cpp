// SPDX-License-Identifier: MIT
// Reading the TEXT_MODE environment variable's value into a screen size.
#include "terminal/text_mode.h"

#include "terminal/shown_value.h"

#include <algorithm>
#include <cstring>

namespace conhue {

namespace {

// Turns the setting's text into either a screen size or a one-line refusal. The parser tries the
// missing or empty value first, then this exact, case-sensitive word, then two numbers around an
// x. Both numbers are read through one pointer that moves along the text, so the checks after each
// read see what follows the digits.
constexpr const char *TERMINAL_SIZE = "terminal";

// A side: decimal digits only, 1..MAX_TEXT_SIDE. Advances text past the digits.
bool read_side(const char *&text, int &side) {
    const char *start = text;
    int value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        // Tested at each digit, so value stays at 2559 or less and a long run of digits cannot
        // overflow: 256 is refused at its third digit.
        if (value > MAX_TEXT_SIDE)
            return false;
        ++text;
    }
    side = value;
    // The first test refuses a side without digits, the second 0 or 000; leading zeros pass, so
    // 080 is 80.
    return text != start && value >= 1;
}

TextModeChoice size(int cols, int rows) {
    TextModeChoice choice;
    choice.ok = true;
    choice.cols = cols;
    choice.rows = rows;
    return choice;
}

TextModeChoice refusal(std::string error) {
    TextModeChoice choice;
    choice.error = std::move(error);
    return choice;
}

} // namespace

TextModeChoice parse_text_mode(const char *value, int terminal_cols, int terminal_rows) {
    if (value == nullptr || *value == '\0')
        return size(DEFAULT_TEXT_COLS, DEFAULT_TEXT_ROWS);
    if (std::strcmp(value, TERMINAL_SIZE) == 0) {
        if (terminal_cols < 1 || terminal_rows < 1)
            return refusal("TEXT_MODE=terminal: the terminal's size is unknown");
        return size(std::min(terminal_cols, MAX_TEXT_SIDE), std::min(terminal_rows, MAX_TEXT_SIDE));
    }
    const char *text = value;
    int cols = 0;
    int rows = 0;
    bool valid = read_side(text, cols) && (*text == 'x' || *text == 'X');
    if (valid) {
        ++text;
        // Requiring the end of the text here refuses 80x25x2 or a trailing blank.
        valid = read_side(text, rows) && *text == '\0';
    }
    if (!valid)
        return refusal("TEXT_MODE=\"" + shown_value(value) +
                       "\" is not a text mode: use COLSxROWS (each 1 to 255, such as 80x25) or "
                       "terminal");
    return size(cols, rows);
}

} // namespace conhue
