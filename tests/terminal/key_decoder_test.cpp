// SPDX-License-Identifier: MIT
// The key decoder: byte strings from the terminal to the keystrokes they give, or to none.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace conhue;

namespace {

using namespace std::string_literals;

struct Key {
    int ch;
    int scan;
};
using Keys = std::vector<Key>;

constexpr Key UP{0xE0, 72};
constexpr Key DOWN{0xE0, 80};
constexpr Key ESC{27, 1};
constexpr Key ENTER{13, 28};
const std::string DOWN_BYTES = "\033[B";

std::string shown(const Keys &keys) {
    std::string text;
    for (const Key &key : keys)
        text +=
            (text.empty() ? "" : ", ") + std::to_string(key.ch) + " " + std::to_string(key.scan);
    return text.empty() ? "(none)" : text;
}

std::string printable(const std::string &bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, byte > 0x20 && byte < 0x7F ? "%c" : "\\x%02X", byte);
        text += escaped;
    }
    return text;
}

KeyStroke pc_key(int ch, int scan) {
    return KeyStroke{static_cast<uint8_t>(ch), static_cast<uint8_t>(scan)};
}

// The fallback sequences, with some that terminal descriptions give (the Linux console's
// F1 and F2, which the control sequence grammar alone would take for complete sequences).
const KeyTable &test_table() {
    static const KeyTable table = [] {
        const std::map<std::string, std::string> description = {
            {"kf1", "\033[[A"},
            {"kf2", "\033[[B"},
            {"kUP7", "\033[1;7A"},
        };
        return build_key_table(key_bindings([&](const std::string &capability) {
            const auto found = description.find(capability);
            return found != description.end() ? found->second : std::string();
        }));
    }();
    return table;
}

// Decodes input as the reader does: each burst's bytes arrive within the escape delay (all
// at once, or one by one), and the delay runs out after each burst.
Keys decode_bursts(const KeyTable &table, const std::vector<std::string> &bursts,
                   bool byte_by_byte) {
    Keys keys;
    std::string pending;
    auto decode_pending = [&](bool more_may_come) {
        while (!pending.empty()) {
            const DecodeResult result =
                decode_key(table, reinterpret_cast<const unsigned char *>(pending.data()),
                           pending.size(), more_may_come);
            if (result.what == Decoded::NEED_MORE) {
                EXPECT_TRUE(more_may_come) << "waits for more after the escape delay";
                return;
            }
            if (result.consumed == 0 || result.consumed > pending.size()) {
                ADD_FAILURE() << "consumed " << result.consumed << " of " << pending.size();
                pending.clear();
                return;
            }
            if (result.what == Decoded::KEY)
                keys.push_back({result.key.character, result.key.scan});
            pending.erase(0, result.consumed);
        }
    };
    for (const std::string &burst : bursts) {
        if (byte_by_byte) {
            for (char byte : burst) {
                pending += byte;
                decode_pending(true);
            }
        } else {
            pending += burst;
            decode_pending(true);
        }
        decode_pending(false);
    }
    return keys;
}

struct Case {
    const char *what;
    std::vector<std::string> bursts; // the escape delay runs out after each
    Keys keys;
    const char *locale = "C.UTF-8";
};

