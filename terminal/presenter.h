// SPDX-License-Identifier: MIT
// The presenter: turns the emulated screen into the bytes that bring a terminal up to date
// with it, sending only what a person can see change. Pure: it builds the bytes and keeps
// track of what the terminal shows; the caller writes them.
#pragma once

#include "terminal/screen_view.h"
#include "terminal/terminal_caps.h"

#include <cstdint>
#include <string>
#include <vector>

namespace conhue {

struct Presenter {
    static constexpr int16_t NO_COLOUR = -1; // the terminal's default colour

    const TerminalCaps *caps = nullptr;
    int colours = 0;      // what map_attribute is given; 0: no colours
    bool unicode = false; // glyphs as UTF-8 (glyph_unicode) or as ASCII stand-ins (glyph_ascii)

    // What a terminal cell looks like: the glyph as shown and the colours and modes it is
    // shown in. Without colours both colour numbers are NO_COLOUR.
    struct Look {
        char32_t glyph = 0; // U' ' for a blank
        int16_t foreground = 0;
        int16_t background = 0;
        uint8_t modes = 0; // bold, blink, reverse
        bool known = false;
    };
    // The rendition the terminal writes in.
    struct Rendition {
        int16_t foreground = 0;
        int16_t background = 0;
        uint8_t modes = 0;
        bool known = false;
    };
    enum class CursorShown { UNKNOWN, HIDDEN, NORMAL, VERY_VISIBLE };

    // The rest is the presenter's own: callers set only the three fields above.
    // What the terminal shows, as far as it is known.
    int terminal_cols = 0;
    int terminal_rows = 0;
    bool clear_pending = true; // the next frame starts by clearing the terminal
    std::vector<Look> shown;   // terminal_rows * terminal_cols, row by row
    bool cursor_known = false; // false also while a wrap is pending after the last column
    int cursor_row = 0;
    int cursor_col = 0;
    Rendition rendition;
    CursorShown cursor_shown = CursorShown::UNKNOWN;

    // Worked out once per reset: each attribute's look, expanded capabilities by parameter.
    std::vector<Look> attribute_looks; // 256, the glyph left 0
    std::vector<char32_t> glyphs;      // 256, each byte's glyph as shown
    size_t shortest_cup = 0;           // bytes of the top-left cell's cursor address
    std::vector<std::string> hpa_cache, vpa_cache, cuf_cache, cub_cache, ech_cache;
    std::vector<std::string> setaf_cache, setab_cache;
    // Per frame, kept to reuse their memory.
    std::vector<Look> wanted;
    std::vector<int> next_changed; // per cell, the first changed cell from it on
    int cursor_cell = -1;          // the cell under a visible cursor, or -1
};

// Forget everything the terminal shows (start, resize, after the terminal was handed to
// someone else): the next frame starts by clearing the terminal and paints what is needed.
// Set caps, colours and unicode first.
void presenter_reset(Presenter &presenter, int terminal_cols, int terminal_rows);

// Appends the bytes that bring the terminal up to date with `screen`: every terminal cell
// whose look differs from what the terminal shows, then the cursor: moved to the screen's
// cursor and shown in its shape when visible and on the terminal, hidden otherwise (and
// then not moved at all).
void presenter_frame(Presenter &presenter, const ScreenView &screen, std::string &out);

} // namespace conhue
