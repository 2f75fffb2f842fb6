// SPDX-License-Identifier: MIT
// The key map: characters, Alt combinations and the key table to PC character and scan codes.
#include "terminal/keymap.h"

#include "terminal/key_decoder.h"
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

using namespace conhue;

namespace {

struct Expected {
    const char *key;
    int ch;
    int scan;
};

void expect_key(const std::optional<KeyStroke> &key, const Expected &expected) {
    ASSERT_TRUE(key.has_value()) << expected.key;
    EXPECT_EQ(key->character, expected.ch) << expected.key;
    EXPECT_EQ(key->scan, expected.scan) << expected.key;
}

// The key table's row for a capability.
const KeyDefinition *definition_of(const std::string &capability) {
    static const std::vector<KeyDefinition> definitions = key_definitions();
    for (const KeyDefinition &definition : definitions) {
        if (definition.capability == capability)
            return &definition;
    }
    return nullptr;
}

std::optional<KeyStroke> key_of_capability(const std::string &capability) {
    const KeyDefinition *definition = definition_of(capability);
    return definition != nullptr ? definition->key : std::nullopt;
}

TEST(KeyMap, CapabilitiesGiveTheirPcCodes) {
    const Expected table[] = {
        // The separate cursor block: 0xE0 and its scan code.
        {"kcuu1", 0xE0, 72},
        {"kcud1", 0xE0, 80},
        {"kcub1", 0xE0, 75},
        {"kcuf1", 0xE0, 77},
        {"khome", 0xE0, 71},
        {"kend", 0xE0, 79},
        {"kpp", 0xE0, 73},
        {"knp", 0xE0, 81},
        {"kich1", 0xE0, 82},
        {"kdch1", 0xE0, 83},
        // Shift+Up and Shift+Down are the keypad's shifted arrows: "8" and "2".
        {"kri", '8', 72},
        {"kUP", '8', 72},
        {"kind", '2', 80},
        {"kDN", '2', 80},
        {"kLFT", 0xE0, 75},
        {"kRIT", 0xE0, 77},
        // Ctrl with the cursor block.
        {"kUP5", 0xE0, 141},
        {"kDN5", 0xE0, 145},
        {"kLFT5", 0xE0, 115},
        {"kRIT5", 0xE0, 116},
        {"kEND5", 0xE0, 117},
        {"kNXT5", 0xE0, 118},
        {"kHOM5", 0xE0, 119},
        {"kPRV5", 0xE0, 132},
        // Alt with the cursor block.
        {"kUP3", 0, 152},
        {"kDN3", 0, 160},
        // Function keys, alone and with Shift, Ctrl and Alt.
        {"kf1", 0, 59},
        {"kf10", 0, 68},
        {"kf11", 0, 133},
        {"kf12", 0, 134},
        {"kf13", 0, 84},
        {"kf22", 0, 93},
        {"kf25", 0, 94},
        {"kf34", 0, 103},
        {"kf49", 0, 104},
        {"kf58", 0, 113},
        {"kf23", 0, 135},
        {"kf36", 0, 138},
        // The keypad in application mode gives its digits.
        {"ka2", '8', 72},
        {"kc2", '2', 80},
        {"kb1", '4', 75},
        {"kb3", '6', 77},
        {"ka1", '7', 71},
        {"kc3", '3', 81},
        {"kb2", '5', 76},
        {"kpZRO", '0', 82},
        {"kpADD", '+', 78},
        {"kent", 13, 0xE0},
        {"kbs", 8, 14},
        {"kcbt", 0, 15},
    };
    for (const Expected &expected : table)
        expect_key(key_of_capability(expected.key), expected);
}

// F1-F10 alone and with Shift, Ctrl and Alt: the terminal numbers them in blocks of
// twelve (F13 is Shift+F1, F25 Ctrl+F1, F49 Alt+F1); PC scan codes run in blocks of ten.
TEST(KeyMap, EveryFunctionKeyOfEachBlock) {
    struct Block {
        int first_terminal_key;
        int first_scan;
    };
    for (const Block block : {Block{1, 59}, Block{13, 84}, Block{25, 94}, Block{49, 104}}) {
        for (int i = 0; i < 10; ++i) {
            const std::string name = "kf" + std::to_string(block.first_terminal_key + i);
            expect_key(key_of_capability(name), {name.c_str(), 0, block.first_scan + i});
        }
    }
}

TEST(KeyMap, CharactersGiveThemselvesWithTheirScanCodes) {
    struct CharCase {
        char32_t input;
        Expected expected;
    };
    const CharCase table[] = {
        {27, {"Esc", 27, 1}},      {13, {"Enter", 13, 28}},   {9, {"Tab", 9, 15}},
        {8, {"Backspace", 8, 14}}, {' ', {"space", ' ', 57}}, {'a', {"a", 'a', 30}},
        {'A', {"A", 'A', 30}},     {'z', {"z", 'z', 44}},     {'1', {"1", '1', 2}},
        {'0', {"0", '0', 11}},     {'!', {"!", '!', 2}},      {'/', {"/", '/', 53}},
        {'~', {"~", '~', 41}},     {'\\', {"\\", '\\', 43}},  {3, {"Ctrl+C", 3, 46}},
        {1, {"Ctrl+A", 1, 30}},    {'8', {"8", '8', 9}},
    };
    for (const CharCase &entry : table)
        expect_key(key_from_char(entry.input), entry.expected);
}

TEST(KeyMap, DeleteByteIsBackspace) {
    // Terminals send DEL (127) for the Backspace key.
    expect_key(key_from_char(127), {"DEL", 8, 14});
}

TEST(KeyMap, CharactersBeyondAsciiBecomeTheirPcCharacterSetByte) {
    expect_key(key_from_char(U'\u00e9'), {"e acute", 0x82, 0});
    expect_key(key_from_char(U'\u2591'), {"light shade", 176, 0});
    EXPECT_FALSE(key_from_char(U'\u4e00').has_value()) << "a character the set lacks";
}

// Characters the set shows with a glyph of another: typed, they give the byte printing them
// shows (teletype_test checks the two against each other).
TEST(KeyMap, LookalikesAndTheNoBreakSpaceGiveTheByteThatShowsThem) {
    const std::pair<char32_t, Expected> table[] = {
        {U'\u00A0', {"no-break space", 0xFF, 0}},
        {U'\u00DF', {"sharp s", 0xE1, 0}},
        {U'\u03B2', {"beta", 0xE1, 0}},
        {U'\u00B5', {"micro sign", 0xE6, 0}},
        {U'\u03BC', {"mu", 0xE6, 0}},
        {U'\u03A9', {"capital omega", 0xEA, 0}},
        {U'\u2126', {"ohm sign", 0xEA, 0}},
    };
    for (const auto &entry : table)
        expect_key(key_from_char(entry.first), entry.second);
    // The set's pictures below 128 are not typed: their bytes are ASCII's control characters.
    EXPECT_FALSE(key_from_char(U'\u263A').has_value()) << "white smiling face, byte 1";
    EXPECT_FALSE(key_from_char(U'\u2302').has_value()) << "house, byte 127";
}

// The sequences bound where a terminal description lacks them decode to the right keys:
// xterm-style modified keys and the application keypad.
TEST(KeyMap, FallbackSequencesGiveTheKeysTerminalsSendThemFor) {
    std::map<std::string, std::optional<KeyStroke>> key_of;
    for (const KeyDefinition &definition : key_definitions()) {
        for (const std::string &sequence : definition.fallbacks) {
            EXPECT_TRUE(definition.key.has_value()) << definition.capability << " is no key";
            EXPECT_TRUE(key_of.emplace(sequence, definition.key).second)
                << "sequence bound twice, for " << definition.capability;
        }
    }
    const std::pair<const char *, Expected> table[] = {
        {"\033[1;2A", {"Shift+Up", '8', 72}},
        {"\033[1;2B", {"Shift+Down", '2', 80}},
        {"\033[1;5A", {"Ctrl+Up", 0xE0, 141}},
        {"\033[1;5B", {"Ctrl+Down", 0xE0, 145}},
        {"\033[1;5D", {"Ctrl+Left", 0xE0, 115}},
        {"\033[1;3A", {"Alt+Up", 0, 152}},
        {"\033[6;5~", {"Ctrl+PgDn", 0xE0, 118}},
        {"\033[1;2P", {"Shift+F1", 0, 84}},
        {"\033[1;5P", {"Ctrl+F1", 0, 94}},
        {"\033[1;3P", {"Alt+F1", 0, 104}},
        {"\033[21;2~", {"Shift+F10", 0, 93}},
        {"\033[24;5~", {"Ctrl+F12", 0, 138}},
        {"\033[24;4~", {"Alt+Shift+F12, past the last capability", 0, 140}},
        {"\033OP", {"F1", 0, 59}},
        {"\033[15~", {"F5", 0, 63}},
        {"\033[24~", {"F12", 0, 134}},
        {"\033[A", {"Up", 0xE0, 72}},
        {"\033OA", {"Up in cursor-key mode", 0xE0, 72}},
        {"\033[1~", {"Home", 0xE0, 71}},
        {"\033[4~", {"End", 0xE0, 79}},
        {"\033[Z", {"Shift+Tab", 0, 15}},
        {"\033Ox", {"keypad 8", '8', 72}},
        {"\033Or", {"keypad 2", '2', 80}},
        {"\033Ot", {"keypad 4", '4', 75}},
        {"\033Ov", {"keypad 6", '6', 77}},
        {"\033Op", {"keypad 0", '0', 82}},
        {"\033Oy", {"keypad 9", '9', 73}},
        {"\033On", {"keypad .", '.', 83}},
        {"\033Ok", {"keypad +", '+', 78}},
        {"\033OM", {"keypad Enter", 13, 0xE0}},
    };
    for (const auto &[sequence, expected] : table) {
        auto found = key_of.find(sequence);
        ASSERT_NE(found, key_of.end()) << expected.key << " has no sequence";
        expect_key(found->second, expected);
    }
}

TEST(KeyMap, AltCombinationsGiveThePcAltCodes) {
    // Alt+letter is character 0 with the letter key's scan code, in either case.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string name = std::string("Alt+") + letter;
        const int scan = key_from_char(static_cast<char32_t>(letter))->scan;
        expect_key(key_from_alt(static_cast<unsigned char>(letter)), {name.c_str(), 0, scan});
        const char upper = static_cast<char>(letter - 'a' + 'A');
        expect_key(key_from_alt(static_cast<unsigned char>(upper)), {name.c_str(), 0, scan});
    }
    const std::pair<unsigned char, Expected> table[] = {
        {'q', {"Alt+Q", 0, 16}},
        {'p', {"Alt+P", 0, 25}},
        {'a', {"Alt+A", 0, 30}},
        {'l', {"Alt+L", 0, 38}},
        {'z', {"Alt+Z", 0, 44}},
        {'M', {"Alt+Shift+M", 0, 50}},
        {'1', {"Alt+1", 0, 120}},
        {'9', {"Alt+9", 0, 128}},
        {'0', {"Alt+0", 0, 129}},
        {'-', {"Alt+-", 0, 130}},
        {'=', {"Alt+=", 0, 131}},
        {0x7F, {"Alt+Backspace (DEL)", 0, 14}},
        {0x08, {"Alt+Backspace (BS)", 0, 14}},
        {'\r', {"Alt+Enter", 0, 28}},
        {'\t', {"Alt+Tab", 0, 165}},
    };
    for (const auto &[byte, expected] : table)
        expect_key(key_from_alt(byte), expected);
    // Combinations the PC keyboard does not report.
    const int unreported[] = {' ', ';', '[', '!', '\n', '\0', '~', 0x1B, 0x80, 0xE9, 0xFF};
    for (int byte : unreported)
        EXPECT_FALSE(key_from_alt(static_cast<unsigned char>(byte)).has_value()) << "byte " << byte;
}