const Case CASES[] = {
    // The cursor keys in both cursor-key modes, and the shifted arrows as keypad digits.
    {"Up", {"\033[A"}, {UP}},
    {"Up in cursor-key mode", {"\033OA"}, {UP}},
    {"Down", {"\033[B"}, {DOWN}},
    {"Down in cursor-key mode", {"\033OB"}, {DOWN}},
    {"Shift+Up", {"\033[1;2A"}, {{'8', 72}}},
    {"Shift+Down", {"\033[1;2B"}, {{'2', 80}}},
    {"Ctrl+Up", {"\033[1;5A"}, {{0xE0, 141}}},
    {"keypad 8 in application mode", {"\033Ox"}, {{'8', 72}}},
    // Function keys; the table's F1 wins over the grammar, where ESC [ [ is complete.
    {"F1", {"\033OP"}, {{0, 59}}},
    {"F1 of the Linux console", {"\033[[A"}, {{0, 59}}},
    {"F2 of the Linux console", {"\033[[B"}, {{0, 60}}},
    {"F4", {"\033OS"}, {{0, 62}}},
    {"F5", {"\033[15~"}, {{0, 63}}},
    {"F10", {"\033[21~"}, {{0, 68}}},
    {"F11", {"\033[23~"}, {{0, 133}}},
    {"F12", {"\033[24~"}, {{0, 134}}},
    {"Shift+F1", {"\033[1;2P"}, {{0, 84}}},
    {"Ctrl+F5", {"\033[15;5~"}, {{0, 98}}},
    // Alt combinations: the PC keyboard's Alt codes, or no key.
    {"Alt+x", {"\033x"}, {{0, 45}}},
    {"Alt+X", {"\033X"}, {{0, 45}}},
    {"Alt+q", {"\033q"}, {{0, 16}}},
    {"Alt+m", {"\033m"}, {{0, 50}}},
    {"Alt+1", {"\0331"}, {{0, 120}}},
    {"Alt+0", {"\0330"}, {{0, 129}}},
    {"Alt+-", {"\033-"}, {{0, 130}}},
    {"Alt+=", {"\033="}, {{0, 131}}},
    {"Alt+Enter", {"\033\r"}, {{0, 28}}},
    {"Alt+Tab", {"\033\t"}, {{0, 165}}},
    {"Alt+Backspace as DEL", {"\033\x7f"}, {{0, 14}}},
    {"Alt+Backspace as BS", {"\033\b"}, {{0, 14}}},
    {"Alt+Space", {"\033 "}, {}},
    {"Alt+;", {"\033;"}, {}},
    {"Alt+[ (nothing followed in time)", {"\033[", "A"}, {{'A', 30}}},
    {"Alt+O (nothing followed in time)", {"\033O", "x"}, {{0, 24}, {'x', 45}}},
    {"Alt+O and Enter", {"\033O\r"}, {{0, 24}, ENTER}},
    {"Alt+O and Ctrl+A", {"\033O\x01"}, {{0, 24}, {1, 30}}},
    {"Alt+O and Esc", {"\033O\033"}, {{0, 24}, ESC}},
    {"Alt+e acute", {"\033\xc3\xa9"}, {}},
    // Sequences that name no PC key are swallowed whole.
    {"Ctrl+Alt+F1", {"\033[1;7P"}, {}},
    {"Ctrl+Alt+Up, a no-key entry of the table", {"\033[1;7A"}, {}},
    {"Ctrl+Alt+Shift+Up", {"\033[1;8A"}, {}},
    {"unknown function key", {"\033[25~"}, {}},
    {"unknown SS3 key", {"\033Oz"}, {}},
    {"SGR mouse press", {"\033[<0;1;1M"}, {}},
    {"SGR mouse release", {"\033[<0;12;40m"}, {}},
    {"X10 mouse report", {"\033[M !!"}, {}},
    {"X10 mouse report, bytes past ASCII", {"\033[M\x20\xff\xc3"}, {}},
    {"X10 mouse report, ESC as a coordinate", {"\033[M#\033!"}, {}},
    {"X10 mouse report cut short", {"\033[M#"}, {}},
    {"focus in", {"\033[I"}, {}},
    {"focus out", {"\033[O"}, {}},
    {"paste start and end around text", {"\033[200~ab\033[201~"}, {{'a', 30}, {'b', 48}}},
    {"CSI with an intermediate byte", {"\033[1 q"}, {}},
    // Incomplete or broken sequences end as no key, and what follows still decodes.
    {"truncated CSI, then Down", {"\033[1;5", DOWN_BYTES}, {DOWN}},
    {"CSI broken by ESC of the next key", {"\033[1;5\033[B"}, {DOWN}},
    {"CSI broken by Enter", {"\033[1\r"}, {ENTER}},
    // Esc.
    {"Esc alone", {"\033"}, {ESC}},
    {"Esc Esc", {"\033\033"}, {ESC, ESC}},
    {"Esc, then Up", {"\033\033[A"}, {ESC, UP}},
    {"Esc, then x after the delay", {"\033", "x"}, {ESC, {'x', 45}}},
    // Characters in the locale; undecodable bytes are dropped one by one.
    {"plain text", {"a1 "}, {{'a', 30}, {'1', 2}, {' ', 57}}},
    {"Ctrl+Space", {"\0"s}, {{0, 3}}},
    {"Backspace as DEL", {"\x7f"}, {{8, 14}}},
    {"e acute", {"\xc3\xa9"}, {{130, 0}}},
    {"box drawing", {"\xe2\x94\x80"}, {{196, 0}}},
    {"character the PC set lacks", {"\xe4\xb8\x80"}, {}},
    {"0xFF, then Down", {"\xff\033[B"}, {DOWN}},
    {"incomplete character, then a", {"\xc3", "a"}, {{'a', 30}}},
    // Overlong forms and surrogates are no characters: dropped, never read as what they encode.
    {"overlong slash in two bytes", {"\xc0\xaf"}, {}},
    {"overlong slash in three bytes, then a",
     {"\xe0\x80\xaf"
      "a"},
     {{'a', 30}}},
    {"overlong slash in four bytes", {"\xf0\x80\x80\xaf"}, {}},
    {"a surrogate half", {"\xed\xa0\x80"}, {}},
    {"e acute under the C locale", {"\xc3\xa9"}, {}, "C"},
    {"Latin-1 e acute under the C locale", {"\xe9"}, {}, "C"},
    {"Alt+Latin-1 e acute under the C locale", {"\033\xe9"}, {}, "C"},
};

