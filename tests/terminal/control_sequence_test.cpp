// SPDX-License-Identifier: MIT
// The control function grammar (ECMA-48), byte by byte: which bytes belong to an escape
// sequence, a control sequence or a control string, and where each ends.
#include "terminal/control_sequence.h"

#include <gtest/gtest.h>

#include <string>

using namespace conhue;

namespace {

// What each byte of `bytes` is, read from a fresh parse: S starts, I inside, E ends, O outside.
// A byte that ends a sequence before it (O after a sequence was open) or that is cut by the
// ESC before it (C) is read again, as both readers do: its second letter follows.
std::string roles(const std::string &bytes) {
    ControlParse parse;
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool open = parse.part != ControlParse::Part::NONE;
        switch (control_parse_byte(parse, static_cast<unsigned char>(bytes[i]))) {
        case ControlByte::STARTS:
            out += 'S';
            break;
        case ControlByte::INSIDE:
            out += 'I';
            break;
        case ControlByte::ENDS:
            out += 'E';
            break;
        case ControlByte::OUTSIDE:
            out += 'O';
            EXPECT_EQ(parse.part, ControlParse::Part::NONE);
            if (open)
                --i;
            break;
        case ControlByte::CUT_BY_ESCAPE:
            out += 'C';
            EXPECT_EQ(parse.part, ControlParse::Part::ESCAPE);
            --i;
            break;
        }
    }
    return out;
}

TEST(ControlSequence, WhereEachSequenceEnds) {
    const struct {
        const char *what;
        std::string bytes;
        std::string roles;
    } cases[] = {
        {"text", "ab", "OO"},
        {"two-byte escape sequence", "\033cx", "SEO"},
        {"escape sequence with intermediates", "\033(Bx", "SIEO"},
        {"Fp final byte", "\0337x", "SEO"},
        {"control sequence", "\033[1;31mx", "SIIIIIEO"},
        {"private parameters", "\033[?25lx", "SIIIIEO"},
        {"intermediate bytes", "\033[1 qx", "SIIIEO"},
        {"parameter after an intermediate", "\033[1 2x", "SIIIOOO"},
        {"C0 control in a control sequence", "\033[1\nm", "SIIOOO"},
        {"ESC in a control sequence", "\033[1\033[m", "SIIOSIE"},
        {"ESC after ESC", "\033\033c", "SOSE"},
        {"byte from 0x80 in a control sequence", "\033[1\x80m", "SIIOOO"},
        {"DEL after ESC", "\033\x7fx", "SOOO"},
        {"OSC ended by BEL", "\033]0;t\ax", "SIIIIEO"},
        {"OSC ended by ST", "\033]0;t\033\\x", "SIIIIIEO"},
        {"DCS: BEL is payload", "\033Pq\a\033\\x", "SIIIIEO"},
        {"APC, PM and SOS", "\033_a\033\\\033^b\033\\\033Xc\033\\", "SIIIESIIIESIIIE"},
        {"control string payload", "\033]\n\x80\x7f\033\\", "SIIIIIE"},
        {"ESC in a string that is no ST", "\033]0\033[mx", "SIIICIEO"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roles(c.bytes), c.roles) << c.what;
}

TEST(ControlSequence, ThePartsOfASequence) {
    ControlParse parse;
    using Part = ControlParse::Part;
    for (const auto &step : std::initializer_list<std::pair<unsigned char, Part>>{
             {0x1B, Part::ESCAPE},
             {'[', Part::PARAMETERS},
             {'1', Part::PARAMETERS},
             {' ', Part::INTERMEDIATES},
             {'q', Part::NONE},
             {0x1B, Part::ESCAPE},
             {']', Part::STRING},
             {0x1B, Part::STRING_ESCAPE},
             {'\\', Part::NONE},
         }) {
        control_parse_byte(parse, step.first);
        EXPECT_EQ(parse.part, step.second) << "after byte " << int(step.first);
    }
    control_parse_byte(parse, 0x1B);
    control_parse_byte(parse, ']');
    EXPECT_TRUE(parse.ended_by_bel) << "OSC";
    parse = ControlParse{};
    control_parse_byte(parse, 0x1B);
    control_parse_byte(parse, 'P');
    EXPECT_FALSE(parse.ended_by_bel) << "DCS";
}

TEST(ControlSequence, ByteClasses) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        EXPECT_EQ(is_parameter_byte(b), byte >= 0x30 && byte <= 0x3F) << byte;
        EXPECT_EQ(is_intermediate_byte(b), byte >= 0x20 && byte <= 0x2F) << byte;
        EXPECT_EQ(is_final_byte(b), byte >= 0x40 && byte <= 0x7E) << byte;
        EXPECT_EQ(introduces_control_string(b),
                  byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X')
            << byte;
    }
}

} // namespace
