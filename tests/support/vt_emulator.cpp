// The test terminal emulator: ECMA-48 control sequences as the tested descriptions use them.
#include "vt_emulator.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr char ESC = '\x1b';
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char BS = '\b';
constexpr char BEL = '\a';
constexpr char SHIFT_OUT = '\x0e';
constexpr char SHIFT_IN = '\x0f';

// SGR colour parameters.
constexpr int FOREGROUND_BASE = 30;
constexpr int BACKGROUND_BASE = 40;
constexpr int BRIGHT_FOREGROUND_BASE = 90;
constexpr int BRIGHT_BACKGROUND_BASE = 100;
constexpr int EXTENDED_FOREGROUND = 38;
constexpr int EXTENDED_BACKGROUND = 48;
constexpr int DEFAULT_FOREGROUND = 39;
constexpr int DEFAULT_BACKGROUND = 49;
constexpr int PALETTE_INDEX = 5;
constexpr int BRIGHT_OFFSET = 8;

// DEC private modes.
constexpr int MODE_AUTOWRAP = 7;
constexpr int MODE_CURSOR_VISIBLE = 25;

VtCell &cell_at(VtEmulator &vt, int row, int col) {
    return vt
        .cells[static_cast<size_t>(row) * static_cast<size_t>(vt.cols) + static_cast<size_t>(col)];
}

void scroll_up(VtEmulator &vt) {
    vt.cells.erase(vt.cells.begin(), vt.cells.begin() + vt.cols);
    vt.cells.resize(static_cast<size_t>(vt.cols) * static_cast<size_t>(vt.rows), VtCell{});
    ++vt.scrolls;
}

void line_feed(VtEmulator &vt) {
    if (vt.row + 1 < vt.rows)
        ++vt.row;
    else
        scroll_up(vt);
}

void put_glyph(VtEmulator &vt, char32_t glyph) {
    if (vt.wrap_pending) {
        vt.wrap_pending = false;
        vt.col = 0;
        line_feed(vt);
    }
    VtCell &cell = cell_at(vt, vt.row, vt.col);
    cell = vt.pen;
    cell.glyph = glyph;
    if (vt.col + 1 < vt.cols) {
        ++vt.col;
    } else if (vt.autowrap) {
        if (vt.xenl) {
            vt.wrap_pending = true;
        } else {
            vt.col = 0;
            line_feed(vt);
        }
    }
}

void erase(VtEmulator &vt, int row, int from, int to) {
    VtCell blank;
    if (vt.bce)
        blank.background = vt.pen.background;
    for (int c = std::max(from, 0); c < std::min(to, vt.cols); ++c)
        cell_at(vt, row, c) = blank;
}

void move_to(VtEmulator &vt, int row, int col) {
    vt.row = std::clamp(row, 0, vt.rows - 1);
    vt.col = std::clamp(col, 0, vt.cols - 1);
    vt.wrap_pending = false;
}

std::vector<int> parameters(const std::string &text) {
    std::vector<int> values;
    int value = 0;
    bool any = false;
    for (char c : text) {
        if (c == ';') {
            values.push_back(any ? value : 0);
            value = 0;
            any = false;
        } else {
            value = value * 10 + (c - '0');
            any = true;
        }
    }
    values.push_back(any ? value : 0);
    return values;
}

int first_or(const std::vector<int> &values, int fallback) {
    return values.empty() || values[0] == 0 ? fallback : values[0];
}

