// SPDX-License-Identifier: MIT
// The terminals the presenter and the kept screen are tested under: a terminal description
// and what COLORTERM says, as a session would find them. The live screen and the kept screen
// draw with one pen, so both are tested under every one of them.
#pragma once

#include <ostream>
#include <string>

namespace conhue {

struct DescribedTerminal {
    const char *term;
    const char *colorterm; // nullptr: unset
};

inline constexpr DescribedTerminal TESTED_TERMINALS[] = {
    // The emulators and multiplexers people use, with 256 colours.
    {"xterm-256color", nullptr},
    {"tmux-256color", nullptr},
    {"screen-256color", nullptr},
    {"alacritty", nullptr},
    {"kitty", nullptr}, // no blink: bit 7 is the bright background
    {"st-256color", nullptr},
    {"putty-256color", nullptr},
    {"konsole-256color", nullptr},
    {"vte-256color", nullptr},
    {"ms-terminal", nullptr},
    {"iterm2", nullptr},
    {"mintty", nullptr},
    {"rxvt-unicode-256color", nullptr},
    // The same saying they show any RGB colour.
    {"xterm-256color", "truecolor"},
    {"tmux-256color", "24bit"},
    {"kitty", "truecolor"},
    // Direct colour from the description, some keeping low values for palette indices.
    {"xterm-direct", nullptr},
    {"xterm-direct", "truecolor"},
    {"xterm-direct2", nullptr},
    {"xterm-direct16", nullptr},
    {"xterm-direct256", nullptr},
    // 8 colours; ansi, cons25, pcansi and cygwin wrap at once after the last column.
    {"screen", nullptr},
    {"linux", nullptr},
    {"xterm-color", nullptr},
    {"ansi", nullptr},
    {"cons25", nullptr},
    {"pcansi", nullptr},
    {"cygwin", nullptr},
    // No colours.
    {"vt100", nullptr},
    {"xterm-mono", nullptr},
};

inline void PrintTo(const DescribedTerminal &terminal, std::ostream *out) {
    *out << terminal.term;
    if (terminal.colorterm != nullptr)
        *out << " with COLORTERM=" << terminal.colorterm;
}

// Whether a COLORTERM value says the terminal shows any RGB colour.
inline bool says_truecolor(const char *colorterm) {
    return colorterm != nullptr &&
           (std::string(colorterm) == "truecolor" || std::string(colorterm) == "24bit");
}

// A name for a test: the description's, '-' as '_', and the COLORTERM value it goes with.
inline std::string described_name(const DescribedTerminal &terminal) {
    std::string name = terminal.term;
    if (terminal.colorterm != nullptr)
        name += std::string("_") + terminal.colorterm;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

} // namespace conhue
