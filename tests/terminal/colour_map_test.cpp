// SPDX-License-Identifier: MIT
// Attribute bytes to terminal colours: the right hue on every kind of terminal (blue is
// not shown as red, brown not as yellow), the nearest 256-colour entries, blink and bold.
#include "terminal/colour_map.h"

#include <gtest/gtest.h>

using namespace conhue;

namespace {

// Checks what map_attribute makes of a screen attribute on terminals with direct colour, 256, 16
// and 8 colours. In the byte, bits 0-3 are the text colour, bits 4-6 the background, and bit 7 is
// blinking or, where nothing blinks, a bright background. The 256-colour tests turn chosen entries
// back into RGB and compare channels and distances, while the others compare with fixed numbers.
// The tests share only the constants and two small helpers, so they can run in any order.
constexpr int BLUE = 1;
constexpr int RED = 4;
constexpr int BROWN = 6;
constexpr int YELLOW = 14;

// The 16 text colours as the standard VGA text palette shows them (0xRRGGBB): the table of
// the platform's facts (interfaces.md, section 4), not the colour map's own.
constexpr uint32_t VGA_TEXT_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI colour numbers, in the terminal's order.
constexpr short ANSI_RED = 1;
constexpr short ANSI_YELLOW = 3; // dark yellow, the terminal's brown
// The attribute has blue in bit 0 and red in bit 2, ANSI has them the other way round, so 1 and 4
// change places.
constexpr short ANSI_BLUE = 4;

// A shift of 16 takes red, 8 green and 0 blue. The result is signed so that two channels can be
// subtracted.
int channel(uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
}

// Squares keep the order of the real distances, so no root is needed; the largest sum, 3 * 255 *
// 255, fits an int.
int squared_distance(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift : {0, 8, 16}) {
        const int d = channel(a, shift) - channel(b, shift);
        sum += d * d;
    }
    return sum;
}

TEST(Palette256, EntriesFollowTheCubeAndGreyRamp) {
    // The samples include both ends of the cube (16, 231) and of the grey ramp (232, 255), where a
    // wrong offset would show first.
    const struct {
        int index;
        uint32_t rgb;
    } known[] = {{16, 0x000000},  {19, 0x0000AF},  {21, 0x0000FF},  {46, 0x00FF00},
                 {130, 0xAF5F00}, {196, 0xFF0000}, {231, 0xFFFFFF}, {232, 0x080808},
                 {244, 0x808080}, {255, 0xEEEEEE}};
    for (const auto &entry : known)
        EXPECT_EQ(palette256_rgb(entry.index), entry.rgb) << "entry " << entry.index;
}

TEST(ColourMap, TextColoursAreThoseOfTheVgaPalette) {
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(text_colour_rgb(colour), VGA_TEXT_PALETTE[colour]) << "colour " << colour;
}

TEST(ColourMap256, EachTextColourGetsTheNearestFixedEntry) {
    for (int colour = 0; colour < 16; ++colour) {
        const short chosen = nearest_palette256(colour);
        ASSERT_GE(chosen, 16) << "entries 0-15 change with the terminal's theme";
        ASSERT_LE(chosen, 255);
        const uint32_t wanted = VGA_TEXT_PALETTE[colour];
        const int distance = squared_distance(palette256_rgb(chosen), wanted);
        for (int index = 16; index < 256; ++index)
            EXPECT_LE(distance, squared_distance(palette256_rgb(index), wanted))
                << "colour " << colour << ": entry " << index << " is nearer than " << chosen;
        EXPECT_EQ(map_attribute(static_cast<uint8_t>(colour), 256).foreground, chosen);
    }
}

