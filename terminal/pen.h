// SPDX-License-Identifier: MIT
// The pen the live screen and the screen kept after exit both draw with: each attribute
// byte's rendition on a terminal (its colours and modes), and the bytes that change what the
// terminal writes in from one rendition to another. One pen, so that a cell kept after exit
// looks as it did while the program ran.
#pragma once

#include "terminal/colour_map.h"
#include "terminal/terminal_caps.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conhue {

// How a terminal shows colours: what its description offers and, for a description of 256
// colours or more, whether COLORTERM says it shows any RGB colour ("truecolor" or "24bit");
// `colorterm` is the variable's value, nullptr when it is unset.
ColourScheme colour_scheme_for(const TerminalCaps &caps, const char *colorterm);

// The modes of a rendition, bits of Rendition::modes.
constexpr uint8_t MODE_BOLD = 1;
constexpr uint8_t MODE_BLINK = 2;
constexpr uint8_t MODE_REVERSE = 4;

// A rendition's colour is one of the colours the pen numbers (see Pen), or this: the
// terminal's own colour, what a reset leaves and all a terminal without colours shows.
constexpr int16_t TERMINAL_COLOUR = -1;

// What the terminal writes in.
struct Rendition {
    int16_t foreground = TERMINAL_COLOUR;
    int16_t background = TERMINAL_COLOUR;
    uint8_t modes = 0;
    bool known = false; // false: anything (at the start, after another program wrote)
};

// What a reset (sgr0) leaves.
constexpr Rendition RESET_RENDITION{TERMINAL_COLOUR, TERMINAL_COLOUR, 0, true};

constexpr int ATTRIBUTE_VALUES = 256;

struct Pen {
    const TerminalCaps *caps = nullptr;
    bool rgb_from_environment = false;      // the colours go out in the direct-colour form
    Rendition attributes[ATTRIBUTE_VALUES]; // each attribute byte's rendition
    // The terminal colours (as the colour map gives them) the attributes use, numbered from 0.
    std::vector<int> colours;
    // Per number, the bytes that make it the foreground and those that make it the
    // background: worked out when first asked for (pen_change), as few colours are.
    std::vector<std::string> foreground;
    std::vector<std::string> background;
};

// Works out every attribute's rendition on the terminal `caps` describes, showing colours as
// `scheme` says: its colours (without colours, a coloured background as reverse video), bold
// and blink. `caps` must outlive the pen.
void pen_set_up(Pen &pen, const TerminalCaps &caps, const ColourScheme &scheme);

// The bytes that make the terminal write in `wanted` instead of `current` (a reset first when
// a mode must go, since only the reset turns one off), neighbouring pieces joined into one
// sequence where they have the same form; `current` becomes what the terminal then writes
// in. `only_background`: for a blank, of which only the background and reverse video show.
std::string pen_change(Pen &pen, Rendition &current, const Rendition &wanted, bool only_background);

// Where pen_change_out writes: called with each run of bytes in order.
using PenOutput = void (*)(void *context, const char *bytes, size_t length);

// The same change written to `output` instead of gathered in a string: once
// pen_work_out_colours has run, it allocates nothing (for a signal handler's writing).
void pen_change_out(Pen &pen, Rendition &current, const Rendition &wanted, bool only_background,
                    PenOutput output, void *context);

// Works out the sequences of every colour the pen numbers now, instead of when first asked for.
void pen_work_out_colours(Pen &pen);

} // namespace conhue
