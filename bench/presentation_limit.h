// SPDX-License-Identifier: MIT
// The cheapest byte stream that shows exactly the visible changes between two screens on a
// terminal, built from the terminal's description: the measure the presenter is held to.
#pragma once

#include "bench/designer_on_fake.h"
#include "bench/terminal_description.h"

#include <string>

// A colour or attribute the terminal's state does not tell.
const int UNKNOWN = -2;
// The terminal's own default colour, as after sgr0.
const int DEFAULT_COLOUR = -1;

// What the terminal holds between frames: where the cursor is and the rendition in effect.
struct TerminalState {
    bool position_known = false;
    int row = 0, col = 0;
    int fg = UNKNOWN, bg = UNKNOWN;      // terminal colour numbers
    int bold = UNKNOWN, blink = UNKNOWN; // 0 or 1 when known
};

// The stream that turns `before` into `after` on the terminal, starting from `state` and
// leaving `state` as the terminal has it afterwards. Without `before` every cell counts as
// changed (the first screen on a terminal of unknown contents).
std::string cheapest_update(const TerminalDescription &terminal, TerminalState &state,
                            const ScreenCopy *before, const ScreenCopy &after);