TEST(ColourMap256, HuesSurviveTheMapping) {
    const uint32_t blue = palette256_rgb(map_attribute(BLUE, 256).foreground);
    EXPECT_GT(channel(blue, 0), channel(blue, 16));
    // Blue must carry no red at all, not just less of it.
    EXPECT_EQ(channel(blue, 16), 0);
    const uint32_t red = palette256_rgb(map_attribute(RED, 256).foreground);
    EXPECT_GT(channel(red, 16), channel(red, 0));
    // Brown: more red than green, more green than blue; yellow has as much green as red.
    const uint32_t brown = palette256_rgb(map_attribute(BROWN, 256).foreground);
    EXPECT_GT(channel(brown, 16), channel(brown, 8));
    EXPECT_GT(channel(brown, 8), channel(brown, 0));
    const uint32_t yellow = palette256_rgb(map_attribute(YELLOW, 256).foreground);
    // Equal red and green is what separates yellow from brown, whose green must be lower.
    EXPECT_EQ(channel(yellow, 16), channel(yellow, 8));
    EXPECT_NE(map_attribute(BROWN, 256).foreground, map_attribute(YELLOW, 256).foreground);
    // The background comes from bits 4-6 through the same palette.
    EXPECT_EQ(map_attribute(BROWN << 4, 256).background, map_attribute(BROWN, 256).foreground);
    // With 256 colours the brightness is in the entry itself, so bold is not needed to show it.
    EXPECT_FALSE(map_attribute(YELLOW, 256).bold);
}

TEST(ColourMapAnsi, SixteenColoursSwapRedAndBlueAndAddEightForBright) {
    // Bits 0 and 2 change places while bits 1 and 3 stay: 3 (0011) becomes 6 (0110), and 11 (1011)
    // becomes 14 (1110).
    const short expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int colour = 0; colour < 16; ++colour) {
        const TerminalColours shown = map_attribute(static_cast<uint8_t>(colour), 16);
        EXPECT_EQ(shown.foreground, expected[colour]) << "colour " << colour;
        EXPECT_EQ(shown.background, 0);
        EXPECT_FALSE(shown.bold);
    }
    // Stops at 7 because the background has only three bits; 8 << 4 would set bit 7, which means
    // something else.
    for (int colour = 0; colour < 8; ++colour)
        EXPECT_EQ(map_attribute(static_cast<uint8_t>(colour << 4), 16).background, expected[colour])
            << "background " << colour;
    EXPECT_EQ(map_attribute(BLUE, 16).foreground, ANSI_BLUE);
    EXPECT_EQ(map_attribute(RED, 16).foreground, ANSI_RED);
    EXPECT_EQ(map_attribute(BROWN, 16).foreground, ANSI_YELLOW);
    EXPECT_EQ(map_attribute(YELLOW, 16).foreground, ANSI_YELLOW + 8);
}

TEST(ColourMapAnsi, EightColoursShowBrightForegroundsAsBold) {
    // Bit 3 of the text colour turns into bold and the other three are mapped as before. For 0x1E
    // the text 14 becomes 6 plus bold, shown as ANSI 3, and the background 1 becomes ANSI 4. Black
    // with bit 3 set (0x08) stays colour 0 and is bold.
    const struct {
        uint8_t attribute;
        short foreground, background;
        bool bold;
    } cases[] = {
        {BLUE, ANSI_BLUE, 0, false},
        {RED, ANSI_RED, 0, false},
        {BROWN, ANSI_YELLOW, 0, false},
        {YELLOW, ANSI_YELLOW, 0, true},
        {0x1E, ANSI_YELLOW, ANSI_BLUE, true},
        {0x0F, 7, 0, true},
        {0x08, 0, 0, true},
        {0x64, ANSI_RED, ANSI_YELLOW, false},
    };
    for (const auto &test : cases) {
        const TerminalColours shown = map_attribute(test.attribute, 8);
        // Converted to int because a uint8_t would be printed as a character.
        EXPECT_EQ(shown.foreground, test.foreground) << int(test.attribute);
        EXPECT_EQ(shown.background, test.background) << int(test.attribute);
        EXPECT_EQ(shown.bold, test.bold) << int(test.attribute);
        EXPECT_FALSE(shown.blink);
    }
}

