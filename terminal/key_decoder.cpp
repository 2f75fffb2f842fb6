// SPDX-License-Identifier: MIT
// Decoding terminal input into PC keystrokes. A sequence starting with ESC is looked up in
// the terminal's key table (longest match); one the table does not know is measured by the
// control sequence grammar and swallowed as no key, so that a report or an unknown key never
// reads as Esc followed by typed characters; a control string (a terminal's reply, a pasted
// clipboard) is swallowed to its terminator. ESC with one other byte is an Alt combination.
#include "terminal/key_decoder.h"

#include "terminal/control_sequence.h"

#include <algorithm>
#include <cwchar>

namespace conhue {

namespace {

using control_bytes::CSI_INTRODUCER;
using control_bytes::ESC;
constexpr unsigned char SS3_INTRODUCER = 'O'; // ESC O takes one more byte
constexpr unsigned char X10_MOUSE_FINAL = 'M';
// ESC [ M and the report's three raw bytes (button, column, row), which may be any value.
constexpr size_t X10_MOUSE_LENGTH = 6;
constexpr size_t ESC_AND_ONE_BYTE = 2;
constexpr size_t SS3_LENGTH = 3;
constexpr unsigned char FIRST_NON_ASCII = 0x80;

// What SS3 applies to: one printable ASCII character.
bool is_printable_ascii(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

DecodeResult need_more() {
    return {Decoded::NEED_MORE, 0, {}, {}};
}

DecodeResult nothing(size_t consumed, OpenSequence opened = {}) {
    return {Decoded::NOTHING, consumed, {}, opened};
}

DecodeResult key_or_nothing(const std::optional<KeyStroke> &key, size_t consumed) {
    if (!key)
        return nothing(consumed);
    return {Decoded::KEY, consumed, *key, {}};
}

// What is missing can still arrive: wait for it; otherwise the fragment is no key.
DecodeResult wait_or_drop(size_t length, bool more_may_come) {
    return more_may_come ? need_more() : nothing(length);
}

DecodeResult esc_key(size_t consumed) {
    return key_or_nothing(key_from_char(ESC), consumed);
}

enum class CharacterRead { COMPLETE, INCOMPLETE, INVALID };
struct Character {
    CharacterRead read;
    size_t size; // bytes of a complete character
    char32_t code;
};

// One character in the current locale, from a fresh conversion state: keys never share one.
Character read_character(const unsigned char *bytes, size_t length) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const size_t size = std::mbrtowc(&wide, reinterpret_cast<const char *>(bytes), length, &state);
    if (size == static_cast<size_t>(-2))
        return {CharacterRead::INCOMPLETE, 0, 0};
    if (size == static_cast<size_t>(-1))
        return {CharacterRead::INVALID, 0, 0};
    // A NUL byte (Ctrl+Space) converts with a size of 0; it is one byte.
    return {CharacterRead::COMPLETE, std::max<size_t>(size, 1), static_cast<char32_t>(wide)};
}

// An ordinary character; a byte the locale cannot decode is dropped on its own, so that the
// bytes after it are read afresh.
DecodeResult decode_character(const unsigned char *bytes, size_t length, bool more_may_come) {
    const Character character = read_character(bytes, length);
    switch (character.read) {
    case CharacterRead::INCOMPLETE:
        return wait_or_drop(length, more_may_come);
    case CharacterRead::INVALID:
        return nothing(1);
    case CharacterRead::COMPLETE:
        break;
    }
    return key_or_nothing(key_from_char(character.code), character.size);
}

struct TableMatch {
    bool longer_entry_possible; // the input is the start of a longer entry
    const std::pair<const std::string, std::optional<KeyStroke>> *longest = nullptr;
};

TableMatch match_table(const KeyTable &table, const unsigned char *bytes, size_t length) {
    TableMatch match{false};
    const size_t longest_entry = table.longest_sequence;
    const std::string input(reinterpret_cast<const char *>(bytes), std::min(length, longest_entry));
    if (length < longest_entry) {
        const auto next = table.keys.upper_bound(input);
        match.longer_entry_possible =
            next != table.keys.end() && next->first.compare(0, input.size(), input) == 0;
    }
    for (size_t size = input.size(); size >= ESC_AND_ONE_BYTE; --size) {
        const auto found = table.keys.find(input.substr(0, size));
        if (found != table.keys.end()) {
            match.longest = &*found;
            break;
        }
    }
    return match;
}

// The grammar's parse after ESC and `introducer`.
ControlParse opened_by(unsigned char introducer) {
    ControlParse parse;
    control_parse_byte(parse, ESC);
    control_parse_byte(parse, introducer);
    return parse;
}

// ESC [ and what follows it, in control sequence form. A byte outside the form ends the
// sequence before it, and is read afresh.
DecodeResult decode_control_sequence(const unsigned char *bytes, size_t length,
                                     bool more_may_come) {
    OpenSequence opened{opened_by(CSI_INTRODUCER)};
    for (size_t end = ESC_AND_ONE_BYTE; end < length; ++end) {
        switch (control_parse_byte(opened.parse, bytes[end])) {
        case ControlByte::ENDS:
            return nothing(end + 1);
        case ControlByte::OUTSIDE:
            return nothing(end);
        default:
            break;
        }
    }
    if (more_may_come)
        return need_more();
    return nothing(length, opened);
}

// ESC and what follows it when the key table knows no such sequence.
DecodeResult decode_unlisted_escape(const unsigned char *bytes, size_t length, bool more_may_come) {
    if (length == 1)
        return more_may_come ? need_more() : esc_key(1);
    const unsigned char second = bytes[1];
    if (second == ESC)
        return esc_key(1); // two Esc keys: the second starts anew
    const bool introducer =
        second == CSI_INTRODUCER || second == SS3_INTRODUCER || introduces_control_string(second);
    // An introducer that nothing follows in time is the Alt combination of its byte
    // (Alt+Shift+P sends what starts a DCS).
    if (introducer && length == ESC_AND_ONE_BYTE) {
        if (more_may_come)
            return need_more();
        return key_or_nothing(key_from_alt(second), ESC_AND_ONE_BYTE);
    }
    if (second == CSI_INTRODUCER) {
        if (bytes[2] == X10_MOUSE_FINAL) {
            if (length >= X10_MOUSE_LENGTH)
                return nothing(X10_MOUSE_LENGTH);
            return wait_or_drop(length, more_may_come);
        }
        return decode_control_sequence(bytes, length, more_may_come);
    }
    if (introduces_control_string(second))
        return nothing(ESC_AND_ONE_BYTE, OpenSequence{opened_by(second)});
    if (second == SS3_INTRODUCER) {
        if (is_printable_ascii(bytes[2]))
            return nothing(SS3_LENGTH);
        // Not a single shift after all: Alt+O, and the byte after it is read afresh.
        return key_or_nothing(key_from_alt(second), ESC_AND_ONE_BYTE);
    }
    if (second < FIRST_NON_ASCII)
        return key_or_nothing(key_from_alt(second), ESC_AND_ONE_BYTE);
    // Alt with a character beyond ASCII: the PC keyboard reports no such combination, but
    // the whole character belongs to it.
    const Character character = read_character(bytes + 1, length - 1);
    switch (character.read) {
    case CharacterRead::INCOMPLETE:
        return wait_or_drop(length, more_may_come);
    case CharacterRead::INVALID:
        return nothing(ESC_AND_ONE_BYTE);
    case CharacterRead::COMPLETE:
        break;
    }
    return nothing(1 + character.size);
}

} // namespace

KeyTable build_key_table(const std::vector<KeyBinding> &bindings) {
    KeyTable table;
    for (const KeyBinding &binding : bindings) {
        // Only ESC sequences: a key that sends an ordinary byte (Backspace as DEL or BS,
        // Ctrl+Z as suspend) is that byte's character.
        if (binding.sequence.size() < ESC_AND_ONE_BYTE ||
            static_cast<unsigned char>(binding.sequence[0]) != ESC)
            continue;
        if (table.keys.emplace(binding.sequence, binding.key).second)
            table.longest_sequence = std::max(table.longest_sequence, binding.sequence.size());
    }
    return table;
}

DecodeResult decode_key(const KeyTable &table, const unsigned char *bytes, size_t length,
                        bool more_may_come) {
    if (bytes[0] != ESC)
        return decode_character(bytes, length, more_may_come);
    const TableMatch match = match_table(table, bytes, length);
    if (match.longer_entry_possible && more_may_come)
        return need_more();
    if (match.longest != nullptr)
        return key_or_nothing(match.longest->second, match.longest->first.size());
    return decode_unlisted_escape(bytes, length, more_may_come);
}

OpenSequence::Kind OpenSequence::kind() const {
    switch (parse.part) {
    case ControlParse::Part::PARAMETERS:
    case ControlParse::Part::INTERMEDIATES:
        return CONTROL_SEQUENCE;
    case ControlParse::Part::STRING:
    case ControlParse::Part::STRING_ESCAPE:
        return CONTROL_STRING;
    case ControlParse::Part::NONE:
    case ControlParse::Part::ESCAPE:
        break;
    }
    return NONE;
}

size_t swallow_open_sequence(OpenSequence &open, const unsigned char *bytes, size_t length,
                             bool more_may_come) {
    if (open.kind() == OpenSequence::NONE)
        return 0;
    for (size_t taken = 0; taken < length; ++taken) {
        // An ESC that comes last in a control string: the byte after it decides whether it
        // ends the string. Left untaken while more may come; otherwise the string ends before it.
        if (bytes[taken] == ESC && taken + 1 == length &&
            open.parse.part == ControlParse::Part::STRING) {
            if (!more_may_come)
                open = OpenSequence{};
            return taken;
        }
        switch (control_parse_byte(open.parse, bytes[taken])) {
        case ControlByte::ENDS:
            return taken + 1;
        case ControlByte::OUTSIDE: // a control sequence ends before a byte outside its form
            return taken;
        case ControlByte::CUT_BY_ESCAPE: // a control string before an ESC that starts anything else
            open = OpenSequence{};
            return taken - 1;
        case ControlByte::STARTS:
        case ControlByte::INSIDE:
            break;
        }
    }
    return length;
}

} // namespace conhue