bool select_rendition(VtEmulator &vt, const std::vector<int> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        if (v == 0) {
            vt.pen = VtCell{};
        } else if (v == 1) {
            vt.pen.bold = true;
        } else if (v == 5) {
            vt.pen.blink = true;
        } else if (v == 7) {
            vt.pen.reverse = true;
        } else if (v == 22) {
            vt.pen.bold = false;
        } else if (v == 25) {
            vt.pen.blink = false;
        } else if (v == 27) {
            vt.pen.reverse = false;
        } else if (v >= FOREGROUND_BASE && v < FOREGROUND_BASE + BRIGHT_OFFSET) {
            vt.pen.foreground = v - FOREGROUND_BASE;
        } else if (v >= BACKGROUND_BASE && v < BACKGROUND_BASE + BRIGHT_OFFSET) {
            vt.pen.background = v - BACKGROUND_BASE;
        } else if (v >= BRIGHT_FOREGROUND_BASE && v < BRIGHT_FOREGROUND_BASE + BRIGHT_OFFSET) {
            vt.pen.foreground = v - BRIGHT_FOREGROUND_BASE + BRIGHT_OFFSET;
        } else if (v >= BRIGHT_BACKGROUND_BASE && v < BRIGHT_BACKGROUND_BASE + BRIGHT_OFFSET) {
            vt.pen.background = v - BRIGHT_BACKGROUND_BASE + BRIGHT_OFFSET;
        } else if (v == DEFAULT_FOREGROUND) {
            vt.pen.foreground = -1;
        } else if (v == DEFAULT_BACKGROUND) {
            vt.pen.background = -1;
        } else if ((v == EXTENDED_FOREGROUND || v == EXTENDED_BACKGROUND) &&
                   i + 2 < values.size() && values[i + 1] == PALETTE_INDEX) {
            (v == EXTENDED_FOREGROUND ? vt.pen.foreground : vt.pen.background) = values[i + 2];
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// One control sequence: `private_marker` is '?' for DEC private ones.
bool control_sequence(VtEmulator &vt, char private_marker, const std::string &text, char final) {
    const std::vector<int> values = parameters(text);
    if (private_marker == '?') {
        if (final == 'h' || final == 'l') {
            for (int mode : values) {
                if (mode == MODE_AUTOWRAP)
                    vt.autowrap = final == 'h';
                else if (mode == MODE_CURSOR_VISIBLE)
                    vt.cursor_visible = final == 'h';
            }
            return true; // other modes (cursor blinking) change nothing seen here
        }
        return final == 'c'; // the console's cursor size
    }
    if (private_marker != '\0')
        return false;
    switch (final) {
    case 'H':
        move_to(vt, first_or(values, 1) - 1,
                (values.size() > 1 && values[1] > 0 ? values[1] : 1) - 1);
        return true;
    case 'G':
        move_to(vt, vt.row, first_or(values, 1) - 1);
        return true;
    case 'd':
        move_to(vt, first_or(values, 1) - 1, vt.col);
        return true;
    case 'C':
        move_to(vt, vt.row, vt.col + first_or(values, 1));
        return true;
    case 'D':
        move_to(vt, vt.row, vt.col - first_or(values, 1));
        return true;
    case 'X':
        erase(vt, vt.row, vt.col, vt.col + first_or(values, 1));
        return true;
    case 'K':
        if (values[0] != 0)
            return false;
        erase(vt, vt.row, vt.col, vt.cols);
        return true;
    case 'J':
        if (values[0] == 2) {
            for (int r = 0; r < vt.rows; ++r)
                erase(vt, r, 0, vt.cols);
            return true;
        }
        if (values[0] == 0) {
            erase(vt, vt.row, vt.col, vt.cols);
            for (int r = vt.row + 1; r < vt.rows; ++r)
                erase(vt, r, 0, vt.cols);
            return true;
        }
        return false;
    case 'm':
        return select_rendition(vt, values);
    case 'h':
    case 'l':
        return true; // modes such as the cursor's visibility on screen, nothing drawn
    default:
        return false;
    }
}

// Interprets the sequence or character at `at`; returns how many bytes it took, 0 when
// the bytes end before it does.
size_t interpret(VtEmulator &vt, const std::string &bytes, size_t at) {
    const unsigned char first = static_cast<unsigned char>(bytes[at]);
    const size_t left = bytes.size() - at;
    if (first == static_cast<unsigned char>(ESC)) {
        if (left < 2)
            return 0;
        const char kind = bytes[at + 1];
        if (kind == '(' || kind == ')') { // character set designation
            return left < 3 ? 0 : 3;
        }
        if (kind != '[') {
            vt.strange.push_back(bytes.substr(at, 2));
            return 2;
        }
        size_t i = at + 2;
        char marker = '\0';
        if (i < bytes.size() && (bytes[i] == '?' || bytes[i] == '>' || bytes[i] == '=')) {
            marker = bytes[i];
            ++i;
        }
        const size_t text_start = i;
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';'))
            ++i;
        if (i >= bytes.size())
            return 0;
        const char final = bytes[i];
        if (!control_sequence(vt, marker, bytes.substr(text_start, i - text_start), final))
            vt.strange.push_back(bytes.substr(at, i + 1 - at));
        return i + 1 - at;
    }
    if (first < 0x20 || first == 0x7F) {
        switch (static_cast<char>(first)) {
        case CR:
            move_to(vt, vt.row, 0);
            break;
        case LF:
            vt.wrap_pending = false;
            line_feed(vt);
            break;
        case BS:
            move_to(vt, vt.row, vt.col - 1);
            break;
        case BEL:
        case SHIFT_IN:
        case SHIFT_OUT:
            break;
        default:
            vt.strange.push_back(bytes.substr(at, 1));
        }
        return 1;
    }
    size_t length = 1;
    char32_t glyph = first;
    if (first >= 0xF0) {
        length = 4;
        glyph = first & 0x07;
    } else if (first >= 0xE0) {
        length = 3;
        glyph = first & 0x0F;
    } else if (first >= 0xC0) {
        length = 2;
        glyph = first & 0x1F;
    } else if (first >= 0x80) {
        vt.strange.push_back(bytes.substr(at, 1));
        return 1;
    }
    if (left < length)
        return 0;
    for (size_t k = 1; k < length; ++k)
        glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    put_glyph(vt, glyph);
    return length;
}

} // namespace

VtEmulator vt_make(int cols, int rows, bool am, bool xenl, bool bce) {
    VtEmulator vt;
    vt.cols = cols;
    vt.rows = rows;
    vt.cells.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), VtCell{});
    vt.autowrap = am;
    vt.xenl = xenl;
    vt.bce = bce;
    return vt;
}

void vt_feed(VtEmulator &vt, const std::string &bytes) {
    const std::string all = vt.partial + bytes;
    size_t at = 0;
    while (at < all.size()) {
        const size_t taken = interpret(vt, all, at);
        if (taken == 0)
            break;
        at += taken;
    }
    vt.partial = all.substr(at);
}

const VtCell &vt_cell(const VtEmulator &vt, int row, int col) {
    return vt
        .cells[static_cast<size_t>(row) * static_cast<size_t>(vt.cols) + static_cast<size_t>(col)];
}
