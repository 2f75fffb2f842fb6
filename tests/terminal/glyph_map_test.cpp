// SPDX-License-Identifier: MIT
// Screen bytes to what a terminal draws: the Unicode glyphs and the ASCII stand-ins.
#include "terminal/glyph_map.h"

#include <gtest/gtest.h>

#include <set>

using namespace conhue;

namespace {

// Spot checks of both tables against values written out by hand, which the range tests below can't
// replace: swapping two box shapes would still pass those. The ASCII side may merge glyphs, so
// single and double lines (179 and 186) both give '|', while the Unicode side keeps them apart.
TEST(GlyphMap, KnownBytes) {
    const struct {
        int byte;
        char32_t unicode;
        char ascii;
    } cases[] = {
        {0, U' ', ' '},        {32, U' ', ' '},       {255, U' ', ' '},      {1, U'\u263A', '@'},
        {24, U'\u2191', '^'},  {25, U'\u2193', 'v'},  {26, U'\u2192', '>'},  {27, U'\u2190', '<'},
        {65, U'A', 'A'},       {126, U'~', '~'},      {127, U'\u2302', '?'}, {130, U'\u00E9', 'e'},
        {156, U'\u00A3', 'L'}, {176, U'\u2591', '#'}, {178, U'\u2593', '#'}, {179, U'\u2502', '|'},
        {186, U'\u2551', '|'}, {191, U'\u2510', '+'}, {196, U'\u2500', '-'}, {197, U'\u253C', '+'},
        {201, U'\u2554', '+'}, {205, U'\u2550', '-'}, {206, U'\u256C', '+'}, {217, U'\u2518', '+'},
        {218, U'\u250C', '+'}, {219, U'\u2588', '#'}, {223, U'\u2580', '#'}, {224, U'\u03B1', 'a'},
        {225, U'\u00DF', 'B'}, {227, U'\u03C0', 'p'}, {241, U'\u00B1', '+'}, {248, U'\u00B0', 'o'},
        {254, U'\u25A0', '#'},
    };
    for (const auto &test : cases) {
        const uint8_t byte = static_cast<uint8_t>(test.byte);
        // Compared as integers, so a failure reports code point numbers.
        EXPECT_EQ(static_cast<uint32_t>(glyph_unicode(byte)), static_cast<uint32_t>(test.unicode))
            << "byte " << test.byte;
        EXPECT_EQ(glyph_ascii(byte), test.ascii) << "byte " << test.byte;
    }
}

// The range stops at 126 because 127 is no longer itself: it shows as U+2302, or '?' in ASCII.
TEST(GlyphMap, PrintableAsciiShowsAsItself) {
    for (int byte = 32; byte <= 126; ++byte) {
        EXPECT_EQ(glyph_unicode(static_cast<uint8_t>(byte)), static_cast<char32_t>(byte));
        EXPECT_EQ(glyph_ascii(static_cast<uint8_t>(byte)), static_cast<char>(byte));
    }
}

// A control character sent to the terminal would move its cursor or change its state;
// a repeated code point in the table is a slip in copying it.
TEST(GlyphMap, UnicodeGlyphsAreDistinctAndNeverControlCharacters) {
    std::set<char32_t> seen;
    // An int counter, since a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t glyph = glyph_unicode(static_cast<uint8_t>(byte));
        EXPECT_GE(glyph, U' ') << "byte " << byte;
        EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << "byte " << byte;
        // These three bytes share the space glyph, so inserting them would count as repeats.
        const bool blank = byte == 0 || byte == 32 || byte == 255;
        if (!blank) {
            // insert() returns false in .second when an earlier byte already gave this glyph.
            EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
        }
    }
}

TEST(GlyphMap, BytesOfTheShapeRangeAreBoxOrBlockShapes) {
    // 176 to 223 is 0xB0 to 0xDF; U+2500 to U+259F spans Unicode's adjoining Box Drawing and Block
    // Elements blocks.
    for (int byte = 176; byte <= 223; ++byte) {
        const char32_t glyph = glyph_unicode(static_cast<uint8_t>(byte));
        EXPECT_GE(glyph, U'\u2500') << "byte " << byte;
        EXPECT_LE(glyph, U'\u259F') << "byte " << byte;
        const char ascii = glyph_ascii(static_cast<uint8_t>(byte));
        EXPECT_TRUE(ascii == '-' || ascii == '|' || ascii == '+' || ascii == '#')
            << "byte " << byte << " as '" << ascii << "'";
    }
}

// The way back: each byte's glyph gives the byte again, the blanks aside, which all show as
// the space.
TEST(GlyphMap, EveryGlyphMapsBackToItsByte) {
    // Bytes 0 and 255 stay out of the loop: their glyph is the space, which maps back to 32.
    for (int byte = 1; byte < 255; ++byte) {
        const uint8_t b = static_cast<uint8_t>(byte);
        EXPECT_EQ(cp437_byte_for(glyph_unicode(b)), byte) << "byte " << byte;
    }
    EXPECT_EQ(cp437_byte_for(glyph_unicode(0)), ' ');
    EXPECT_EQ(cp437_byte_for(glyph_unicode(255)), ' ');
}

// Several characters may share a byte, as U+00DF and U+03B2 both give 0xE1, and -1 means no byte
// shows the character. Control characters get -1 too: U+0007 does not become byte 7, though that
// byte has a glyph.
TEST(GlyphMap, CharactersMapBackToTheByteThatShowsThem) {
    const struct {
        char32_t c;
        int byte;
    } cases[] = {
        {U'A', 'A'},       {U' ', ' '},         {U'\u00A0', 0xFF}, {U'\u2302', 0x7F},
        {U'\u263A', 0x01}, {U'\u00E9', 0x82},   {U'\u00DF', 0xE1}, {U'\u03B2', 0xE1},
        {U'\u00B5', 0xE6}, {U'\u03BC', 0xE6},   {U'\u03A9', 0xEA}, {U'\u2126', 0xEA},
        {U'\u25A0', 0xFE}, {U'\u20AC', -1},     {U'\u4E00', -1},   {U'\0', -1},
        {U'\u0007', -1},   {U'\U0001F600', -1},
    };
    for (const auto &test : cases)
        EXPECT_EQ(cp437_byte_for(test.c), test.byte) << "U+" << std::hex << uint32_t(test.c);
}

TEST(GlyphMap, AsciiFallbackIsPrintableForEveryByte) {
    for (int byte = 0; byte < 256; ++byte) {
        const char ascii = glyph_ascii(static_cast<uint8_t>(byte));
        // Where char is signed, a value from 0x80 up is negative and fails here; where unsigned,
        // it fails the upper bound.
        EXPECT_GE(ascii, ' ') << "byte " << byte;
        EXPECT_LE(ascii, '~') << "byte " << byte;
    }
}

} // namespace
