// SPDX-License-Identifier: MIT
// What a terminal type's terminfo description says about the sequences the benchmark needs:
// the capability strings, and the parameterised ones filled in.
#pragma once

#include <string>

struct TerminalDescription {
    std::string name;
    bool bce = false; // erasing fills with the current background
    // Strings without parameters; empty when the description lacks them.
    std::string cr, cud1, cuf1, cub1, el, bold, blink, sgr0, kcud1;
    std::string ind, dl1, il1; // scrolling forward, deleting and inserting a line
    // Parameterised strings as the description spells them; empty when it lacks them.
    std::string cup, hpa, vpa, cuf, cub, ech, setaf, setab, csr;
};

// Reads the description of terminal type `name`. Returns false if there is none.
bool describe_terminal(const char *name, TerminalDescription *description);

// A parameterised capability filled in (0-based rows and columns, as terminfo takes them);
// empty when the capability is empty.
std::string with_parameters(const std::string &capability, int first, int second = 0);
