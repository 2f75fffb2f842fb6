// Keystrokes as a PC keyboard reports them: what the terminal library delivered (a
// character, or a named key) turned into the character and scan code of a KBDKEYINFO.
#pragma once

#include "console/platform.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace conhue {

// chChar of an extended key from the separate cursor block (arrows, Home, Ins, ...).
constexpr UCHAR EXTENDED_CURSOR_BLOCK = 0xE0;
// chChar of the other extended keys (function keys, Alt combinations, Shift+Tab).
constexpr UCHAR EXTENDED_KEY = 0x00;

// An ordinary character as it arrived from the terminal (a Unicode code point; control
// characters included). The DEL byte that terminals send for Backspace is Backspace.
// Characters outside ASCII become their code page 437 byte with scan code 0. Nothing
// for a character the PC character set does not have.
std::optional<KBDKEYINFO> key_from_char(char32_t ch);

// What ESC followed by this byte means as an Alt combination, as the PC keyboard reports
// it: Alt+letter (either case) character 0 and the letter's scan code; Alt+digit, Alt+-,
// Alt+=, Alt+Backspace (DEL or BS), Alt+Enter (CR) and Alt+Tab their Alt codes. Nothing for
// a combination the PC keyboard does not report.
std::optional<KBDKEYINFO> key_from_alt(unsigned char ch);

// A key the terminal library decoded, by its name: a standard key ("KEY_UP", "KEY_F(13)",
// "KEY_SR", "KEY_A1") or an extended terminal description name ("kUP5", "kDN", "ka2").
// Nothing for a key with no PC equivalent, which the reader ignores.
std::optional<KBDKEYINFO> key_from_name(const std::string &name);

// A key name with the escape sequence that common terminals (and terminal multiplexers)
// send for it. The terminal binds these where its own description knows no such key, so
// that modified cursor and function keys and the application keypad work under
// descriptions that leave them out. Every name is one key_from_name knows.
struct KeySequence {
    std::string name;
    std::string sequence;
};
// Built on each call: the terminal asks once, when it opens, and keeps only its key table.
std::vector<KeySequence> fallback_key_sequences();

// The terminal description's key capabilities, each with the key name (as key_from_name
// takes it) of the key it describes. Names key_from_name does not know stand for keys with
// no PC equivalent (Ctrl+Alt with the cursor block): their sequences are read as no key.
std::vector<std::pair<std::string, std::string>> terminfo_key_capabilities();

} // namespace conhue