// Each capability is one row; the Ctrl+Alt cursor keys are the only ones without a PC key,
// on purpose: their sequences are read as no key.
TEST(KeyMap, EveryCapabilityIsOneRowWithAKeyButCtrlAlt) {
    const std::set<std::string> ctrl_alt = {"kUP7",  "kDN7",  "kLFT7", "kRIT7", "kHOM7",
                                            "kEND7", "kPRV7", "kNXT7", "kIC7",  "kDC7"};
    std::set<std::string> capabilities;
    for (const KeyDefinition &definition : key_definitions()) {
        if (definition.capability.empty())
            continue;
        EXPECT_TRUE(capabilities.insert(definition.capability).second)
            << definition.capability << " listed twice";
        EXPECT_EQ(definition.key.has_value(), ctrl_alt.count(definition.capability) == 0)
            << definition.capability;
    }
    EXPECT_EQ(capabilities.count("kmous"), 0u) << "a mouse report's start is not a key";
}

// Every key capability that common terminal descriptions define is in the list, but for
// those left out on purpose.
TEST(KeyMap, TerminfoCapabilitiesCoverCommonTerminals) {
    std::set<std::string> listed;
    for (const KeyDefinition &definition : key_definitions())
        listed.insert(definition.capability);
    const std::set<std::string> left_out = {"kmous", "kf0", "kspd"};
    for (const char *terminal : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
        const std::string command = std::string("infocmp -1x ") + terminal + " 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        int key_capabilities = 0;
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            const size_t start = text.find_first_not_of(" \t");
            const size_t equals = text.find('=');
            if (start == std::string::npos || equals == std::string::npos || text[start] != 'k')
                continue;
            const std::string capability = text.substr(start, equals - start);
            ++key_capabilities;
            EXPECT_TRUE(listed.count(capability) != 0 || left_out.count(capability) != 0)
                << terminal << " defines " << capability;
        }
        pclose(pipe);
        EXPECT_GT(key_capabilities, 0) << "no description of " << terminal;
    }
}

