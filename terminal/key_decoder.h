// SPDX-License-Identifier: MIT
// Bytes from the terminal to PC keystrokes: the terminal's own key sequences first, then
// the grammar of control sequences, then characters in the current locale. No I/O: the
// reader hands over what has arrived and says whether more may still belong to it.
#pragma once

#include "terminal/control_sequence.h"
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
    std::map<std::string, std::optional<KeyStroke>> keys; // sequence -> keystroke
    size_t longest_sequence = 0;                          // bytes of the longest one
};

// Earlier bindings win when two give the same sequence.
KeyTable build_key_table(const std::vector<KeyBinding> &bindings);

// A control sequence or control string whose start has been taken as no key and whose rest
// is still to come: it is swallowed as it arrives, so that none of it is held for long.
struct OpenSequence {
    ControlParse parse; // where the sequence stands in the grammar (control_sequence.h)

    enum Kind { NONE, CONTROL_SEQUENCE, CONTROL_STRING };
    Kind kind() const;
};

enum class Decoded { KEY, NOTHING, NEED_MORE };
struct DecodeResult {
    Decoded what;
    size_t consumed; // bytes taken from the front (0 only for NEED_MORE)
    KeyStroke key;   // for KEY
    // For NOTHING: what the bytes taken leave open. A control string (OSC, DCS, APC, PM,
    // SOS) is taken by its introducer alone and is always open after it; a control sequence
    // is open when the bytes ended before its final byte.
    OpenSequence opened;
};

// bytes/length: input not yet decoded (length > 0). more_may_come: further bytes may still
// belong to the first key (the escape delay has not run out since the last byte arrived).
// With more_may_come false the result is never NEED_MORE.
DecodeResult decode_key(const KeyTable &table, const unsigned char *bytes, size_t length,
                        bool more_may_come);

// How many of `bytes` (input after an open sequence's start) still belong to it; `open`
// becomes NONE once it has ended. A control sequence ends at its final byte, or before a
// byte outside its grammar. A control string ends at ST (ESC \), at BEL for an OSC, or
// before an ESC that starts anything else; an ESC that comes last is left untaken while
// more may come, since its next byte decides.
size_t swallow_open_sequence(OpenSequence &open, const unsigned char *bytes, size_t length,
                             bool more_may_come);

} // namespace conhue
