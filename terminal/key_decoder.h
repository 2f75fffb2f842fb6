// Bytes from the terminal to PC keystrokes: the terminal's own key sequences first, then
// the grammar of control sequences, then characters in the current locale. No I/O: the
// reader hands over what has arrived and says whether more may still belong to it.
#pragma once

#include "console/platform.h"
#include "terminal/keymap.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace conhue {

// The sequences this terminal sends for its keys, each with the keystroke it stands for or
// with no keystroke (a key with no PC equivalent: swallowed, never read as Esc + characters).
// Only sequences that start with ESC: any other byte is an ordinary character.
struct KeyTable {
    std::map<std::string, std::optional<KBDKEYINFO>> keys; // sequence -> keystroke
    size_t longest_sequence = 0;                           // bytes of the longest one
};

// Earlier entries win when two name the same sequence. Names key_from_name does not know
// become "no key" entries.
KeyTable build_key_table(const std::vector<KeySequence> &sequences);

enum class Decoded { KEY, NOTHING, NEED_MORE };
struct DecodeResult {
    Decoded what;
    size_t consumed; // bytes taken from the front (0 only for NEED_MORE)
    KBDKEYINFO key;  // for KEY
};

// bytes/length: input not yet decoded (length > 0). more_may_come: further bytes may still
// belong to the first key (the escape delay has not run out since the last byte arrived).
// With more_may_come false the result is never NEED_MORE.
DecodeResult decode_key(const KeyTable &table, const unsigned char *bytes, size_t length,
                        bool more_may_come);

// A control sequence longer than the reader can hold is cut short and swallowed; its rest
// arrives afterwards and is no key either. Returns how many of `bytes` still belong to it
// (parameter and intermediate bytes, then the final byte); `ended` tells whether the final
// byte was among them.
size_t control_sequence_rest(const unsigned char *bytes, size_t length, bool &ended);

// Whether the bytes start a control sequence (ESC [).
bool starts_control_sequence(const unsigned char *bytes, size_t length);

} // namespace conhue
