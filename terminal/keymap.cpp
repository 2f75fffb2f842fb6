// The key map: terminal keystrokes to PC character and scan codes (US layout).
#include "terminal/keymap.h"

#include "terminal/glyph_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace conhue {

namespace {

constexpr UCHAR KEY_STATUS_FINAL = KBDTRF_FINAL_CHAR_IN;

constexpr char32_t DELETE_CHAR = 127;
constexpr char32_t BACKSPACE_CHAR = 8;

KBDKEYINFO make_key(UCHAR ch, UCHAR scan) {
    KBDKEYINFO key{};
    key.chChar = ch;
    key.chScan = scan;
    key.fbStatus = KEY_STATUS_FINAL;
    return key;
}

// The US layout: each row of keys from its first scan code, unshifted and shifted.
struct KeyRow {
    UCHAR first_scan;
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
std::array<UCHAR, 128> ascii_scan_codes() {
    std::array<UCHAR, 128> scans{};
    for (const KeyRow &row : KEY_ROWS) {
        for (int i = 0; row.plain[i] != '\0'; ++i) {
            scans[static_cast<unsigned char>(row.plain[i])] =
                static_cast<UCHAR>(row.first_scan + i);
            scans[static_cast<unsigned char>(row.shifted[i])] =
                static_cast<UCHAR>(row.first_scan + i);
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

struct NamedKey {
    const char *name;
    UCHAR ch;
    UCHAR scan;
};

constexpr UCHAR E0 = EXTENDED_CURSOR_BLOCK;
constexpr UCHAR X0 = EXTENDED_KEY;

// Keys the terminal library names. The xterm-style extended names carry the modifier
// as a suffix: none or 2 Shift, 3 Alt, 4 Alt+Shift, 5 Ctrl, 6 Ctrl+Shift.
constexpr NamedKey NAMED_KEYS[] = {
    // The separate cursor block.
    {"KEY_UP", E0, 72},
    {"KEY_DOWN", E0, 80},
    {"KEY_LEFT", E0, 75},
    {"KEY_RIGHT", E0, 77},
    {"KEY_HOME", E0, 71},
    {"KEY_END", E0, 79},
    {"KEY_PPAGE", E0, 73},
    {"KEY_NPAGE", E0, 81},
    {"KEY_IC", E0, 82},
    {"KEY_DC", E0, 83},
    // Shift+Up and Shift+Down are the keypad's shifted arrows: its digits.
    {"KEY_SR", '8', 72},
    {"kUP", '8', 72},
    {"KEY_SF", '2', 80},
    {"kDN", '2', 80},
    // The rest of the shifted cursor block gives what the unshifted one does.
    {"KEY_SLEFT", E0, 75},
    {"kLFT", E0, 75},
    {"KEY_SRIGHT", E0, 77},
    {"kRIT", E0, 77},
    {"KEY_SHOME", E0, 71},
    {"kHOM", E0, 71},
    {"KEY_SEND", E0, 79},
    {"kEND", E0, 79},
    {"KEY_SPREVIOUS", E0, 73},
    {"kPRV", E0, 73},
    {"KEY_SNEXT", E0, 81},
    {"kNXT", E0, 81},
    {"KEY_SIC", E0, 82},
    {"kIC", E0, 82},
    {"KEY_SDC", E0, 83},
    {"kDC", E0, 83},
    // Ctrl (and Ctrl+Shift) with the cursor block.
    {"kUP5", E0, 141},
    {"kDN5", E0, 145},
    {"kLFT5", E0, 115},
    {"kRIT5", E0, 116},
    {"kHOM5", E0, 119},
    {"kEND5", E0, 117},
    {"kPRV5", E0, 132},
    {"kNXT5", E0, 118},
    {"kIC5", E0, 146},
    {"kDC5", E0, 147},
    {"kUP6", E0, 141},
    {"kDN6", E0, 145},
    {"kLFT6", E0, 115},
    {"kRIT6", E0, 116},
    {"kHOM6", E0, 119},
    {"kEND6", E0, 117},
    {"kPRV6", E0, 132},
    {"kNXT6", E0, 118},
    {"kIC6", E0, 146},
    {"kDC6", E0, 147},
    // Alt (and Alt+Shift) with the cursor block.
    {"kUP3", X0, 152},
    {"kDN3", X0, 160},
    {"kLFT3", X0, 155},
    {"kRIT3", X0, 157},
    {"kHOM3", X0, 151},
    {"kEND3", X0, 159},
    {"kPRV3", X0, 153},
    {"kNXT3", X0, 161},
    {"kIC3", X0, 162},
    {"kDC3", X0, 163},
    {"kUP4", X0, 152},
    {"kDN4", X0, 160},
    {"kLFT4", X0, 155},
    {"kRIT4", X0, 157},
    {"kHOM4", X0, 151},
    {"kEND4", X0, 159},
    {"kPRV4", X0, 153},
    {"kNXT4", X0, 161},
    {"kIC4", X0, 162},
    {"kDC4", X0, 163},
    // The numeric keypad in application mode: its digits and operators.
    {"KEY_A1", '7', 71},
    {"ka2", '8', 72},
    {"KEY_A3", '9', 73},
    {"kb1", '4', 75},
    {"KEY_B2", '5', 76},
    {"kb3", '6', 77},
    {"KEY_C1", '1', 79},
    {"kc2", '2', 80},
    {"KEY_C3", '3', 81},
    {"kp5", '5', 76},
    {"KEY_BEG", '5', 76},
    {"kpZRO", '0', 82},
    {"kpDOT", '.', 83},
    {"kpCMA", ',', 83},
    {"kpADD", '+', 78},
    {"kpSUB", '-', 74},
    {"kpMUL", '*', 55},
    {"kpDIV", '/', E0},
    {"KEY_ENTER", 13, E0},
    // Keys that arrive decoded although they are ordinary on a PC keyboard.
    {"KEY_BACKSPACE", 8, 14},
    {"KEY_BTAB", X0, 15},
};

// Scan codes of F1-F12 alone and with Shift, Ctrl and Alt.
constexpr UCHAR FUNCTION_SCANS[4][12] = {
    {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};
enum FunctionModifier { PLAIN, SHIFT, CTRL, ALT };
constexpr int FUNCTION_KEYS = 12;
// Terminals number modified function keys in blocks of twelve: F13-F24 are Shift+F1-F12,
// then Ctrl, Ctrl+Shift, Alt, Alt+Shift.
constexpr FunctionModifier FUNCTION_BLOCKS[] = {PLAIN, SHIFT, CTRL, CTRL, ALT, ALT};

constexpr size_t NAMED_KEY_COUNT = std::size(NAMED_KEYS);

// The named keys in name order, for a binary search; sorted once, in place, without the
// heap: the table is asked once per key sequence when the terminal is opened.
const std::array<const NamedKey *, NAMED_KEY_COUNT> &named_keys_by_name() {
    static const std::array<const NamedKey *, NAMED_KEY_COUNT> sorted = [] {
        std::array<const NamedKey *, NAMED_KEY_COUNT> keys{};
        for (size_t i = 0; i < NAMED_KEY_COUNT; ++i)
            keys[i] = &NAMED_KEYS[i];
        std::sort(keys.begin(), keys.end(), [](const NamedKey *a, const NamedKey *b) {
            return std::strcmp(a->name, b->name) < 0;
        });
        return keys;
    }();
    return sorted;
}

// "KEY_F(n)": function key n, counted in blocks of twelve per modifier.
std::optional<KBDKEYINFO> function_key_from_name(const std::string &name) {
    constexpr char PREFIX[] = "KEY_F(";
    constexpr size_t PREFIX_LENGTH = sizeof PREFIX - 1;
    if (name.size() < PREFIX_LENGTH + 2 || name.compare(0, PREFIX_LENGTH, PREFIX) != 0 ||
        name.back() != ')')
        return std::nullopt;
    int number = 0;
    for (size_t i = PREFIX_LENGTH; i + 1 < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || number > FUNCTION_KEYS * FUNCTION_KEYS)
            return std::nullopt;
        number = number * 10 + (name[i] - '0');
    }
    constexpr int LAST_NUMBER = FUNCTION_KEYS * static_cast<int>(std::size(FUNCTION_BLOCKS));
    if (number < 1 || number > LAST_NUMBER)
        return std::nullopt;
    const FunctionModifier modifier = FUNCTION_BLOCKS[(number - 1) / FUNCTION_KEYS];
    return make_key(X0, FUNCTION_SCANS[modifier][(number - 1) % FUNCTION_KEYS]);
}

std::vector<KeySequence> build_fallback_sequences() {
    const std::string esc = "\033";
    std::vector<KeySequence> out;
    auto add = [&](const std::string &name, const std::string &tail) {
        out.push_back({name, esc + tail});
    };
    // The cursor block, unmodified, in both cursor-key modes and the common variants.
    for (const char *tail : {"[A", "OA"})
        add("KEY_UP", tail);
    for (const char *tail : {"[B", "OB"})
        add("KEY_DOWN", tail);
    for (const char *tail : {"[C", "OC"})
        add("KEY_RIGHT", tail);
    for (const char *tail : {"[D", "OD"})
        add("KEY_LEFT", tail);
    for (const char *tail : {"[1~", "[7~", "[H", "OH"})
        add("KEY_HOME", tail);
    for (const char *tail : {"[4~", "[8~", "[F", "OF"})
        add("KEY_END", tail);
    add("KEY_IC", "[2~");
    add("KEY_DC", "[3~");
    add("KEY_PPAGE", "[5~");
    add("KEY_NPAGE", "[6~");
    add("KEY_BTAB", "[Z");

    // The cursor block with a modifier parameter: 2 Shift, 3 Alt, 4 Alt+Shift, 5 Ctrl,
    // 6 Ctrl+Shift; the name's suffix is the parameter, none for Shift.
    struct CursorKey {
        const char *stem;
        const char *prefix;
        char final;
    };
    constexpr CursorKey cursor_keys[] = {
        {"kUP", "[1;", 'A'},  {"kDN", "[1;", 'B'},  {"kRIT", "[1;", 'C'}, {"kLFT", "[1;", 'D'},
        {"kHOM", "[1;", 'H'}, {"kEND", "[1;", 'F'}, {"kIC", "[2;", '~'},  {"kDC", "[3;", '~'},
        {"kPRV", "[5;", '~'}, {"kNXT", "[6;", '~'},
    };
    for (const CursorKey &key : cursor_keys) {
        for (int modifier = 2; modifier <= 6; ++modifier) {
            std::string name = key.stem;
            if (modifier != 2)
                name += std::to_string(modifier);
            add(name, std::string(key.prefix) + std::to_string(modifier) + key.final);
        }
    }

    // F1-F12, alone and with a modifier parameter; a modified key is named by its block
    // of twelve (see FUNCTION_BLOCKS).
    constexpr const char *f1_to_f4_final = "PQRS";
    constexpr int f5_to_f12_codes[] = {15, 17, 18, 19, 20, 21, 23, 24};
    auto function_name = [](int key, int block) {
        return "KEY_F(" + std::to_string(key + 1 + block * FUNCTION_KEYS) + ")";
    };
    for (int key = 0; key < 4; ++key) {
        add(function_name(key, 0), std::string("O") + f1_to_f4_final[key]);
        add(function_name(key, 0), "[" + std::to_string(11 + key) + "~");
    }
    for (int key = 4; key < FUNCTION_KEYS; ++key)
        add(function_name(key, 0), "[" + std::to_string(f5_to_f12_codes[key - 4]) + "~");
    constexpr int block_of_modifier[] = {0, 0, 1, 4, 5, 2, 3}; // indexed by parameter
    for (int modifier = 2; modifier <= 6; ++modifier) {
        const int block = block_of_modifier[modifier];
        const std::string parameter = std::to_string(modifier);
        for (int key = 0; key < 4; ++key)
            add(function_name(key, block), "[1;" + parameter + f1_to_f4_final[key]);
        for (int key = 4; key < FUNCTION_KEYS; ++key)
            add(function_name(key, block),
                "[" + std::to_string(f5_to_f12_codes[key - 4]) + ";" + parameter + "~");
    }

    // The numeric keypad in application mode.
    const std::pair<const char *, const char *> keypad[] = {
        {"kpZRO", "Op"},  {"KEY_C1", "Oq"}, {"kc2", "Or"},       {"KEY_C3", "Os"}, {"kb1", "Ot"},
        {"KEY_B2", "Ou"}, {"kb3", "Ov"},    {"KEY_A1", "Ow"},    {"ka2", "Ox"},    {"KEY_A3", "Oy"},
        {"kp5", "OE"},    {"kpDOT", "On"},  {"kpCMA", "Ol"},     {"kpADD", "Ok"},  {"kpSUB", "Om"},
        {"kpMUL", "Oj"},  {"kpDIV", "Oo"},  {"KEY_ENTER", "OM"},
    };
    for (const auto &[name, tail] : keypad)
        add(name, tail);
    return out;
}

// Alt codes beyond the letters: Alt+1 to Alt+9 and Alt+0 run from ALT_DIGIT_ONE_SCAN on.
constexpr UCHAR ALT_DIGIT_ONE_SCAN = 120;
constexpr UCHAR ALT_DIGIT_ZERO_SCAN = 129;
constexpr UCHAR ALT_MINUS_SCAN = 130;
constexpr UCHAR ALT_EQUALS_SCAN = 131;
constexpr UCHAR ALT_BACKSPACE_SCAN = 14;
constexpr UCHAR ALT_ENTER_SCAN = 28;
constexpr UCHAR ALT_TAB_SCAN = 165;
constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char TAB = 9;

std::vector<std::pair<std::string, std::string>> build_terminfo_key_capabilities() {
    std::vector<std::pair<std::string, std::string>> out = {
        {"kcuu1", "KEY_UP"},
        {"kcud1", "KEY_DOWN"},
        {"kcub1", "KEY_LEFT"},
        {"kcuf1", "KEY_RIGHT"},
        {"khome", "KEY_HOME"},
        {"kend", "KEY_END"},
        {"kpp", "KEY_PPAGE"},
        {"knp", "KEY_NPAGE"},
        {"kich1", "KEY_IC"},
        {"kdch1", "KEY_DC"},
        {"kri", "KEY_SR"},
        {"kind", "KEY_SF"},
        // The shifted cursor block: standard capabilities, but for Shift+Up and Shift+Down.
        {"kLFT", "KEY_SLEFT"},
        {"kRIT", "KEY_SRIGHT"},
        {"kHOM", "KEY_SHOME"},
        {"kEND", "KEY_SEND"},
        {"kPRV", "KEY_SPREVIOUS"},
        {"kNXT", "KEY_SNEXT"},
        {"kIC", "KEY_SIC"},
        {"kDC", "KEY_SDC"},
        {"kUP", "kUP"},
        {"kDN", "kDN"},
        {"kcbt", "KEY_BTAB"},
        {"kcbt2", "KEY_BTAB"}, // the Linux console's second Shift+Tab
        {"kbs", "KEY_BACKSPACE"},
        {"kent", "KEY_ENTER"},
        {"kbeg", "KEY_BEG"},
        // The numeric keypad in application mode.
        {"ka1", "KEY_A1"},
        {"ka3", "KEY_A3"},
        {"kb2", "KEY_B2"},
        {"kc1", "KEY_C1"},
        {"kc3", "KEY_C3"},
        {"ka2", "ka2"},
        {"kb1", "kb1"},
        {"kb3", "kb3"},
        {"kc2", "kc2"},
        {"kp5", "kp5"},
        {"kpZRO", "kpZRO"},
        {"kpDOT", "kpDOT"},
        {"kpCMA", "kpCMA"},
        {"kpADD", "kpADD"},
        {"kpSUB", "kpSUB"},
        {"kpMUL", "kpMUL"},
        {"kpDIV", "kpDIV"},
    };
    // The cursor block with a modifier, named by the same suffix as the key map uses
    // (3 Alt, 4 Alt+Shift, 5 Ctrl, 6 Ctrl+Shift). Suffix 7, Ctrl+Alt, is a combination the
    // PC keyboard does not report: the key map does not know those names, so they are no key.
    constexpr int FIRST_MODIFIER = 3;
    constexpr int LAST_MODIFIER = 7;
    for (const char *stem :
         {"kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"}) {
        for (int modifier = FIRST_MODIFIER; modifier <= LAST_MODIFIER; ++modifier) {
            const std::string name = stem + std::to_string(modifier);
            out.emplace_back(name, name);
        }
    }
    // F1-F63; the modified ones are numbered in blocks of twelve (see FUNCTION_BLOCKS).
    constexpr int LAST_FUNCTION_CAPABILITY = 63;
    for (int number = 1; number <= LAST_FUNCTION_CAPABILITY; ++number)
        out.emplace_back("kf" + std::to_string(number), "KEY_F(" + std::to_string(number) + ")");
    // Left out on purpose: kmous, whose sequence is only the start of a mouse report (taken
    // as a key it would cut the report short and leave the rest as typed characters); kf0,
    // a key the PC keyboard lacks (vt100 sends the keypad's 9 for it); keys that send an
    // ordinary control character (kspd, Ctrl+Z on the Linux console).
    return out;
}

} // namespace

std::optional<KBDKEYINFO> key_from_alt(unsigned char ch) {
    static const std::array<UCHAR, 128> scans = ascii_scan_codes();
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return make_key(X0, scans[ch]);
    if (ch >= '1' && ch <= '9')
        return make_key(X0, static_cast<UCHAR>(ALT_DIGIT_ONE_SCAN + (ch - '1')));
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

std::vector<std::pair<std::string, std::string>> terminfo_key_capabilities() {
    return build_terminfo_key_capabilities();
}

std::optional<KBDKEYINFO> key_from_char(char32_t ch) {
    static const std::array<UCHAR, 128> scans = ascii_scan_codes();
    if (ch == DELETE_CHAR)
        ch = BACKSPACE_CHAR;
    if (ch < 128)
        return make_key(static_cast<UCHAR>(ch), scans[ch]);
    for (int byte = 128; byte < 256; ++byte) {
        if (glyph_unicode(static_cast<uint8_t>(byte)) == ch)
            return make_key(static_cast<UCHAR>(byte), 0);
    }
    return std::nullopt;
}

std::optional<KBDKEYINFO> key_from_name(const std::string &name) {
    if (std::optional<KBDKEYINFO> function_key = function_key_from_name(name))
        return function_key;
    const auto &keys = named_keys_by_name();
    const auto found = std::lower_bound(keys.begin(), keys.end(), name,
                                        [](const NamedKey *key, const std::string &n) {
                                            return std::strcmp(key->name, n.c_str()) < 0;
                                        });
    if (found == keys.end() || name != (*found)->name)
        return std::nullopt;
    return make_key((*found)->ch, (*found)->scan);
}

std::vector<KeySequence> fallback_key_sequences() {
    return build_fallback_sequences();
}

} // namespace conhue
