// The key map: terminal keys and characters to PC character and scan codes.
#include "terminal/keymap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace conhue;

namespace {

struct Expected {
    const char *key;
    int ch;
    int scan;
};

void expect_key(const std::optional<KBDKEYINFO> &key, const Expected &expected) {
    ASSERT_TRUE(key.has_value()) << expected.key;
    EXPECT_EQ(key->chChar, expected.ch) << expected.key;
    EXPECT_EQ(key->chScan, expected.scan) << expected.key;
    EXPECT_EQ(key->fbStatus, KBDTRF_FINAL_CHAR_IN) << expected.key;
}

TEST(KeyMap, NamedKeysGiveTheirPcCodes) {
    const Expected table[] = {
        // The separate cursor block: 0xE0 and its scan code.
        {"KEY_UP", 0xE0, 72},
        {"KEY_DOWN", 0xE0, 80},
        {"KEY_LEFT", 0xE0, 75},
        {"KEY_RIGHT", 0xE0, 77},
        {"KEY_HOME", 0xE0, 71},
        {"KEY_END", 0xE0, 79},
        {"KEY_PPAGE", 0xE0, 73},
        {"KEY_NPAGE", 0xE0, 81},
        {"KEY_IC", 0xE0, 82},
        {"KEY_DC", 0xE0, 83},
        // Shift+Up and Shift+Down are the keypad's shifted arrows: "8" and "2".
        {"KEY_SR", '8', 72},
        {"kUP", '8', 72},
        {"KEY_SF", '2', 80},
        {"kDN", '2', 80},
        {"KEY_SLEFT", 0xE0, 75},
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
        {"KEY_F(1)", 0, 59},
        {"KEY_F(10)", 0, 68},
        {"KEY_F(11)", 0, 133},
        {"KEY_F(12)", 0, 134},
        {"KEY_F(13)", 0, 84},
        {"KEY_F(22)", 0, 93},
        {"KEY_F(25)", 0, 94},
        {"KEY_F(34)", 0, 103},
        {"KEY_F(49)", 0, 104},
        {"KEY_F(58)", 0, 113},
        {"KEY_F(23)", 0, 135},
        {"KEY_F(36)", 0, 138},
        // The keypad in application mode gives its digits.
        {"ka2", '8', 72},
        {"kc2", '2', 80},
        {"kb1", '4', 75},
        {"kb3", '6', 77},
        {"KEY_A1", '7', 71},
        {"KEY_C3", '3', 81},
        {"KEY_B2", '5', 76},
        {"kpZRO", '0', 82},
        {"kpADD", '+', 78},
        {"KEY_ENTER", 13, 0xE0},
        {"KEY_BACKSPACE", 8, 14},
        {"KEY_BTAB", 0, 15},
    };
    for (const Expected &expected : table)
        expect_key(key_from_name(expected.key), expected);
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
            const std::string name = "KEY_F(" + std::to_string(block.first_terminal_key + i) + ")";
            expect_key(key_from_name(name), {name.c_str(), 0, block.first_scan + i});
        }
    }
}

TEST(KeyMap, KeysWithoutPcEquivalentAreNotKeys) {
    for (const char *name : {"KEY_MOUSE", "KEY_F(73)", "kUP9", "", "KEY_RESIZE"})
        EXPECT_FALSE(key_from_name(name).has_value()) << name;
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

// The sequences bound where a terminal description lacks them decode to the right keys:
// xterm-style modified keys and the application keypad.
TEST(KeyMap, FallbackSequencesNameTheKeysTerminalsSendThemFor) {
    std::map<std::string, std::string> name_of;
    for (const KeySequence &key : fallback_key_sequences()) {
        EXPECT_TRUE(key_from_name(key.name).has_value()) << key.name << " is not a known key";
        EXPECT_TRUE(name_of.emplace(key.sequence, key.name).second)
            << "sequence bound twice, for " << key.name;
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
        auto found = name_of.find(sequence);
        ASSERT_NE(found, name_of.end()) << expected.key << " has no sequence";
        expect_key(key_from_name(found->second), expected);
    }
}

TEST(KeyMap, AltCombinationsGiveThePcAltCodes) {
    // Alt+letter is character 0 with the letter key's scan code, in either case.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string name = std::string("Alt+") + letter;
        const int scan = key_from_char(static_cast<char32_t>(letter))->chScan;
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

// The terminal description's key capabilities name keys the key map knows; the Ctrl+Alt
// cursor keys are the only ones left without a PC key, on purpose.
TEST(KeyMap, TerminfoCapabilitiesNameKnownKeys) {
    std::set<std::string> capabilities;
    for (const auto &[capability, name] : terminfo_key_capabilities()) {
        EXPECT_TRUE(capabilities.insert(capability).second) << capability << " listed twice";
        const bool ctrl_alt = name.size() > 1 && name.back() == '7' && name[0] == 'k';
        EXPECT_EQ(key_from_name(name).has_value(), !ctrl_alt) << capability << " -> " << name;
    }
    EXPECT_EQ(capabilities.count("kmous"), 0u) << "a mouse report's start is not a key";
}

// Every key capability that common terminal descriptions define is in the list, but for
// those left out on purpose.
TEST(KeyMap, TerminfoCapabilitiesCoverCommonTerminals) {
    std::set<std::string> listed;
    for (const auto &entry : terminfo_key_capabilities())
        listed.insert(entry.first);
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

} // namespace