// The application keypad's digits are its digits on every terminal, whatever its
// description calls their sequences: vt100's names its 1 ka1, its 0 kc1 and its 4 to 8
// kf5 to kf10, which would leave the designer's keypad 8 and 2 doing nothing.
TEST(KeyMap, KeypadDigitsWinOverTheDescription) {
    const std::pair<const char *, Expected> digits[] = {
        {"\033Op", {"0", '0', 82}}, {"\033Oq", {"1", '1', 79}}, {"\033Or", {"2", '2', 80}},
        {"\033Os", {"3", '3', 81}}, {"\033Ot", {"4", '4', 75}}, {"\033Ou", {"5", '5', 76}},
        {"\033Ov", {"6", '6', 77}}, {"\033Ow", {"7", '7', 71}}, {"\033Ox", {"8", '8', 72}},
        {"\033Oy", {"9", '9', 73}},
    };
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const char *terminal : {"vt100", "xterm-256color", "screen"}) {
        SCOPED_TRACE(terminal);
        TerminalCaps caps;
        ASSERT_EQ(load_terminal_caps(terminal, nowhere, caps), CapsLoad::LOADED);
        const KeyTable table = build_key_table(key_bindings(key_capability));
        for (const auto &[sequence, expected] : digits) {
            const auto found = table.keys.find(sequence);
            ASSERT_NE(found, table.keys.end()) << "keypad " << expected.key;
            expect_key(found->second, expected);
        }
    }
    close(nowhere);
}

} // namespace