// Every case gives its keys whether its bytes arrive together or one at a time, and a Down
// arriving after it still reads as Down.
TEST(KeyDecoder, ByteStringsGiveTheirKeys) {
    for (const Case &entry : CASES) {
        ASSERT_NE(std::setlocale(LC_CTYPE, entry.locale), nullptr) << entry.locale;
        Keys then_down = entry.keys;
        then_down.push_back(DOWN);
        std::vector<std::string> with_down = entry.bursts;
        with_down.push_back(DOWN_BYTES);
        for (bool byte_by_byte : {false, true}) {
            const char *delivery = byte_by_byte ? " (byte by byte)" : "";
            EXPECT_EQ(shown(decode_bursts(test_table(), entry.bursts, byte_by_byte)),
                      shown(entry.keys))
                << entry.what << delivery;
            EXPECT_EQ(shown(decode_bursts(test_table(), with_down, byte_by_byte)), shown(then_down))
                << entry.what << delivery << ", then Down";
        }
    }
    std::setlocale(LC_CTYPE, "C");
}

// What one call decides: wait while a longer key may still be arriving, and only then.
TEST(KeyDecoder, WaitsOnlyWhileMoreMayCome) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    struct Step {
        std::string input;
        bool more_may_come;
        Decoded what;
        size_t consumed;
    };
    const Step steps[] = {
        {"\033", true, Decoded::NEED_MORE, 0},
        {"\033", false, Decoded::KEY, 1},
        {"\033\033", true, Decoded::KEY, 1},
        {"\033[", true, Decoded::NEED_MORE, 0},
        {"\033[", false, Decoded::NOTHING, 2},
        {"\033[[", true, Decoded::NEED_MORE, 0}, // the start of the Linux console's F1
        {"\033[[", false, Decoded::NOTHING, 3},
        {"\033[1;5", true, Decoded::NEED_MORE, 0},
        {"\033[1;5", false, Decoded::NOTHING, 5},
        {"\033[M\x20", true, Decoded::NEED_MORE, 0},
        {"\033[M\x20", false, Decoded::NOTHING, 4},
        {"\033[Bx", true, Decoded::KEY, 3},
        // A control string's introducer: Alt+Shift+P when nothing follows in time.
        {"\033P", true, Decoded::NEED_MORE, 0},
        {"\033P", false, Decoded::KEY, 2},
        {"\033]", false, Decoded::NOTHING, 2},
        {"\033]0", true, Decoded::NOTHING, 2},
        {"\033[25~x", true, Decoded::NOTHING, 5},
        {"\033xy", true, Decoded::KEY, 2},
        {"\xc3", true, Decoded::NEED_MORE, 0},
        {"\xc3", false, Decoded::NOTHING, 1},
        {"\xe2\x94", false, Decoded::NOTHING, 2},
        {"\xff\xff", true, Decoded::NOTHING, 1},
        {"\xc3\xa9x", true, Decoded::KEY, 2},
    };
    for (const Step &step : steps) {
        const DecodeResult result =
            decode_key(test_table(), reinterpret_cast<const unsigned char *>(step.input.data()),
                       step.input.size(), step.more_may_come);
        const std::string what =
            printable(step.input) + (step.more_may_come ? ", more may come" : ", timed out");
        EXPECT_EQ(result.what, step.what) << what;
        EXPECT_EQ(result.consumed, step.consumed) << what;
    }
    std::setlocale(LC_CTYPE, "C");
}

