// SPDX-License-Identifier: MIT
// Text attribute bytes to terminal colours, for direct-colour, 256-, 16- and 8-colour
// terminals.
#include "terminal/colour_map.h"

#include "terminal/text_attribute.h"

namespace conhue {

namespace {

constexpr uint32_t VGA_TEXT_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The customary defaults of entries 0-15 (ANSI order: red is 1, blue is 4).
constexpr uint32_t ANSI_DEFAULTS[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr int CUBE_FIRST = 16;
constexpr int CUBE_SIDE = 6;
constexpr int CUBE_LEVELS[CUBE_SIDE] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
constexpr int GREY_FIRST = 232;
constexpr int GREY_BASE = 8;
constexpr int GREY_STEP = 10;

constexpr int COLOUR_MASK = 0x0F; // a text colour's number, 0-15
constexpr int BRIGHT_OFFSET = 8;

constexpr int red(uint32_t rgb) {
    return static_cast<int>((rgb >> 16) & 0xFF);
}
constexpr int green(uint32_t rgb) {
    return static_cast<int>((rgb >> 8) & 0xFF);
}
constexpr int blue(uint32_t rgb) {
    return static_cast<int>(rgb & 0xFF);
}

constexpr int squared_distance(uint32_t a, uint32_t b) {
    const int dr = red(a) - red(b);
    const int dg = green(a) - green(b);
    const int db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

// The text colours number blue as bit 0 and red as bit 2; ANSI the other way round.
short ansi_colour(int colour) {
    const int low = colour & 0x07;
    const int swapped = (low & 0x02) | ((low & 0x01) << 2) | ((low & 0x04) >> 2);
    return static_cast<short>(swapped + ((colour & ATTRIBUTE_INTENSITY) ? BRIGHT_OFFSET : 0));
}

} // namespace

uint32_t text_colour_rgb(int colour) {
    return VGA_TEXT_PALETTE[colour & COLOUR_MASK];
}

namespace {

constexpr uint32_t palette_entry_rgb(int index) {
    if (index < 0 || index >= FULL_PALETTE)
        return 0;
    if (index < CUBE_FIRST)
        return ANSI_DEFAULTS[index];
    if (index < GREY_FIRST) {
        const int cube = index - CUBE_FIRST;
        const int r = CUBE_LEVELS[cube / (CUBE_SIDE * CUBE_SIDE)];
        const int g = CUBE_LEVELS[(cube / CUBE_SIDE) % CUBE_SIDE];
        const int b = CUBE_LEVELS[cube % CUBE_SIDE];
        return static_cast<uint32_t>((r << 16) | (g << 8) | b);
    }
    const int level = GREY_BASE + GREY_STEP * (index - GREY_FIRST);
    return static_cast<uint32_t>((level << 16) | (level << 8) | level);
}

constexpr short search_nearest_palette256(int colour) {
    const uint32_t wanted = VGA_TEXT_PALETTE[colour & COLOUR_MASK];
    int best = CUBE_FIRST;
    for (int index = CUBE_FIRST + 1; index < FULL_PALETTE; ++index)
        if (squared_distance(palette_entry_rgb(index), wanted) <
            squared_distance(palette_entry_rgb(best), wanted))
            best = index;
    return static_cast<short>(best);
}

constexpr int TEXT_COLOURS = 16;
struct NearestTable {
    short entry[TEXT_COLOURS];
};

// Searched when the program is compiled: the terminal asks for every cell it paints, and
// none of this needs doing at each start.
constexpr NearestTable nearest_table() {
    NearestTable table{};
    for (int colour = 0; colour < TEXT_COLOURS; ++colour)
        table.entry[colour] = search_nearest_palette256(colour);
    return table;
}
constexpr NearestTable NEAREST = nearest_table();

} // namespace

uint32_t palette256_rgb(int index) {
    return palette_entry_rgb(index);
}

short nearest_palette256(int colour) {
    return NEAREST.entry[colour & COLOUR_MASK];
}

int direct_colour_value(int colour, int rgb_minimum) {
    // Only values below 0x010000 have no red; one step of red is the least visible change
    // that takes any of them out of the palette indices.
    constexpr int ONE_STEP_OF_RED = 0x010000;
    const int rgb = static_cast<int>(text_colour_rgb(colour));
    return rgb >= rgb_minimum ? rgb : rgb | ONE_STEP_OF_RED;
}

TerminalColours map_attribute(uint8_t attribute, const ColourScheme &scheme) {
    constexpr int ANSI_BRIGHT_COLOURS = 16;
    const bool bright_background =
        !scheme.can_blink && (scheme.direct || scheme.colours >= ANSI_BRIGHT_COLOURS);
    const int foreground = attribute & ATTRIBUTE_FOREGROUND;
    // Bit 7 read as the background's intensity, or not at all.
    const int background_bits =
        bright_background ? ATTRIBUTE_BACKGROUND | ATTRIBUTE_BLINK : ATTRIBUTE_BACKGROUND;
    const int background = (attribute & background_bits) >> ATTRIBUTE_BACKGROUND_SHIFT;
    TerminalColours shown{};
    shown.blink = scheme.can_blink && (attribute & ATTRIBUTE_BLINK) != 0;
    if (scheme.direct) {
        shown.foreground = direct_colour_value(foreground, scheme.rgb_minimum);
        shown.background = direct_colour_value(background, scheme.rgb_minimum);
    } else if (scheme.colours >= FULL_PALETTE) {
        shown.foreground = nearest_palette256(foreground);
        shown.background = nearest_palette256(background);
    } else if (scheme.colours >= ANSI_BRIGHT_COLOURS) {
        shown.foreground = ansi_colour(foreground);
        shown.background = ansi_colour(background);
    } else {
        // Only the dark colours exist; the terminal's bold gives the bright ones.
        shown.foreground = ansi_colour(foreground & ~ATTRIBUTE_INTENSITY);
        shown.background = ansi_colour(background);
        shown.bold = (foreground & ATTRIBUTE_INTENSITY) != 0;
    }
    return shown;
}

TerminalColours map_attribute(uint8_t attribute, int terminal_colours) {
    ColourScheme scheme;
    scheme.colours = terminal_colours;
    return map_attribute(attribute, scheme);
}

} // namespace conhue
