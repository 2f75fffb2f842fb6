// SPDX-License-Identifier: MIT
// The PC character set (code page 437) as Unicode and back, and as ASCII stand-ins for
// terminals that cannot show Unicode.
#include "terminal/glyph_map.h"

#include <algorithm>
#include <cstddef>

namespace conhue {

namespace {

// Bytes 0-31 are the set's pictures (faces, card suits, arrows), not control characters;
// 0 is blank.
constexpr char32_t LOW_GLYPHS[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t HOUSE = U'\u2302'; // byte 127

// Bytes 128-255: accented letters, currency, box lines, blocks, Greek and mathematics.
// 255 is a no-break space, shown as a plain one.
constexpr char32_t HIGH_GLYPHS[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',
};

// ASCII likenesses of bytes 0-31.
constexpr char LOW_ASCII[33] = " @@****.#o#mfdd*><|!PS-|^v><L-^v";

// ASCII likenesses of bytes 128-175 (letters, currency, signs) and 224-254 (Greek and
// mathematics); the box and block shapes between them are derived from their Unicode form.
constexpr char LETTERS_ASCII[49] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";
constexpr char GREEK_ASCII[32] = "aBGpSsutFOOd8fen=+><||/~o..vn2#";

constexpr uint8_t FIRST_HIGH = 128;
constexpr uint8_t FIRST_SHAPE = 176; // shades, box lines and blocks: 176-223
constexpr uint8_t FIRST_GREEK = 224;
constexpr uint8_t DELETE = 127;
constexpr int GLYPH_BYTES = 256;
constexpr char NO_LIKENESS = '?';

constexpr char32_t BOX_FIRST = U'\u2500';
constexpr char32_t BOX_LAST = U'\u257F';
constexpr char32_t BLOCK_FIRST = U'\u2580';
constexpr char32_t BLOCK_LAST = U'\u259F';

char shape_ascii(char32_t shape) {
    switch (shape) {
    case U'\u2500': // single and double horizontal lines
    case U'\u2550':
        return '-';
    case U'\u2502': // single and double vertical lines
    case U'\u2551':
        return '|';
    default:
        break;
    }
    if (shape >= BOX_FIRST && shape <= BOX_LAST)
        return '+'; // corners and junctions
    if (shape >= BLOCK_FIRST && shape <= BLOCK_LAST)
        return '#'; // blocks and shades
    return NO_LIKENESS;
}

constexpr char32_t unicode_of(uint8_t byte) {
    if (byte < sizeof LOW_GLYPHS / sizeof LOW_GLYPHS[0])
        return LOW_GLYPHS[byte];
    if (byte == DELETE)
        return HOUSE;
    if (byte < FIRST_HIGH)
        return static_cast<char32_t>(byte);
    return HIGH_GLYPHS[byte - FIRST_HIGH];
}

// ---- The way back ---------------------------------------------------------------------

constexpr uint8_t SPACE = ' ';
constexpr uint8_t NO_BREAK_SPACE = 255;

// A character and the byte that shows it.
struct ByteFor {
    char32_t c;
    uint8_t byte;
};
// Characters that are no glyph of the set's own but look the same as one, and the blank
// that is no space.
constexpr ByteFor LOOKALIKES[] = {
    {U'\u00A0', NO_BREAK_SPACE}, // the no-break space
    {U'\u03B2', 0xE1},           // beta, drawn like the sharp s
    {U'\u03BC', 0xE6},           // mu, the micro sign
    {U'\u2126', 0xEA},           // the ohm sign, omega
};
constexpr size_t LOOKALIKE_COUNT = sizeof LOOKALIKES / sizeof LOOKALIKES[0];

// Each glyph once: the blanks 0 and 255, shown as a space, are left to the space itself.
constexpr bool maps_back(int byte) {
    return byte == SPACE ||
           (byte != 0 && byte != NO_BREAK_SPACE && unicode_of(static_cast<uint8_t>(byte)) != U' ');
}

constexpr size_t count_mapped_back() {
    size_t count = LOOKALIKE_COUNT;
    for (int byte = 0; byte < GLYPH_BYTES; ++byte)
        count += maps_back(byte) ? 1 : 0;
    return count;
}
constexpr size_t REVERSE_ENTRIES = count_mapped_back();

struct ReverseTable {
    ByteFor entry[REVERSE_ENTRIES];
    size_t used;
};

constexpr void insert_sorted(ReverseTable &table, ByteFor added) {
    size_t at = table.used++;
    for (; at > 0 && added.c < table.entry[at - 1].c; --at)
        table.entry[at] = table.entry[at - 1];
    table.entry[at] = added;
}

// Every character with its byte, sorted by character: worked out when the program is
// compiled, so that nothing is built at run time, whatever context asks first.
constexpr ReverseTable reverse_table() {
    ReverseTable table{};
    for (int byte = 0; byte < GLYPH_BYTES; ++byte)
        if (maps_back(byte))
            insert_sorted(table,
                          {unicode_of(static_cast<uint8_t>(byte)), static_cast<uint8_t>(byte)});
    for (const ByteFor &lookalike : LOOKALIKES)
        insert_sorted(table, lookalike);
    return table;
}
constexpr ReverseTable REVERSE = reverse_table();

constexpr bool each_character_once(const ReverseTable &table) {
    for (size_t i = 1; i < table.used; ++i)
        if (table.entry[i - 1].c == table.entry[i].c)
            return false;
    return true;
}
static_assert(each_character_once(REVERSE), "a character maps back to two bytes");

} // namespace

char32_t glyph_unicode(uint8_t byte) {
    return unicode_of(byte);
}

int cp437_byte_for(char32_t c) {
    const ByteFor *end = REVERSE.entry + REVERSE.used;
    const ByteFor *found =
        std::lower_bound(REVERSE.entry, end, c,
                         [](const ByteFor &entry, char32_t wanted) { return entry.c < wanted; });
    return found != end && found->c == c ? found->byte : -1;
}

char glyph_ascii(uint8_t byte) {
    if (byte < sizeof LOW_GLYPHS / sizeof LOW_GLYPHS[0])
        return LOW_ASCII[byte];
    if (byte == DELETE)
        return NO_LIKENESS;
    if (byte < FIRST_HIGH)
        return static_cast<char>(byte);
    if (byte < FIRST_SHAPE)
        return LETTERS_ASCII[byte - FIRST_HIGH];
    if (byte < FIRST_GREEK)
        return shape_ascii(glyph_unicode(byte));
    if (byte == 255)
        return ' ';
    return GREEK_ASCII[byte - FIRST_GREEK];
}

void append_utf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace conhue
