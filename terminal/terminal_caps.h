// SPDX-License-Identifier: MIT
// What a terminal understands, read from its terminfo description: the strings the
// presenter and the session send, its flags and colours, and the sequences its keys send.
// Fields carry the terminfo capability names; an empty string is a capability the
// terminal lacks.
#pragma once

#include <string>

namespace conhue {

struct TerminalCaps {
    // Plain strings, ready to send (padding notes removed).
    std::string clear; // clear the screen, cursor home
    std::string el;    // erase to the end of the line
    std::string cr, cud1, cub1, cuf1, home;
    std::string sgr0, bold, blink, rev;
    std::string civis, cnorm, cvvis;
    std::string smcup, rmcup; // the alternate screen
    std::string smkx, rmkx;   // the keypad's transmit mode
    std::string smam, rmam;   // automatic margins on and off
    std::string bel;
    std::string smir, rmir, ich1; // insert mode on and off, insert one blank
    std::string ind, ri;          // scroll forward (at the region's bottom), reverse (its top)
    std::string dl1, il1;         // delete, insert one line at the cursor's row
    // Parameterised strings as the description has them: expand with expand_capability.
    std::string cup, hpa, vpa, cuf, cub, ech, ich, setaf, setab;
    std::string csr, indn, rin, dl, il; // scroll region; scroll, delete, insert n lines
    bool bce = false;                   // erasing fills with the current background
    bool am = false;                    // writing the last column wraps
    bool xenl = false;                  // ... only when the next character comes
    int colors = 0;                     // 0 for a terminal without colours
    // Direct colour: setaf and setab take 0xRRGGBB values from rgb_minimum on (smaller ones
    // are palette indices), as the RGB capability or 2^24 colours announce.
    bool rgb = false;
    int rgb_minimum = 0;
};

enum class CapsLoad {
    LOADED,
    UNKNOWN_TERMINAL,      // no description for this TERM
    CANNOT_ADDRESS_CURSOR, // a description without cup: nothing can be drawn in place
};

// Makes `term`'s description the current one (the terminfo library keeps one) and reads
// it. `fd` is the terminal's descriptor (any open descriptor will do for a test).
CapsLoad load_terminal_caps(const char *term, int fd, TerminalCaps &caps);

// Whether `term`'s description could be loaded, and draws, as load_terminal_caps would find,
// without making it the current one: the terminfo library's current description (none, or
// one loaded before) stays as it was.
CapsLoad try_terminal_caps(const char *term, int fd);

// A parameterised capability of the current description with its parameters filled in,
// padding notes removed. Empty for an empty format.
std::string expand_capability(const std::string &format, int p1, int p2 = 0);

// The current description's sequence for a key capability ("kcud1"); empty when it has
// none. The key table is bound from it (see key_bindings).
std::string key_capability(const std::string &capability);

} // namespace conhue