TEST(ColourMapDirect, EachTextColourIsSentAsItsVgaColour) {
    // Below the description's first RGB value the terminal reads a palette index: such a
    // colour goes one step of red away, never as the index.
    for (int rgb_minimum : {0, 8, 256}) {
        ColourScheme scheme;
        scheme.colours = 1 << 24;
        scheme.direct = true;
        scheme.rgb_minimum = rgb_minimum;
        for (int colour = 0; colour < 16; ++colour) {
            const int wanted = static_cast<int>(VGA_TEXT_PALETTE[colour]);
            const int sent = wanted >= rgb_minimum ? wanted : wanted + 0x010000;
            const TerminalColours shown =
                map_attribute(static_cast<uint8_t>(colour | (colour & 7) << 4), scheme);
            EXPECT_EQ(shown.foreground, sent) << "colour " << colour << " from " << rgb_minimum;
            EXPECT_EQ(shown.background,
                      map_attribute(static_cast<uint8_t>(colour & 7), scheme).foreground)
                << "background " << colour;
            EXPECT_FALSE(shown.bold);
        }
    }
}

// Where nothing blinks, 16 colours or more show bit 7 as the background's intensity, as the
// colour tool's 16 backgrounds need; with 8 it cannot be shown at all.
TEST(ColourMap, WithoutBlinkingBitSevenBrightensTheBackground) {
    // 0x1E and 0x9E differ only in bit 7. Both have background 1, which becomes 1 + 8 = 9 where
    // the brightening can be shown: 0x5555FF in direct colour, ANSI 12 with 16 colours.
    const struct {
        int colours;
        bool direct;
        int dark_blue, light_blue; // the backgrounds of 0x1E and 0x9E
    } cases[] = {
        {1 << 24, true, 0x0000AA, 0x5555FF},
        {256, false, nearest_palette256(BLUE), nearest_palette256(BLUE + 8)},
        {16, false, ANSI_BLUE, ANSI_BLUE + 8},
        {8, false, ANSI_BLUE, ANSI_BLUE},
        {0, false, ANSI_BLUE, ANSI_BLUE}, // no colours: the colour numbers are not used
    };
    for (const auto &test : cases) {
        ColourScheme scheme;
        scheme.colours = test.colours;
        scheme.direct = test.direct;
        scheme.can_blink = false;
        const TerminalColours plain = map_attribute(0x1E, scheme);
        const TerminalColours bit7 = map_attribute(0x9E, scheme);
        EXPECT_EQ(plain.background, test.dark_blue) << test.colours;
        EXPECT_EQ(bit7.background, test.light_blue) << test.colours;
        // Bit 7 must reach only the background; the text stays yellow either way.
        EXPECT_EQ(bit7.foreground, plain.foreground) << test.colours;
        EXPECT_FALSE(bit7.blink) << test.colours;
    }
}

TEST(ColourMap, BitSevenBlinksWithoutChangingTheColours) {
    // can_blink is not touched here, unlike in the test above, so bit 7 has to come out as
    // blinking.
    ColourScheme direct;
    direct.colours = 1 << 24;
    direct.direct = true;
    for (const ColourScheme &scheme :
         {ColourScheme{8}, ColourScheme{16}, ColourScheme{256}, direct}) {
        const TerminalColours plain = map_attribute(0x1E, scheme);
        const TerminalColours blinking = map_attribute(0x9E, scheme);
        EXPECT_TRUE(blinking.blink);
        EXPECT_FALSE(plain.blink);
        EXPECT_EQ(blinking.foreground, plain.foreground);
        // Guards against bit 7 being used twice, as blinking and as a brighter background.
        EXPECT_EQ(blinking.background, plain.background);
        EXPECT_EQ(blinking.bold, plain.bold);
    }
}

} // namespace
