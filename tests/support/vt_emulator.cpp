// SPDX-License-Identifier: MIT
// The test terminal emulator: ECMA-48 control sequences as the tested descriptions use them.
#include "vt_emulator.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace {

// Plays terminal output onto a grid of cells so that a test can look at the resulting screen.
// vt_feed puts the unfinished tail of the last feed before the new bytes and has interpret take
// one character, control byte or escape sequence at a time. Control sequences go through
// control_sequence and, for renditions, select_rendition; text goes through put_glyph. They all
// change the same VtEmulator: its cursor, scroll region, pen and cells. Input that is not
// understood is added to `strange` and the playback goes on. Start from vt_make, because a default
// VtEmulator has no cells to write to.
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
// Bright colours land on palette entries 8-15: 94 gives 94 - 90 + 8 = 12.
constexpr int BRIGHT_FOREGROUND_BASE = 90;
constexpr int BRIGHT_BACKGROUND_BASE = 100;
constexpr int EXTENDED_FOREGROUND = 38;
constexpr int EXTENDED_BACKGROUND = 48;
constexpr int DEFAULT_FOREGROUND = 39;
constexpr int DEFAULT_BACKGROUND = 49;
constexpr int PALETTE_INDEX = 5;
constexpr int DIRECT_RGB = 2;
constexpr int PRIMARY_FONT = 10;
// Serves both as the step from a dark colour to its bright one and as the number of colours in
// each SGR range.
constexpr int BRIGHT_OFFSET = 8;

// ECMA-48 modes.
constexpr int MODE_INSERT = 4;

// DEC private modes.
constexpr int MODE_AUTOWRAP = 7;
constexpr int MODE_CURSOR_VISIBLE = 25;

// Cells are stored row after row: row 2, column 5 of an 80-column screen is cell 165. Nothing is
// checked here, so callers must pass a position on the screen.
VtCell &cell_at(VtEmulator &vt, int row, int col) {
    return vt
        .cells[static_cast<size_t>(row) * static_cast<size_t>(vt.cols) + static_cast<size_t>(col)];
}

// What erasing and scrolling leave: a blank, in the pen's background on a bce terminal.
VtCell erased(const VtEmulator &vt) {
    // A fresh cell rather than a copy of the pen: bold, blink, reverse and the foreground do not
    // carry over into erased cells.
    VtCell blank;
    if (vt.bce)
        blank.background = vt.pen.background;
    return blank;
}

// Rows first..last move `count` rows up (negative: down); the rows left behind are blank.
void shift_rows(VtEmulator &vt, int first, int last, int count) {
    const int height = last - first + 1;
    // A range that is empty or leaves the screen is ignored as a whole, since cell_at checks no
    // bounds.
    if (first < 0 || last >= vt.rows || height <= 0 || count == 0)
        return;
    const VtCell blank = erased(vt);
    // A count beyond the height blanks the whole range; without the limit the result would be the
    // same, but the shift stays within the rows.
    const int shift = std::min(std::abs(count), height);
    if (count > 0) {
        // Moving up copies from the top down, so each source row is read before it is overwritten.
        // With rows 0..3 and a shift of 1, row 0 takes row 1 and row 3 becomes blank.
        for (int row = first; row <= last; ++row)
            for (int col = 0; col < vt.cols; ++col)
                cell_at(vt, row, col) = row + shift <= last ? cell_at(vt, row + shift, col) : blank;
    } else {
        // Moving down has to run from the bottom up for the same reason; the other order would
        // repeat the first row over the range.
        for (int row = last; row >= first; --row)
            for (int col = 0; col < vt.cols; ++col)
                cell_at(vt, row, col) =
                    row - shift >= first ? cell_at(vt, row - shift, col) : blank;
    }
}

// Down a row; at the region's bottom the region scrolls up instead.
void line_feed(VtEmulator &vt) {
    // Only the region's bottom row scrolls. A cursor below the region still moves down, and stops
    // at the last row of the screen without scrolling. The column stays as it is.
    if (vt.row == vt.region_bottom) {
        shift_rows(vt, vt.region_top, vt.region_bottom, 1);
        // The one place that counts scrolls: explicit scrolling (S, T), deleted lines and
        // reverse_index call shift_rows directly and leave the counter alone.
        ++vt.scrolls;
    } else if (vt.row + 1 < vt.rows) {
        ++vt.row;
    }
}

// Up a row; at the region's top the region scrolls down instead.
void reverse_index(VtEmulator &vt) {
    // The mirror of line_feed: above the region the cursor moves up as far as row 0, and nothing
    // scrolls there.
    if (vt.row == vt.region_top)
        shift_rows(vt, vt.region_top, vt.region_bottom, -1);
    else if (vt.row > 0)
        --vt.row;
}

