// SPDX-License-Identifier: MIT
// The grammar of the control functions that begin with ESC (ECMA-48), shared by what reads
// them: the key decoder (a terminal's replies and keys) and the teletype (a program's output).
// Which bytes belong to an escape sequence, a control sequence (ESC [, then parameter bytes,
// intermediate bytes and one final byte) or a control string (OSC, DCS, APC, PM, SOS: any
// bytes up to the string terminator ST, ESC \, and for an OSC also BEL), and where each
// ends. The grammar only: what a reader does with a sequence, with a byte the grammar has no
// place for and with one that has not arrived yet is the reader's own policy.
#pragma once

#include <cstdint>

namespace conhue {

namespace control_bytes {
constexpr unsigned char BEL = 0x07;
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char CSI_INTRODUCER = '[';           // ESC [ opens a control sequence
constexpr unsigned char OSC_INTRODUCER = ']';           // ESC ] an OSC, which BEL also ends
constexpr unsigned char STRING_TERMINATOR_FINAL = '\\'; // ESC \ is ST
} // namespace control_bytes

// The parts of a control sequence after ESC [.
constexpr bool is_parameter_byte(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
constexpr bool is_intermediate_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
constexpr bool is_final_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// After ESC: the byte that ends an escape sequence of two bytes or more (ECMA-48's Fp, Fe and
// Fs bytes), unless it opens a control sequence or string.
constexpr bool ends_escape_sequence(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x7E;
}

// After ESC: the introducers of the control strings, OSC, DCS, APC, PM and SOS.
constexpr bool introduces_control_string(unsigned char byte) {
    return byte == control_bytes::OSC_INTRODUCER || byte == 'P' || byte == '_' || byte == '^' ||
           byte == 'X';
}

// Where the bytes read so far stand in the grammar.
struct ControlParse {
    enum class Part : uint8_t {
        NONE,          // outside any sequence
        ESCAPE,        // after ESC and any intermediate bytes
        PARAMETERS,    // a control sequence, in its parameter bytes
        INTERMEDIATES, // a control sequence, past its parameter bytes
        STRING,        // a control string, in its payload
        STRING_ESCAPE, // a control string, after an ESC: ST, or the start of something else
    };
    Part part = Part::NONE;
    bool ended_by_bel = false; // a control string that BEL also ends (an OSC)
};

// What a byte is to the sequence it comes in.
enum class ControlByte : uint8_t {
    STARTS,  // ESC outside any sequence: one begins
    INSIDE,  // of the sequence, which goes on
    ENDS,    // the sequence's last byte
    OUTSIDE, // no part of any sequence: one that was open ended before it
    // The byte after an ESC in a control string, other than ST's: the string ended before
    // that ESC, which begins an escape sequence of its own. The parse stands after that ESC;
    // the byte has not been taken.
    CUT_BY_ESCAPE,
};

// Reads one byte. After ESC (and any intermediate bytes, 0x20-0x2F): [ opens a control
// sequence, ] P _ ^ X a control string, a byte from 0x30 to 0x7E ends the escape sequence. In a
// control sequence: its parameter bytes (0x30-0x3F), then its intermediate bytes, then the
// final byte (0x40-0x7E) that ends it. In a control string any byte is payload but ESC (and
// BEL, which ends an OSC); ESC \ ends it. Every other byte is OUTSIDE: outside a sequence
// any byte but ESC; in an escape or control sequence a C0 control (ESC too), DEL, a byte from
// 0x80, and a parameter byte after an intermediate one. The parse is at NONE after ENDS and
// OUTSIDE.
ControlByte control_parse_byte(ControlParse &parse, unsigned char byte);

} // namespace conhue
