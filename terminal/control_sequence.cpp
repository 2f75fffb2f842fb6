// SPDX-License-Identifier: MIT
// The state machine of the control function grammar: one byte at a time, from where the
// bytes before it left the parse.
#include "terminal/control_sequence.h"

namespace conhue {

namespace {

using Part = ControlParse::Part;

// Takes the byte as the sequence's last, where outside() disowns it; both leave the parse at NONE.
ControlByte ended(ControlParse &parse) {
    parse = ControlParse{};
    return ControlByte::ENDS;
}

ControlByte outside(ControlParse &parse) {
    parse = ControlParse{};
    return ControlByte::OUTSIDE;
}

ControlByte after_escape(ControlParse &parse, unsigned char byte) {
    if (byte == control_bytes::CSI_INTRODUCER) {
        parse.part = Part::PARAMETERS;
        return ControlByte::INSIDE;
    }
    // The introducers also lie in the range ends_escape_sequence accepts, so they must be tested
    // first.
    if (introduces_control_string(byte)) {
        parse.part = Part::STRING;
        parse.ended_by_bel = byte == control_bytes::OSC_INTRODUCER;
        return ControlByte::INSIDE;
    }
    // The part stays ESCAPE: in ESC ( B the parenthesis is INSIDE and B ENDS.
    if (is_intermediate_byte(byte))
        return ControlByte::INSIDE;
    return ends_escape_sequence(byte) ? ended(parse) : outside(parse);
}

ControlByte in_control_sequence(ControlParse &parse, unsigned char byte) {
    // Parameters count only until the first intermediate byte: in ESC [ 1, space, 2 the 2 is
    // OUTSIDE.
    if (parse.part == Part::PARAMETERS && is_parameter_byte(byte))
        return ControlByte::INSIDE;
    if (is_intermediate_byte(byte)) {
        parse.part = Part::INTERMEDIATES;
        return ControlByte::INSIDE;
    }
    return is_final_byte(byte) ? ended(parse) : outside(parse);
}

ControlByte in_control_string(ControlParse &parse, unsigned char byte) {
    if (byte == control_bytes::BEL && parse.ended_by_bel)
        return ended(parse);
    // Reported as INSIDE, since only the next byte tells whether this ESC belongs to ST.
    if (byte == control_bytes::ESC)
        parse.part = Part::STRING_ESCAPE;
    return ControlByte::INSIDE;
}

} // namespace

ControlByte control_parse_byte(ControlParse &parse, unsigned char byte) {
    switch (parse.part) {
    case Part::NONE:
        if (byte != control_bytes::ESC)
            return ControlByte::OUTSIDE;
        parse.part = Part::ESCAPE;
        return ControlByte::STARTS;
    case Part::ESCAPE:
        return after_escape(parse, byte);
    case Part::PARAMETERS:
    case Part::INTERMEDIATES:
        return in_control_sequence(parse, byte);
    case Part::STRING:
        return in_control_string(parse, byte);
    case Part::STRING_ESCAPE:
        if (byte == control_bytes::STRING_TERMINATOR_FINAL)
            return ended(parse);
        // Stands as if the ESC had just been read, so the caller must pass the same byte again.
        // For a [ that cuts an OSC, the first call gives CUT_BY_ESCAPE and the second INSIDE, with
        // the part at PARAMETERS.
        parse = ControlParse{};
        parse.part = Part::ESCAPE;
        return ControlByte::CUT_BY_ESCAPE;
    }
    // Each named part returns within the switch; this covers a value that is none of them.
    return outside(parse);
}

} // namespace conhue