// A control string is swallowed to its own terminator: ST for all of them, BEL for an OSC
// only (in a DCS, APC, PM or SOS a BEL is payload). What follows it is left.
TEST(KeyDecoder, ControlStringsEndAtTheirOwnTerminator) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const struct {
        const char *what;
        std::string input;
        std::string left; // after the string
    } cases[] = {
        {"OSC ended by BEL", "\033]0;title\aA", "A"},
        {"OSC ended by ST", "\033]0;title\033\\A", "A"},
        {"DCS: BEL is payload", "\033Pq\a82\033\\A", "A"},
        {"APC: BEL is payload", "\033_G\a;x\033\\A", "A"},
        {"SOS: BEL is payload", "\033Xs\a\033\\A", "A"},
    };
    for (const auto &c : cases) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(c.input.data());
        const DecodeResult start = decode_key(test_table(), bytes, c.input.size(), true);
        ASSERT_EQ(start.what, Decoded::NOTHING) << c.what;
        ASSERT_EQ(start.opened.kind(), OpenSequence::CONTROL_STRING) << c.what;
        OpenSequence open = start.opened;
        const size_t rest = c.input.size() - start.consumed;
        const size_t taken = swallow_open_sequence(open, bytes + start.consumed, rest, true);
        EXPECT_EQ(c.input.substr(start.consumed + taken), c.left) << c.what;
        EXPECT_EQ(open.kind(), OpenSequence::NONE) << c.what;
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(KeyTable, EarlierBindingsWinAndKeylessBindingsAreNoKey) {
    const KeyTable table = build_key_table({
        {"\033[1;5A", pc_key(0xE0, 141)},
        {"\033[1;5A", pc_key(0, 68)},
        {"\033Zq", std::nullopt},
    });
    EXPECT_EQ(shown(decode_bursts(table, {"\033[1;5A"}, false)), shown({{0xE0, 141}}));
    // Without the binding, ESC Z q would be Alt+Z and q.
    EXPECT_EQ(shown(decode_bursts(table, {"\033Zq"}, false)), shown({}));
    EXPECT_EQ(shown(decode_bursts(build_key_table({}), {"\033Zq"}, false)),
              shown({{0, 44}, {'q', 16}}));
}

// A key that sends an ordinary byte is that byte's character, whatever the description
// calls it: the Linux console names Ctrl+Z its suspend key.
TEST(KeyTable, SequencesWithoutEscAreLeftToTheCharacters) {
    const KeyTable table = build_key_table({{"\x1a", std::nullopt}, {"\x7f", pc_key(0, 59)}});
    EXPECT_TRUE(table.keys.empty());
    EXPECT_EQ(shown(decode_bursts(table, {"\x1a\x7f"}, false)), shown({{26, 44}, {8, 14}}));
}

} // namespace
