// SPDX-License-Identifier: MIT
// Keystrokes as a PC keyboard reports them (US layout): the characters a terminal sends,
// Alt combinations, and the one table of the keys a terminal sends sequences for, each with
// its character and scan code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace conhue {

// One keystroke as a PC keyboard reports it: the character (EXTENDED_KEY or
// EXTENDED_CURSOR_BLOCK for an extended key) and the key's scan code. The platform hands it
// to programs as the keyboard service's record.
struct KeyStroke {
    uint8_t character;
    uint8_t scan;
};

// The stand-in's words for the lead characters of extended keys; the console reads them with
// words of its own (console/keyboard.cpp).
// The character of an extended key from the separate cursor block (arrows, Home, Ins, ...).
constexpr uint8_t EXTENDED_CURSOR_BLOCK = 0xE0;
// The character of the other extended keys (function keys, Alt combinations, Shift+Tab).
constexpr uint8_t EXTENDED_KEY = 0x00;

// An ordinary character as it arrived from the terminal (a Unicode code point; control
// characters included). The DEL byte that terminals send for Backspace is Backspace.
// Characters outside ASCII become the code page 437 byte that printing them shows
// (cp437_byte_for, glyph_map.h) with scan code 0. Nothing for a character the PC character
// set does not have, nor for one of its pictures below 128, whose bytes are ASCII's.
std::optional<KeyStroke> key_from_char(char32_t ch);

// What ESC followed by this byte means as an Alt combination, as the PC keyboard reports
// it: Alt+letter (either case) character 0 and the letter's scan code; Alt+digit, Alt+-,
// Alt+=, Alt+Backspace (DEL or BS), Alt+Enter (CR) and Alt+Tab their Alt codes. Nothing for
// a combination the PC keyboard does not report.
std::optional<KeyStroke> key_from_alt(unsigned char ch);

// One row of the key table: a key a terminal sends a sequence for.
struct KeyDefinition {
    // The terminfo capability that gives this key's sequence in a description; empty for a
    // key no capability names (the modified function keys past F63).
    std::string capability;
    // The sequences common terminals (and terminal multiplexers) send for the key, bound
    // where the description gives them to no other key, so that modified cursor and
    // function keys and the application keypad work under descriptions that leave them out.
    std::vector<std::string> fallbacks;
    // The keystroke; nothing for a key with no PC equivalent (Ctrl+Alt with the cursor
    // block), whose sequences are swallowed as no key rather than read as Esc + characters.
    std::optional<KeyStroke> key;
    // A digit of the numeric keypad in application mode: its fallback sequence is the
    // keypad's own and wins over whatever a description calls it (vt100 names its keypad's
    // 1 ka1 and its 8 kf10).
    bool keypad_digit = false;
};

// The table, built on each call: the terminal asks once, when it opens, and keeps only the
// key table it binds from it. Every capability appears once.
std::vector<KeyDefinition> key_definitions();

// One sequence and what it gives.
struct KeyBinding {
    std::string sequence;
    std::optional<KeyStroke> key;
};

// A terminal description's string for a key capability; empty when it has none.
using CapabilityLookup = std::function<std::string(const std::string &capability)>;

// The sequences to bind for a terminal, in the order in which they claim a sequence (an
// earlier binding wins): the keypad digits' own sequences, then the description's sequence
// for each key, then the other fallback sequences.
std::vector<KeyBinding> key_bindings(const CapabilityLookup &description);

} // namespace conhue