// Lines inserted (count > 0) or deleted (count < 0) at the cursor's row, within the region.
void insert_lines(VtEmulator &vt, int count) {
    if (vt.row < vt.region_top || vt.row > vt.region_bottom)
        return;
    // shift_rows takes a positive count as up, while inserting pushes lines down, hence the sign.
    // With the cursor on row 2 and the region ending at row 5, inserting one line moves rows 2..4
    // to 3..5, drops the old row 5 and blanks row 2.
    shift_rows(vt, vt.row, vt.region_bottom, -count);
    vt.col = 0;
    vt.wrap_pending = false;
}

// Moves the row's cells from the cursor on `count` columns right, dropping those pushed past
// the edge; the cells freed are blanks.
void insert_blanks(VtEmulator &vt, int count) {
    VtCell blank;
    if (vt.bce)
        blank.background = vt.pen.background;
    // Runs from the right edge to the left so that a cell is read before it is overwritten. In a
    // row ABCDE with the cursor at column 1, two blanks give A, two blanks, B, C.
    for (int c = vt.cols - 1; c >= vt.col; --c)
        cell_at(vt, vt.row, c) = c - count >= vt.col ? cell_at(vt, vt.row, c - count) : blank;
}

// The order matters: a waiting wrap is carried out first, then insert mode makes room on the row
// now current, then the cell is written, and only then does the cursor advance. Each glyph takes
// exactly one column.
void put_glyph(VtEmulator &vt, char32_t glyph) {
    const int scrolls_before = vt.scrolls;
    if (vt.wrap_pending) {
        vt.wrap_pending = false;
        vt.col = 0;
        line_feed(vt);
    }
    if (vt.insert_mode)
        insert_blanks(vt, 1);
    VtCell &cell = cell_at(vt, vt.row, vt.col);
    // The pen supplies colours and attributes; its own glyph is a blank and is replaced at once.
    cell = vt.pen;
    cell.glyph = glyph;
    if (vt.col + 1 < vt.cols) {
        ++vt.col;
    } else if (vt.autowrap) {
        // With xenl the bottom right cell can be filled without scrolling, as the wrap waits for
        // another glyph; without it the line feed comes at once. With autowrap off the cursor
        // stays in the last column and the next glyph overwrites it.
        if (vt.xenl) {
            vt.wrap_pending = true;
        } else {
            vt.col = 0;
            line_feed(vt);
        }
    }
    // The difference covers both places above that may scroll, so plain line feeds count in
    // `scrolls` but not here.
    vt.wrap_scrolls += vt.scrolls - scrolls_before;
}

// Blanks columns from `from` up to but not including `to`, cut to the row's width. The cursor and
// a waiting wrap stay as they are.
void erase(VtEmulator &vt, int row, int from, int to) {
    const VtCell blank = erased(vt);
    for (int c = std::max(from, 0); c < std::min(to, vt.cols); ++c)
        cell_at(vt, row, c) = blank;
}

// Takes zero-based positions and holds them to the screen, not to the scroll region. Dropping the
// waiting wrap matters: otherwise the next glyph would go to the following row instead of the
// place addressed.
void move_to(VtEmulator &vt, int row, int col) {
    vt.row = std::clamp(row, 0, vt.rows - 1);
    vt.col = std::clamp(col, 0, vt.cols - 1);
    vt.wrap_pending = false;
}

// The numbers between separators; the digits of a number's parts (after ':') are left out
// when ';' separates, and each number stops growing at PARAMETER_LIMIT.
std::vector<int> parameters_split(const std::string &text, char separator) {
    // Keeps the arithmetic within int: the largest step is 10 * 2^24 + 9.
    constexpr int PARAMETER_LIMIT = 1 << 24;
    std::vector<int> values;
    int value = 0;
    bool any = false;
    bool in_parts = false;
    for (char c : text) {
        if (c == separator) {
            values.push_back(any ? value : 0);
            value = 0;
            any = false;
            in_parts = false;
        } else if (c < '0' || c > '9') {
            in_parts = true;
        } else if (!in_parts) {
            value = std::min(value * 10 + (c - '0'), PARAMETER_LIMIT);
            any = true;
        }
    }
    // The last number has no separator after it, so it is added here. The result therefore never
    // is empty: no text gives {0}, and "5;;7" gives {5, 0, 7}. control_sequence relies on this
    // when it reads values[0].
    values.push_back(any ? value : 0);
    return values;
}

std::vector<int> parameters(const std::string &text) {
    return parameters_split(text, ';');
}

