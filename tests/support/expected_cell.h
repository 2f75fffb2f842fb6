// SPDX-License-Identifier: MIT
// What a cell of the text screen should look like on a terminal, and whether the test
// emulator shows it so: the one rule by which the presenter's tests, the kept screen's tests
// and the presenter's fuzz target compare a terminal with the screen.
#pragma once

#include "console/platform.h"
#include "terminal/colour_map.h"
#include "terminal/glyph_map.h"
#include "terminal/screen_view.h"
#include "tests/support/vt_emulator.h"

#include <sstream>
#include <string>

namespace conhue {

struct ExpectedCell {
    char32_t glyph;
    int foreground; // -1 (the terminal's default) where the terminal has no colours
    int background;
    bool bold;
    bool blink;
    bool reverse; // without colours, a coloured background is shown in reverse video
};

inline ExpectedCell expected_cell(Cell cell, int colours, bool unicode) {
    const TerminalColours mapped = map_attribute(cell.attribute, colours);
    const char32_t glyph =
        unicode ? glyph_unicode(cell.glyph)
                : static_cast<char32_t>(static_cast<unsigned char>(glyph_ascii(cell.glyph)));
    return ExpectedCell{glyph,
                        colours > 0 ? mapped.foreground : -1,
                        colours > 0 ? mapped.background : -1,
                        mapped.bold,
                        mapped.blink,
                        colours == 0 && (cell.attribute & CONHUE_ATTR_BACKGROUND) != 0};
}

// A blank's foreground cannot be seen, except under a visible cursor: many terminals draw a
// block cursor in it. Empty when the terminal shows the cell, else what differs.
inline std::string cell_difference(const VtCell &shown, const ExpectedCell &wanted,
                                   bool under_cursor) {
    bool same = shown.glyph == wanted.glyph && shown.background == wanted.background &&
                shown.reverse == wanted.reverse;
    if (wanted.glyph != U' ' || under_cursor)
        same = same && shown.foreground == wanted.foreground && shown.bold == wanted.bold &&
               shown.blink == wanted.blink;
    if (same)
        return std::string();
    std::ostringstream text;
    text << "wanted U+" << std::hex << wanted.glyph << std::dec << " fg " << wanted.foreground
         << " bg " << wanted.background << " bold " << wanted.bold << " blink " << wanted.blink
         << " rev " << wanted.reverse << "; shows U+" << std::hex << shown.glyph << std::dec
         << " fg " << shown.foreground << " bg " << shown.background << " bold " << shown.bold
         << " blink " << shown.blink << " rev " << shown.reverse;
    return text.str();
}

} // namespace conhue
