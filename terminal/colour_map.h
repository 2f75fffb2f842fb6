// How a text attribute byte is shown on a terminal: bits 0-3 the foreground colour,
// bits 4-6 the background colour, bit 7 blink. The colour numbers returned are the
// terminal's own (curses colour numbers), chosen by how many colours it offers.
#pragma once

#include <cstdint>

namespace conhue {

struct TerminalColours {
    short foreground; // terminal colour number
    short background; // terminal colour number
    bool bold;        // 8-colour terminals: a bright foreground is shown as bold
    bool blink;       // attribute bit 7
};

// The 16 text colours as the VGA text palette shows them, 0xRRGGBB.
uint32_t text_colour_rgb(int colour);

// The 0xRRGGBB colour of an entry of the 256-colour palette (0..255). Entries 0-15 are
// the commonly used defaults; themes redefine them.
uint32_t palette256_rgb(int index);

// The entry of the 256-colour palette nearest to a text colour (0..15). Only the
// fixed entries 16-255 are candidates: entries 0-15 are redefined by terminal themes.
short nearest_palette256(int colour);

// terminal_colours: the number of colours the terminal offers. 256 or more: the nearest
// 256-colour palette entries; 16 or more: the ANSI colours of the same name (bright
// ones at +8); fewer: the 8 ANSI colours, a bright foreground as bold.
TerminalColours map_attribute(uint8_t attribute, int terminal_colours);

} // namespace conhue
