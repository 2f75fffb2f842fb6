// SPDX-License-Identifier: MIT
// What a cell of the text screen should look like on a terminal, and whether the test
// emulator shows it so: the one rule by which the presenter's tests, the kept screen's tests
// and the presenter's fuzz target compare a terminal with the screen. The colours are worked
// out here, from the VGA text palette and what the terminal's description offers, and never
// with the colour map the code under test uses: a wrong mapping cannot pass by agreeing with
// itself.
#pragma once

#include "terminal/glyph_map.h"
#include "terminal/screen_view.h"
#include "terminal/terminal_caps.h"
#include "tests/support/vt_emulator.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace conhue {

// How a terminal is expected to show the 16 text colours.
struct ExpectedColours {
    enum Kind {
        RGB,         // each colour as its VGA RGB value
        PALETTE_256, // the nearest fixed entry (16-255) of the 256-colour palette
        ANSI_16,     // the ANSI colour of the same name, the bright ones at 8-15
        ANSI_8,      // the 8 ANSI colours; a bright foreground in bold
        NONE,        // the terminal's own colours; a coloured background in reverse video
    };
    Kind kind = NONE;
    // Bit 7 blinks; a terminal that cannot blink shows it as the bright background when it
    // has 16 colours or more.
    bool blinks = false;
    // RGB from the description: values below this one it sends as palette indices, so the
    // colour goes out one step of red away (black as 010000).
    int palette_below = 0;
};

// What the description offers; `truecolor`: COLORTERM says the terminal shows any RGB colour,
// which counts for a description of 256 colours or more.
inline ExpectedColours expected_colours(const TerminalCaps &caps, bool truecolor) {
    constexpr int FULL_PALETTE = 256;
    constexpr int ANSI_BRIGHT = 16;
    ExpectedColours expected;
    expected.blinks = !caps.blink.empty();
    if (caps.colors > 0 && caps.rgb) {
        expected.kind = ExpectedColours::RGB;
        expected.palette_below = caps.rgb_minimum;
    } else if (caps.colors >= FULL_PALETTE) {
        expected.kind = truecolor ? ExpectedColours::RGB : ExpectedColours::PALETTE_256;
    } else if (caps.colors >= ANSI_BRIGHT) {
        expected.kind = ExpectedColours::ANSI_16;
    } else if (caps.colors > 0) {
        expected.kind = ExpectedColours::ANSI_8;
    }
    return expected;
}

// The VGA text palette (0xRRGGBB), as the platform's documentation lists it.
constexpr int VGA_PALETTE[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The entry of the 256-colour palette nearest to a text colour, among the fixed ones (16-255,
// as the test emulator shows them); the first of equally near ones. Searched once.
inline int expected_palette_entry(int colour) {
    constexpr int FIRST_FIXED = 16;
    constexpr int PALETTE_SIZE = 256;
    struct Nearest {
        int entry[16];
    };
    static const Nearest nearest = [] {
        auto distance = [](int a, int b) {
            int sum = 0;
            for (const int shift : {0, 8, 16}) {
                const int d = ((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
                sum += d * d;
            }
            return sum;
        };
        Nearest found{};
        for (int text_colour = 0; text_colour < 16; ++text_colour) {
            const int wanted = VGA_PALETTE[text_colour];
            int best = FIRST_FIXED;
            for (int entry = FIRST_FIXED; entry < PALETTE_SIZE; ++entry)
                if (distance(vt_colour_rgb(entry), wanted) < distance(vt_colour_rgb(best), wanted))
                    best = entry;
            found.entry[text_colour] = best;
        }
        return found;
    }();
    return nearest.entry[colour];
}

// The ANSI colour of the same name: ANSI numbers red 1 and blue 4, the text colours the
// other way round.
inline int expected_ansi_colour(int colour) {
    const int red = (colour >> 2) & 1;
    const int blue = colour & 1;
    return (colour & 0x0A) | blue << 2 | red;
}

// The colour (0-15) as the test emulator records it on such a terminal; -1 for the
// terminal's own colour.
inline int expected_colour(const ExpectedColours &expected, int colour) {
    constexpr int ONE_STEP_OF_RED = 0x010000;
    switch (expected.kind) {
    case ExpectedColours::RGB: {
        const int rgb = VGA_PALETTE[colour];
        return VT_DIRECT_COLOUR | (rgb < expected.palette_below ? rgb | ONE_STEP_OF_RED : rgb);
    }
    case ExpectedColours::PALETTE_256:
        return expected_palette_entry(colour);
    case ExpectedColours::ANSI_16:
        return expected_ansi_colour(colour);
    case ExpectedColours::ANSI_8:
        return expected_ansi_colour(colour & 0x07);
    case ExpectedColours::NONE:
        break;
    }
    return -1;
}

struct ExpectedCell {
    char32_t glyph;
    int foreground; // as the emulator records it
    int background;
    bool bold;
    bool blink;
    bool reverse;
};

// The look of `cell`: bits 0-3 the foreground, 4-6 the background, 7 blink.
inline ExpectedCell expected_cell(Cell cell, const ExpectedColours &expected, bool unicode) {
    const int foreground = cell.attribute & 0x0F;
    const bool bit7 = (cell.attribute & 0x80) != 0;
    int background = (cell.attribute >> 4) & 0x07;
    const bool sixteen_backgrounds = expected.kind == ExpectedColours::RGB ||
                                     expected.kind == ExpectedColours::PALETTE_256 ||
                                     expected.kind == ExpectedColours::ANSI_16;
    const bool few_colours =
        expected.kind == ExpectedColours::ANSI_8 || expected.kind == ExpectedColours::NONE;
    if (bit7 && !expected.blinks && sixteen_backgrounds)
        background += 8;
    const char32_t glyph =
        unicode ? glyph_unicode(cell.glyph)
                : static_cast<char32_t>(static_cast<unsigned char>(glyph_ascii(cell.glyph)));
    return ExpectedCell{glyph,
                        expected_colour(expected, foreground),
                        expected_colour(expected, background),
                        few_colours && foreground >= 8,
                        bit7 && expected.blinks,
                        expected.kind == ExpectedColours::NONE && background != 0};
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
    text << std::hex << "wanted U+" << wanted.glyph << " fg " << wanted.foreground << " bg "
         << wanted.background << " bold " << wanted.bold << " blink " << wanted.blink << " rev "
         << wanted.reverse << "; shows U+" << shown.glyph << " fg " << shown.foreground << " bg "
         << shown.background << " bold " << shown.bold << " blink " << shown.blink << " rev "
         << shown.reverse;
    return text.str();
}

} // namespace conhue
