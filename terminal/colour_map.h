// SPDX-License-Identifier: MIT
// How a text attribute byte is shown on a terminal: bits 0-3 the foreground colour,
// bits 4-6 the background colour, bit 7 blink. The colour numbers returned are the
// terminal's own (its palette numbers as setaf/setab take them, or 0xRRGGBB values on a
// direct-colour terminal), chosen by how many colours it offers and whether it can blink.
#pragma once

#include <cstdint>

namespace conhue {

struct TerminalColours {
    int foreground; // terminal colour number
    int background; // terminal colour number
    bool bold;      // 8-colour terminals: a bright foreground is shown as bold
    bool blink;     // attribute bit 7, on a terminal that can blink
};

// How a terminal shows colours, from its description.
struct ColourScheme {
    int colours = 0;       // how many it offers; 0: none
    bool direct = false;   // colours are given as 0xRRGGBB values
    int rgb_minimum = 0;   // direct: smaller values are palette indices, not RGB
    bool can_blink = true; // without blinking, 16 or more colours show bit 7 as the bright
                           // background
    // Direct colour announced by the environment (COLORTERM), not by the description: the
    // values go out in the direct-colour form, not through the description's setaf and
    // setab, which know only the palette.
    bool rgb_from_environment = false;
};

// The entries of the 256-colour palette: a terminal that offers this many colours or more
// is shown the text colours through the palette's fixed entries.
constexpr int FULL_PALETTE = 256;

// The 16 text colours as the VGA text palette shows them, 0xRRGGBB.
uint32_t text_colour_rgb(int colour);

// The 0xRRGGBB colour of an entry of the 256-colour palette (0..255). Entries 0-15 are
// the commonly used defaults; themes redefine them.
uint32_t palette256_rgb(int index);

// The entry of the 256-colour palette nearest to a text colour (0..15). Only the
// fixed entries 16-255 are candidates: entries 0-15 are redefined by terminal themes.
short nearest_palette256(int colour);

// The value a direct-colour terminal is sent for a text colour (0..15): its VGA colour, or
// where the terminal would read that value as a palette index (black on most such
// descriptions), the colour one step of red away, which it reads as RGB.
int direct_colour_value(int colour, int rgb_minimum);

// Direct colour: each text colour as its VGA colour; 256 colours or more: the nearest
// 256-colour palette entries; 16 or more: the ANSI colours of the same name (bright ones at
// +8); fewer: the 8 ANSI colours, a bright foreground as bold. Bit 7 blinks where the
// terminal can blink; elsewhere, with 16 or more colours, it brightens the background
// (backgrounds 8-15), and with fewer it is not shown.
TerminalColours map_attribute(uint8_t attribute, const ColourScheme &scheme);

// A terminal that can blink and offers `terminal_colours` palette colours.
TerminalColours map_attribute(uint8_t attribute, int terminal_colours);

} // namespace conhue
