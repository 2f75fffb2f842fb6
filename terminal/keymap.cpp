// SPDX-License-Identifier: MIT
// The key map: characters, Alt combinations and the keys that terminals send sequences for,
// to PC character and scan codes (US layout).
#include "terminal/keymap.h"

#include "terminal/glyph_map.h"

#include <array>
#include <utility>

namespace conhue {

namespace {

constexpr char32_t DELETE_CHAR = 127;
constexpr char32_t FIRST_NON_ASCII = 128;
constexpr char32_t BACKSPACE_CHAR = 8;

KeyStroke make_key(uint8_t ch, uint8_t scan) {
    return KeyStroke{ch, scan};
}

// The US layout: each row of keys from its first scan code, unshifted and shifted.
struct KeyRow {
    uint8_t first_scan;
    const char *plain;
    const char *shifted;
};
constexpr KeyRow KEY_ROWS[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {57, " ", " "},
};

// Scan codes of the ASCII characters (control characters as Ctrl with a key), 0 where none.
std::array<uint8_t, 128> ascii_scan_codes() {
    std::array<uint8_t, 128> scans{};
    for (const KeyRow &row : KEY_ROWS) {
        for (int i = 0; row.plain[i] != '\0'; ++i) {
            scans[static_cast<unsigned char>(row.plain[i])] =
                static_cast<uint8_t>(row.first_scan + i);
            scans[static_cast<unsigned char>(row.shifted[i])] =
                static_cast<uint8_t>(row.first_scan + i);
        }
    }
    // Control characters are Ctrl with the letter (or symbol) key 64 above them.
    for (int c = 1; c < 32; ++c)
        scans[c] = scans[c + 64];
    scans[0] = 3;   // Ctrl+2 (Ctrl+@)
    scans[8] = 14;  // Backspace
    scans[9] = 15;  // Tab
    scans[10] = 28; // Ctrl+Enter
    scans[13] = 28; // Enter
    scans[27] = 1;  // Esc
    scans[30] = 7;  // Ctrl+6 (Ctrl+^)
    scans[31] = 12; // Ctrl+- (Ctrl+_)
    return scans;
}

constexpr uint8_t E0 = EXTENDED_CURSOR_BLOCK;
constexpr uint8_t X0 = EXTENDED_KEY;

// A row written out in full. Its fallback sequences are given without the ESC that starts
// each of them; unused places are null.
constexpr size_t MOST_FALLBACKS = 4;
struct WrittenKey {
    const char *capability;
    std::array<const char *, MOST_FALLBACKS> fallbacks;
    uint8_t ch;
    uint8_t scan;
};

constexpr WrittenKey CURSOR_BLOCK[] = {
    {"kcuu1", {"[A", "OA"}, E0, 72},
    {"kcud1", {"[B", "OB"}, E0, 80},
    {"kcub1", {"[D", "OD"}, E0, 75},
    {"kcuf1", {"[C", "OC"}, E0, 77},
    {"khome", {"[1~", "[7~", "[H", "OH"}, E0, 71},
    {"kend", {"[4~", "[8~", "[F", "OF"}, E0, 79},
    {"kpp", {"[5~"}, E0, 73},
    {"knp", {"[6~"}, E0, 81},
    {"kich1", {"[2~"}, E0, 82},
    {"kdch1", {"[3~"}, E0, 83},
    // The standard scroll keys are Shift+Up and Shift+Down: the keypad's shifted arrows,
    // its digits.
    {"kri", {}, '8', 72},
    {"kind", {}, '2', 80},
};

// The cursor block with a modifier: xterm's extended capabilities carry it as a suffix and
// its sequences as a parameter: 2 Shift (no suffix), 3 Alt, 4 Alt+Shift, 5 Ctrl,
// 6 Ctrl+Shift, 7 Ctrl+Alt.
struct ModifiedCursorKey {
    const char *stem;   // the capability with Shift
    const char *prefix; // the sequence up to the modifier parameter, without ESC
    char final;
    uint8_t shifted_char; // Shift+Up and Shift+Down are the keypad's shifted arrows
    uint8_t scan;         // alone and with Shift
    uint8_t ctrl_scan;
    uint8_t alt_scan;
};
constexpr ModifiedCursorKey MODIFIED_CURSOR_BLOCK[] = {
    {"kUP", "[1;", 'A', '8', 72, 141, 152}, {"kDN", "[1;", 'B', '2', 80, 145, 160},
    {"kLFT", "[1;", 'D', E0, 75, 115, 155}, {"kRIT", "[1;", 'C', E0, 77, 116, 157},
    {"kHOM", "[1;", 'H', E0, 71, 119, 151}, {"kEND", "[1;", 'F', E0, 79, 117, 159},
    {"kPRV", "[5;", '~', E0, 73, 132, 153}, {"kNXT", "[6;", '~', E0, 81, 118, 161},
    {"kIC", "[2;", '~', E0, 82, 146, 162},  {"kDC", "[3;", '~', E0, 83, 147, 163},
};
enum CursorModifier {
    WITH_SHIFT = 2,
    WITH_ALT,
    WITH_ALT_SHIFT,
    WITH_CTRL,
    WITH_CTRL_SHIFT,
    WITH_CTRL_ALT,
};

// Keys that arrive as sequences although they are ordinary on a PC keyboard.
constexpr WrittenKey ORDINARY_KEYS[] = {
    {"kcbt", {"[Z"}, X0, 15},
    {"kcbt2", {}, X0, 15}, // the Linux console's second Shift+Tab
    {"kbs", {}, 8, 14},
    {"kbeg", {}, '5', 76},
};

// The numeric keypad in application mode. Its digits' sequences (ESC O p to ESC O y) are
// the same on every terminal with such a keypad, whatever its description calls them.
constexpr WrittenKey KEYPAD_DIGITS[] = {
    {"ka1", {"Ow"}, '7', 71},   {"ka2", {"Ox"}, '8', 72}, {"ka3", {"Oy"}, '9', 73},
    {"kb1", {"Ot"}, '4', 75},   {"kb2", {"Ou"}, '5', 76}, {"kb3", {"Ov"}, '6', 77},
    {"kc1", {"Oq"}, '1', 79},   {"kc2", {"Or"}, '2', 80}, {"kc3", {"Os"}, '3', 81},
    {"kpZRO", {"Op"}, '0', 82},
};
// The other keys differ between terminals (PuTTY's + sends the DEC keypad's comma): the
// description knows best.
constexpr WrittenKey KEYPAD_OTHER_KEYS[] = {
    {"kp5", {"OE"}, '5', 76},   {"kpDOT", {"On"}, '.', 83}, {"kpCMA", {"Ol"}, ',', 83},
    {"kpADD", {"Ok"}, '+', 78}, {"kpSUB", {"Om"}, '-', 74}, {"kpMUL", {"Oj"}, '*', 55},
    {"kpDIV", {"Oo"}, '/', E0}, {"kent", {"OM"}, 13, E0},
};

// Scan codes of F1-F12 alone and with Shift, Ctrl and Alt.
constexpr uint8_t FUNCTION_SCANS[4][12] = {
    {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};
enum FunctionModifier { PLAIN, SHIFT, CTRL, ALT };
constexpr int FUNCTION_KEYS = 12;
// Terminals number modified function keys in blocks of twelve: F13-F24 are Shift+F1-F12,
// then Ctrl, Ctrl+Shift, Alt, Alt+Shift; each block's sequences carry a modifier parameter.
struct FunctionBlock {
    FunctionModifier modifier;
    int parameter; // 0 for the unmodified keys, which send none
};
constexpr FunctionBlock FUNCTION_BLOCKS[] = {{PLAIN, 0}, {SHIFT, 2}, {CTRL, 5},
                                             {CTRL, 6},  {ALT, 3},   {ALT, 4}};
// The description's capabilities stop at kf63.
constexpr int LAST_FUNCTION_CAPABILITY = 63;
// F1-F4 are SS3 P to S, or ESC [ 1 ; m P with a modifier; F5-F12 numbered ~ sequences.
constexpr const char *F1_TO_F4_FINALS = "PQRS";
constexpr int F1_TO_F4 = 4;
constexpr int F1_TO_F4_NUMBERED_FROM = 11; // ESC [ 11 ~ to ESC [ 14 ~, for F1-F4 too
constexpr int F5_TO_F12_NUMBERS[] = {15, 17, 18, 19, 20, 21, 23, 24};

constexpr char ESC = '\033';

// A sequence from what follows its ESC. (No string object at namespace scope: the console's
// start-up can open the terminal, and build this table, before such objects exist.)
std::string after_esc(const std::string &rest) {
    return ESC + rest;
}

KeyDefinition written_key(const WrittenKey &written, bool keypad_digit) {
    KeyDefinition definition{
        written.capability, {}, make_key(written.ch, written.scan), keypad_digit};
    for (const char *tail : written.fallbacks) {
        if (tail != nullptr)
            definition.fallbacks.push_back(after_esc(tail));
    }
    return definition;
}

void add_modified_cursor_keys(std::vector<KeyDefinition> &out) {
    for (const ModifiedCursorKey &key : MODIFIED_CURSOR_BLOCK) {
        for (int parameter = WITH_SHIFT; parameter <= WITH_CTRL_ALT; ++parameter) {
            const std::string suffix = parameter == WITH_SHIFT ? "" : std::to_string(parameter);
            KeyDefinition definition{key.stem + suffix, {}, std::nullopt};
            // Ctrl+Alt is a combination the PC keyboard does not report: no key, and no
            // fallback, as the control sequence grammar swallows it anyway.
            if (parameter != WITH_CTRL_ALT)
                definition.fallbacks.push_back(
                    after_esc(key.prefix + std::to_string(parameter) + key.final));
            switch (parameter) {
            case WITH_SHIFT:
                definition.key = make_key(key.shifted_char, key.scan);
                break;
            case WITH_ALT:
            case WITH_ALT_SHIFT:
                definition.key = make_key(X0, key.alt_scan);
                break;
            case WITH_CTRL:
            case WITH_CTRL_SHIFT:
                definition.key = make_key(E0, key.ctrl_scan);
                break;
            default:
                break;
            }
            out.push_back(std::move(definition));
        }
    }
}

void add_function_keys(std::vector<KeyDefinition> &out) {
    int number = 0;
    for (const FunctionBlock &block : FUNCTION_BLOCKS) {
        const std::string parameter = std::to_string(block.parameter);
        for (int key = 0; key < FUNCTION_KEYS; ++key) {
            ++number;
            KeyDefinition definition{
                number <= LAST_FUNCTION_CAPABILITY ? "kf" + std::to_string(number) : "",
                {},
                make_key(X0, FUNCTION_SCANS[block.modifier][key])};
            const std::string code = std::to_string(
                key < F1_TO_F4 ? F1_TO_F4_NUMBERED_FROM + key : F5_TO_F12_NUMBERS[key - F1_TO_F4]);
            if (block.parameter == 0) {
                if (key < F1_TO_F4)
                    definition.fallbacks.push_back(
                        after_esc(std::string("O") + F1_TO_F4_FINALS[key]));
                definition.fallbacks.push_back(after_esc("[" + code + "~"));
            } else if (key < F1_TO_F4) {
                definition.fallbacks.push_back(after_esc("[1;" + parameter + F1_TO_F4_FINALS[key]));
            } else {
                definition.fallbacks.push_back(after_esc("[" + code + ";" + parameter + "~"));
            }
            out.push_back(std::move(definition));
        }
    }
}

// Alt codes beyond the letters: Alt+1 to Alt+9 and Alt+0 run from ALT_DIGIT_ONE_SCAN on.
constexpr uint8_t ALT_DIGIT_ONE_SCAN = 120;
constexpr uint8_t ALT_DIGIT_ZERO_SCAN = 129;
constexpr uint8_t ALT_MINUS_SCAN = 130;
constexpr uint8_t ALT_EQUALS_SCAN = 131;
constexpr uint8_t ALT_BACKSPACE_SCAN = 14;
constexpr uint8_t ALT_ENTER_SCAN = 28;
constexpr uint8_t ALT_TAB_SCAN = 165;
constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char TAB = 9;

} // namespace

std::optional<KeyStroke> key_from_alt(unsigned char ch) {
    static const std::array<uint8_t, 128> scans = ascii_scan_codes();
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return make_key(X0, scans[ch]);
    if (ch >= '1' && ch <= '9')
        return make_key(X0, static_cast<uint8_t>(ALT_DIGIT_ONE_SCAN + (ch - '1')));
    switch (ch) {
    case '0':
        return make_key(X0, ALT_DIGIT_ZERO_SCAN);
    case '-':
        return make_key(X0, ALT_MINUS_SCAN);
    case '=':
        return make_key(X0, ALT_EQUALS_SCAN);
    case DELETE_CHAR:
    case BACKSPACE_CHAR:
        return make_key(X0, ALT_BACKSPACE_SCAN);
    case CARRIAGE_RETURN:
        return make_key(X0, ALT_ENTER_SCAN);
    case TAB:
        return make_key(X0, ALT_TAB_SCAN);
    default:
        return std::nullopt;
    }
}

std::optional<KeyStroke> key_from_char(char32_t ch) {
    static const std::array<uint8_t, 128> scans = ascii_scan_codes();
    if (ch == DELETE_CHAR)
        ch = BACKSPACE_CHAR;
    if (ch < FIRST_NON_ASCII)
        return make_key(static_cast<uint8_t>(ch), scans[ch]);
    // The byte that printing the character shows. The set's pictures below 128 (faces,
    // arrows, the house) are not typed: those bytes are ASCII's.
    const int byte = cp437_byte_for(ch);
    if (byte < static_cast<int>(FIRST_NON_ASCII))
        return std::nullopt;
    return make_key(static_cast<uint8_t>(byte), 0);
}

std::vector<KeyDefinition> key_definitions() {
    std::vector<KeyDefinition> out;
    for (const WrittenKey &key : CURSOR_BLOCK)
        out.push_back(written_key(key, false));
    add_modified_cursor_keys(out);
    for (const WrittenKey &key : ORDINARY_KEYS)
        out.push_back(written_key(key, false));
    for (const WrittenKey &key : KEYPAD_DIGITS)
        out.push_back(written_key(key, true));
    for (const WrittenKey &key : KEYPAD_OTHER_KEYS)
        out.push_back(written_key(key, false));
    add_function_keys(out);
    // Left out on purpose: kmous, whose sequence is only the start of a mouse report (taken
    // as a key it would cut the report short and leave the rest as typed characters); kf0,
    // a key the PC keyboard lacks (vt100 sends the keypad's 9 for it); keys that send an
    // ordinary control character (kspd, Ctrl+Z on the Linux console).
    return out;
}

std::vector<KeyBinding> key_bindings(const CapabilityLookup &description) {
    const std::vector<KeyDefinition> definitions = key_definitions();
    std::vector<KeyBinding> out;
    auto bind_fallbacks = [&](bool keypad_digits) {
        for (const KeyDefinition &definition : definitions) {
            if (definition.keypad_digit != keypad_digits)
                continue;
            for (const std::string &sequence : definition.fallbacks)
                out.push_back({sequence, definition.key});
        }
    };
    bind_fallbacks(true);
    for (const KeyDefinition &definition : definitions) {
        if (definition.capability.empty())
            continue;
        std::string sequence = description(definition.capability);
        if (!sequence.empty())
            out.push_back({std::move(sequence), definition.key});
    }
    bind_fallbacks(false);
    return out;
}

} // namespace conhue