// Zero counts as left out, so a move by 0 moves by the fallback, which is 1 for the callers here.
int first_or(const std::vector<int> &values, int fallback) {
    return values.empty() || values[0] == 0 ? fallback : values[0];
}

// The flag keeps direct colours apart from palette entries: direct black is 0x1000000, palette
// black is 0. Each part is cut to eight bits.
int direct_colour(int red, int green, int blue) {
    return VT_DIRECT_COLOUR | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

// An extended colour with its parts separated by ':' (38:5:n, 38:2:r:g:b, or 38:2::r:g:b with
// the empty colour space): false when it is none of these.
bool extended_colour(VtEmulator &vt, const std::string &group) {
    const std::vector<int> parts = parameters_split(group, ':');
    if (parts.size() < 3 || (parts[0] != EXTENDED_FOREGROUND && parts[0] != EXTENDED_BACKGROUND))
        return false;
    int &target = parts[0] == EXTENDED_FOREGROUND ? vt.pen.foreground : vt.pen.background;
    if (parts[1] == PALETTE_INDEX && parts.size() == 3) {
        target = parts[2];
        return true;
    }
    if (parts[1] != DIRECT_RGB || parts.size() < 5 || parts.size() > 6)
        return false;
    // Counting from the end skips the empty colour space: red is part 2 of the five in 38:2:r:g:b
    // and part 3 of the six in 38:2::r:g:b.
    const size_t red = parts.size() - 3;
    target = direct_colour(parts[red], parts[red + 1], parts[red + 2]);
    return true;
}

// Applies SGR parameters to the pen from left to right. On the first one it does not know it
// returns false, with those before it already applied.
bool select_rendition(VtEmulator &vt, const std::string &text) {
    if (text.find(':') != std::string::npos) {
        // Parameters with parts: each ';'-separated group on its own.
        size_t start = 0;
        // The bound includes text.size() so that an empty group after a last ';' is still read, as
        // a reset. In "1;38:5:208" the group "1" goes back into this function and "38:5:208" goes
        // to extended_colour.
        while (start <= text.size()) {
            const size_t end = std::min(text.find(';', start), text.size());
            const std::string group = text.substr(start, end - start);
            if (group.find(':') != std::string::npos ? !extended_colour(vt, group)
                                                     : !select_rendition(vt, group))
                return false;
            start = end + 1;
        }
        return true;
    }
    // Empty text becomes a single 0, so a bare ESC [ m resets the pen.
    const std::vector<int> values = parameters(text);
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
        } else if (v == PRIMARY_FONT) {
            // the font nothing here changes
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
            // Steps over the mode and the index; otherwise "38;5;1" would also switch on blink (5)
            // and bold (1).
            i += 2;
        } else if ((v == EXTENDED_FOREGROUND || v == EXTENDED_BACKGROUND) &&
                   i + 4 < values.size() && values[i + 1] == DIRECT_RGB) {
            (v == EXTENDED_FOREGROUND ? vt.pen.foreground : vt.pen.background) =
                direct_colour(values[i + 2], values[i + 3], values[i + 4]);
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// One control sequence: `private_marker` is '?' for DEC private ones.
bool control_sequence(VtEmulator &vt, char private_marker, const std::string &text, char final) {
    // Without any digits this holds one 0, which the cases below turn into their defaults.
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
    if (private_marker == '=')
        return final == 'C'; // the console's cursor type
    if (private_marker != '\0')
        return false;
    switch (final) {
    case 'H':
        // The sequence counts from 1, the grid from 0: "5;10H" goes to row 4, column 9, and a bare
        // H goes to the top left.
        move_to(vt, first_or(values, 1) - 1,
                (values.size() > 1 && values[1] > 0 ? values[1] : 1) - 1);
        return true;
    case 'G':
    case '`':
        move_to(vt, vt.row, first_or(values, 1) - 1);
        return true;
    case 'd':
        move_to(vt, first_or(values, 1) - 1, vt.col);
        return true;
    case 'B':
        // Relative moves stop at the edge of the screen and never scroll.
        move_to(vt, vt.row + first_or(values, 1), vt.col);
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
        // Only erasing from the cursor to the end of the row is understood; other forms end up in
        // `strange`.
        if (values[0] != 0)
            return false;
        erase(vt, vt.row, vt.col, vt.cols);
        return true;
    case 'J':
        // Clearing the whole screen leaves the cursor where it is.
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
        return select_rendition(vt, text);
    case '@':
        vt.wrap_pending = false;
        insert_blanks(vt, first_or(values, 1));
        return true;
    case 'r': {
        const int top = first_or(values, 1) - 1;
        const int bottom = (values.size() > 1 && values[1] > 0 ? values[1] : vt.rows) - 1;
        // A region needs at least two rows. A refused one leaves the old region and the cursor
        // untouched. On 24 rows "5;20r" sets rows 4..19, and a bare r sets the whole screen.
        if (top < 0 || bottom >= vt.rows || top >= bottom)
            return false;
        vt.region_top = top;
        vt.region_bottom = bottom;
        move_to(vt, 0, 0);
        return true;
    }
    case 'S':
        shift_rows(vt, vt.region_top, vt.region_bottom, first_or(values, 1));
        return true;
    case 'T':
        if (values.size() > 1)
            return false; // the mouse's highlight tracking
        shift_rows(vt, vt.region_top, vt.region_bottom, -first_or(values, 1));
        return true;
    case 'L':
        insert_lines(vt, first_or(values, 1));
        return true;
    case 'M':
        insert_lines(vt, -first_or(values, 1));
        return true;
    case 'h':
    case 'l':
        for (int mode : values)
            if (mode == MODE_INSERT)
                vt.insert_mode = final == 'h';
        return true; // other modes, such as the cursor's visibility on screen, draw nothing
    default:
        return false;
    }
}

// Interprets the sequence or character at `at`; returns how many bytes it took, 0 when
// the bytes end before it does.
size_t interpret(VtEmulator &vt, const std::string &bytes, size_t at) {
    // Unsigned, so that UTF-8 bytes from 0x80 up compare as large values and not as negative ones.
    const unsigned char first = static_cast<unsigned char>(bytes[at]);
    const size_t left = bytes.size() - at;
    if (first == static_cast<unsigned char>(ESC)) {
        if (left < 2)
            return 0;
        const char kind = bytes[at + 1];
        if (kind == '(' || kind == ')') { // character set designation
            // The designation is taken whole and has no effect; otherwise its last byte would be
            // printed as text.
            return left < 3 ? 0 : 3;
        }
        if (kind == 'D') { // index: a line feed
            vt.wrap_pending = false;
            line_feed(vt);
            return 2;
        }
        if (kind == 'M') { // reverse index
            vt.wrap_pending = false;
            reverse_index(vt);
            return 2;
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
        while (i < bytes.size() &&
               ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';' || bytes[i] == ':'))
            ++i;
        // Nothing in the emulator has changed yet, so the sequence can be read again from its ESC
        // once the rest arrives. Every return of 0 must keep to this.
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
            // A line feed carries out no waiting wrap; left set, it would make the next glyph go
            // down a second row.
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
    // The lead byte gives the length and the top bits of the character, and each further byte adds
    // six bits: E2 94 80 goes 0x2, 0x94, 0x2500.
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

// Both sizes must be at least 1, since move_to clamps to rows - 1 and cols - 1. The scroll region
// starts as the whole screen.
VtEmulator vt_make(int cols, int rows, bool am, bool xenl, bool bce) {
    VtEmulator vt;
    vt.cols = cols;
    vt.rows = rows;
    vt.cells.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), VtCell{});
    vt.region_bottom = rows - 1;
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
        // Only an unfinished tail stops the loop early. It is kept in `partial`, so a sequence or
        // character may be split between feeds at any byte.
        if (taken == 0)
            break;
        at += taken;
    }
    vt.partial = all.substr(at);
}

// The reference points into the emulator's own cells: later feeds show through it, and the
// position must lie on the screen.
const VtCell &vt_cell(const VtEmulator &vt, int row, int col) {
    return vt
        .cells[static_cast<size_t>(row) * static_cast<size_t>(vt.cols) + static_cast<size_t>(col)];
}

int vt_colour_rgb(int colour) {
    // xterm's defaults for the 16 ANSI colours.
    static const int ANSI[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                 0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    static const int CUBE_LEVELS[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    if (colour < 0)
        return -1;
    // Has to come before the palette ranges, because a flagged value is larger than any palette
    // index.
    if ((colour & VT_DIRECT_COLOUR) != 0)
        return colour & 0xFFFFFF;
    if (colour < 16)
        return ANSI[colour];
    if (colour < 232) {
        // The index is read as three base-6 digits, red first: 130 - 16 = 114 is 3, 1, 0, which
        // gives 0xAF5F00.
        const int cube = colour - 16;
        return CUBE_LEVELS[cube / 36] << 16 | CUBE_LEVELS[cube / 6 % 6] << 8 |
               CUBE_LEVELS[cube % 6];
    }
    // Greys rise in steps of 10, from 0x08 at entry 232 to 0xEE at entry 255.
    const int level = 8 + 10 * (colour - 232);
    return level << 16 | level << 8 | level;
}
