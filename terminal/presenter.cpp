// SPDX-License-Identifier: MIT
// Presenting the emulated screen on a terminal: each frame paints only the cells whose look
// changed, reaching them with the cheapest moves, renditions and erases the terminal's
// description offers, and keeps track of what the terminal then shows.
#include "terminal/presenter.h"

#include "terminal/colour_map.h"
#include "terminal/glyph_map.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <utility>
#include <vector>

namespace conhue {

// What the presenter keeps between frames: its picture of the terminal and, worked out once
// per reset, what each attribute and glyph looks like there.
struct PresenterState {
    static constexpr int16_t NO_COLOUR = -1; // the terminal's default colour

    // What a terminal cell looks like: the glyph as shown and the colours and modes it is
    // shown in. Without colours both colour numbers are NO_COLOUR.
    struct Look {
        char32_t glyph = 0; // U' ' for a blank
        int16_t foreground = 0;
        int16_t background = 0;
        uint8_t modes = 0; // bold, blink, reverse
        bool known = false;
    };
    // The rendition the terminal writes in.
    struct Rendition {
        int16_t foreground = 0;
        int16_t background = 0;
        uint8_t modes = 0;
        bool known = false;
    };
    enum class CursorShown { UNKNOWN, HIDDEN, NORMAL, VERY_VISIBLE };

    const TerminalCaps *caps = nullptr;
    int colours = 0;
    bool unicode = false;
    int terminal_cols = 0;
    int terminal_rows = 0;
    // The part of the terminal the screen covers, the top-left corner of both: the only part
    // kept cell by cell, so that a terminal of any size costs what the screen does. Past it
    // the terminal shows the normal blank (`outside`).
    int area_cols = 0;
    int area_rows = 0;
    bool clear_pending = true;    // the next frame starts by clearing the terminal
    bool region_whole = false;    // the scroll region is known to be the whole terminal
    bool outside_pending = false; // the clear did not leave the normal blank past the area
    std::vector<Look> shown;      // area_rows * area_cols, row by row
    bool cursor_known = false;    // false also while a wrap is pending after the last column
    int cursor_row = 0;
    int cursor_col = 0;
    Rendition rendition;
    CursorShown cursor_shown = CursorShown::UNKNOWN;

    std::vector<Look> attribute_looks; // 256, the glyph left 0
    std::vector<char32_t> glyphs;      // 256, each byte's glyph as shown
    Look outside;                      // the normal attribute's blank
    size_t shortest_cup = 0;           // bytes of the top-left cell's cursor address
    // Capabilities expanded once per parameter value.
    std::vector<std::string> hpa_cache, vpa_cache, cuf_cache, cub_cache, ech_cache;
    std::vector<std::string> setaf_cache, setab_cache;
    // Per frame, kept to reuse their memory.
    std::vector<Look> wanted;
    std::vector<int> next_changed;    // per cell, the first changed cell from it on
    std::vector<uint8_t> row_checked; // per row, whether it can differ from the terminal
    int cursor_cell = -1;             // the cell under a visible cursor, or -1
};

void PresenterStateDeleter::operator()(PresenterState *state) const {
    delete state;
}

namespace {

using Look = PresenterState::Look;
using Rendition = PresenterState::Rendition;
using CursorShown = PresenterState::CursorShown;
using State = PresenterState;

constexpr int16_t NO_COLOUR = PresenterState::NO_COLOUR;
// The foreground of an erased blank: terminals differ in what they give it.
constexpr int16_t UNKNOWN_COLOUR = -2;
constexpr uint8_t BOLD = 1;
constexpr uint8_t BLINK = 2;
constexpr uint8_t REVERSE = 4;
constexpr uint8_t NORMAL_ATTRIBUTE = 0x07;
constexpr uint8_t BACKGROUND_BITS = 0x70;
constexpr int BYTE_VALUES = 256;
constexpr char32_t BLANK = U' ';
constexpr USHORT CURSOR_HIDDEN_ATTR = 0xFFFF;
// A cost no real choice reaches: the choice is impossible.
constexpr size_t IMPOSSIBLE = static_cast<size_t>(-1) / 4;

// Where the cursor should end the frame.
struct CursorTarget {
    CursorShown shape = CursorShown::HIDDEN;
    int row = 0;
    int col = 0;
};

bool is_blank(const Look &look) {
    return look.glyph == BLANK;
}

// Two blanks look alike when their backgrounds do: the foreground, bold and blink of a
// blank show nothing.
bool same_blank(const Look &a, const Look &b) {
    return a.background == b.background && (a.modes & REVERSE) == (b.modes & REVERSE);
}

// `exact` for the cell under a visible cursor: many terminals draw a block cursor in the
// cell's foreground, so there even a blank's foreground shows.
bool looks_same(const Look &shown, const Look &wanted, bool exact) {
    if (!shown.known || is_blank(shown) != is_blank(wanted))
        return false;
    if (is_blank(wanted) && !exact)
        return same_blank(shown, wanted);
    return shown.glyph == wanted.glyph && shown.foreground == wanted.foreground &&
           shown.background == wanted.background && shown.modes == wanted.modes;
}

// Whether the terminal, writing in `rendition`, shows `look` as it is.
bool writes_as(const Rendition &rendition, const Look &look, bool exact) {
    if (!rendition.known)
        return false;
    if (is_blank(look) && !exact)
        return rendition.background == look.background &&
               (rendition.modes & REVERSE) == (look.modes & REVERSE);
    return rendition.foreground == look.foreground && rendition.background == look.background &&
           rendition.modes == look.modes;
}

// A parameterised capability expanded once per parameter value.
const std::string &expanded(std::vector<std::string> &cache, size_t slot, const std::string &format,
                            int p1, int p2 = 0) {
    if (slot >= cache.size())
        cache.resize(slot + 1);
    if (cache[slot].empty())
        cache[slot] = expand_capability(format, p1, p2);
    return cache[slot];
}

// ---- Renditions ------------------------------------------------------------------------

// Where the parameters of a rendition sequence start: the sequence ends in 'm' after a run
// of digits and ';' that follows a prefix of its own. 0 when it has no such form.
size_t parameters_start(const std::string &sequence) {
    if (sequence.size() < 2 || sequence.back() != 'm')
        return 0;
    size_t start = sequence.size() - 1;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(sequence[start - 1])) != 0 ||
                         sequence[start - 1] == ';'))
        --start;
    return start == sequence.size() - 1 ? 0 : start;
}

// The pieces of a rendition change, one after the other; neighbours with the same prefix
// become one sequence with their parameters joined by ';'.
std::string joined_renditions(const std::string *const *pieces, size_t count) {
    std::string out;
    std::string pending;
    size_t pending_start = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string *piece = pieces[i];
        if (piece->empty())
            continue;
        const size_t start = parameters_start(*piece);
        if (start != 0 && pending_start == start &&
            pending.compare(0, start, *piece, 0, start) == 0) {
            pending.back() = ';';
            pending.append(*piece, start, std::string::npos);
            continue;
        }
        out += pending;
        pending = *piece;
        pending_start = start;
    }
    out += pending;
    return out;
}

// Changes the rendition the terminal writes in so that it shows `wanted`; with
// `only_background`, as a blank: only the background (and reverse video) matter.
std::string rendition_change(State &p, const Look &wanted, bool only_background) {
    const TerminalCaps &caps = *p.caps;
    Rendition next = p.rendition;
    const uint8_t modes_that_matter = only_background ? REVERSE : (BOLD | BLINK | REVERSE);
    const uint8_t wanted_modes = wanted.modes & modes_that_matter;
    // At most: the reset, three modes, two colours.
    const std::string *pieces[6] = {};
    size_t count = 0;
    // Only the reset turns a mode off, and it takes the colours with it.
    if (!next.known || (next.modes & modes_that_matter & ~wanted_modes) != 0) {
        pieces[count++] = &caps.sgr0;
        next = Rendition{NO_COLOUR, NO_COLOUR, 0, true};
    }
    const std::pair<uint8_t, const std::string *> modes[] = {
        {BOLD, &caps.bold}, {BLINK, &caps.blink}, {REVERSE, &caps.rev}};
    for (const auto &[mode, sequence] : modes) {
        if ((wanted_modes & mode) != 0 && (next.modes & mode) == 0) {
            pieces[count++] = sequence;
            next.modes |= mode;
        }
    }
    if (!only_background && wanted.foreground != next.foreground) {
        pieces[count++] = &expanded(p.setaf_cache, static_cast<size_t>(wanted.foreground),
                                    caps.setaf, wanted.foreground);
        next.foreground = wanted.foreground;
    }
    if (wanted.background != next.background) {
        pieces[count++] = &expanded(p.setab_cache, static_cast<size_t>(wanted.background),
                                    caps.setab, wanted.background);
        next.background = wanted.background;
    }
    p.rendition = next;
    return joined_renditions(pieces, count);
}

// ---- Moves -----------------------------------------------------------------------------

// Keeps the shortest of the candidate moves offered.
struct Cheapest {
    std::string best;
    size_t cost = IMPOSSIBLE;

    void offer(const std::string &sequence) {
        if (!sequence.empty() && sequence.size() < cost) {
            best = sequence;
            cost = sequence.size();
        }
    }
    // `prefix` followed by `unit` repeated `count` times, built only when it is cheaper.
    void offer_repeated(const std::string &prefix, const std::string &unit, int count) {
        if (unit.empty() || count <= 0)
            return;
        const size_t size = prefix.size() + unit.size() * static_cast<size_t>(count);
        if (size >= cost)
            return;
        best = prefix;
        for (int i = 0; i < count; ++i)
            best += unit;
        cost = size;
    }
    void offer_pair(const std::string &first, const std::string &second) {
        if (!first.empty() && !second.empty() && first.size() + second.size() < cost) {
            best = first + second;
            cost = best.size();
        }
    }
};

// The cheapest way along the row from column `from` to `to`; IMPOSSIBLE cost when the
// description offers none.
Cheapest horizontal_move(State &p, int from, int to) {
    const TerminalCaps &caps = *p.caps;
    Cheapest move;
    if (from == to) {
        move.cost = 0;
        return move;
    }
    if (!caps.hpa.empty())
        move.offer(expanded(p.hpa_cache, static_cast<size_t>(to), caps.hpa, to));
    if (to > from) {
        if (!caps.cuf.empty())
            move.offer(expanded(p.cuf_cache, static_cast<size_t>(to - from), caps.cuf, to - from));
        move.offer_repeated(std::string(), caps.cuf1, to - from);
    } else {
        if (!caps.cub.empty())
            move.offer(expanded(p.cub_cache, static_cast<size_t>(from - to), caps.cub, from - to));
        move.offer_repeated(std::string(), caps.cub1, from - to);
    }
    if (!caps.cr.empty()) {
        if (to == 0) {
            move.offer(caps.cr);
        } else {
            if (!caps.cuf.empty())
                move.offer_pair(caps.cr,
                                expanded(p.cuf_cache, static_cast<size_t>(to), caps.cuf, to));
            move.offer_repeated(caps.cr, caps.cuf1, to);
        }
    }
    return move;
}

// The cheapest way down the column from row `from` to `to` (there is no way up but vpa).
Cheapest vertical_move(State &p, int from, int to) {
    const TerminalCaps &caps = *p.caps;
    Cheapest move;
    if (from == to) {
        move.cost = 0;
        return move;
    }
    if (!caps.vpa.empty())
        move.offer(expanded(p.vpa_cache, static_cast<size_t>(to), caps.vpa, to));
    // Output post-processing is off, so a line feed goes straight down.
    if (to > from)
        move.offer_repeated(std::string(), caps.cud1, to - from);
    return move;
}

// The cheapest move from a cursor at (from_row, from_col) (anywhere when not `known`) to
// (row, col).
std::string move_sequence(State &p, bool known, int from_row, int from_col, int row, int col) {
    if (known && from_row == row && from_col == col)
        return std::string();
    Cheapest move;
    if (row == 0 && col == 0)
        move.offer(p.caps->home);
    if (known) {
        const Cheapest vertical = vertical_move(p, from_row, row);
        const Cheapest horizontal = horizontal_move(p, from_col, col);
        if (vertical.cost + horizontal.cost < move.cost) {
            move.best = vertical.best + horizontal.best;
            move.cost = move.best.size();
        }
    }
    // No cursor address is shorter than the top-left cell's: expanding one (the dearest work
    // of a frame) is only worth it when it could win.
    if (move.cost > p.shortest_cup)
        move.offer(expand_capability(p.caps->cup, row, col));
    return move.best;
}

size_t cell_index(const State &p, int row, int col) {
    return static_cast<size_t>(row) * static_cast<size_t>(p.area_cols) + static_cast<size_t>(col);
}

// The terminal shows `look` at `index`, written in the current rendition: a blank takes the
// rendition's foreground and modes.
void record_written(State &p, size_t index, Look look) {
    if (is_blank(look)) {
        look.foreground = p.rendition.foreground;
        look.modes = p.rendition.modes;
    }
    p.shown[index] = look;
}

// Rewriting the cells between the cursor and `col` of the cursor's row as they are, when
// that is shorter than `limit` and needs no rendition change.
bool rewrite_up_to(State &p, int row, int col, size_t limit, std::string &text) {
    if (!p.cursor_known || p.cursor_row != row || p.cursor_col >= col)
        return false;
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(p.area_cols);
    for (int c = p.cursor_col; c < col; ++c) {
        const size_t index = base + static_cast<size_t>(c);
        const Look &look = p.shown[index];
        const bool exact = static_cast<int>(index) == p.cursor_cell;
        if (!look.known || !writes_as(p.rendition, look, exact))
            return false;
        append_utf8(text, look.glyph);
        if (text.size() >= limit)
            return false;
    }
    return true;
}

void move_to(State &p, int row, int col, std::string &out) {
    const std::string move = move_sequence(p, p.cursor_known, p.cursor_row, p.cursor_col, row, col);
    std::string rewrite;
    if (rewrite_up_to(p, row, col, move.size(), rewrite)) {
        out += rewrite;
        for (int c = p.cursor_col; c < col; ++c)
            record_written(p, cell_index(p, row, c), p.shown[cell_index(p, row, c)]);
    } else {
        out += move;
    }
    p.cursor_known = true;
    p.cursor_row = row;
    p.cursor_col = col;
}

// ---- Painting --------------------------------------------------------------------------

// The terminal's bottom-right cell, when writing it would scroll the terminal.
bool scrolling_corner(const State &p, int row, int col) {
    return row == p.terminal_rows - 1 && col == p.terminal_cols - 1 && p.caps->am && !p.caps->xenl;
}

bool can_turn_margins_off(const State &p) {
    return !p.caps->rmam.empty() && !p.caps->smam.empty();
}

// Whether erasing shows the blank `wanted`: on a bce terminal erasing fills with the
// background set; elsewhere with the terminal's default colours, which is a blank without
// reverse video when no colours are used.
bool can_erase(const State &p, const Look &wanted) {
    if (p.colours > 0)
        return p.caps->bce;
    return (wanted.modes & REVERSE) == 0;
}

// Where the cursor goes once everything before `index` is painted: the next changed cell,
// or the screen's cursor at the end. False when it goes nowhere.
bool next_stop(const State &p, size_t index, const CursorTarget &target, int &row, int &col) {
    const size_t total = p.shown.size();
    const size_t next = index < total ? static_cast<size_t>(p.next_changed[index]) : total;
    if (next < total) {
        row = static_cast<int>(next / static_cast<size_t>(p.area_cols));
        col = static_cast<int>(next % static_cast<size_t>(p.area_cols));
        return true;
    }
    if (target.shape == CursorShown::HIDDEN)
        return false;
    row = target.row;
    col = target.col;
    return true;
}

void write_glyph(State &p, size_t index, std::string &out) {
    append_utf8(out, p.wanted[index].glyph);
    record_written(p, index, p.wanted[index]);
    if (++p.cursor_col >= p.terminal_cols)
        p.cursor_known = false; // the wrap is pending: only an absolute move is sure
}

// Paints the blanks from (row, col) by erasing them when that is cheaper than writing
// spaces, counting the move to the next stop (an erase leaves the cursor where it was).
// Returns the index after the last cell painted, or 0 when spaces are cheaper.
size_t erase_blanks(State &p, int row, int col, const CursorTarget &target, std::string &out) {
    const TerminalCaps &caps = *p.caps;
    const Look &wanted = p.wanted[cell_index(p, row, col)];
    int end = col;
    int last_changed = col;
    for (; end < p.area_cols; ++end) {
        const size_t index = cell_index(p, row, end);
        // The cell under a visible cursor keeps a foreground of its own: it is written.
        if (!is_blank(p.wanted[index]) || !same_blank(p.wanted[index], wanted) ||
            static_cast<int>(index) == p.cursor_cell)
            break;
        if (!looks_same(p.shown[index], p.wanted[index], false))
            last_changed = end;
    }
    if (end == col)
        return 0;
    const int count = last_changed - col + 1;
    std::string erase;
    if (!caps.ech.empty())
        erase = expanded(p.ech_cache, static_cast<size_t>(count), caps.ech, count);
    // Past the area the terminal shows the normal blank, which an erase to the row's end
    // must leave as it is.
    const bool to_row_end = end == p.area_cols && !caps.el.empty() &&
                            (end == p.terminal_cols || same_blank(wanted, p.outside)) &&
                            (erase.empty() || caps.el.size() < erase.size());
    if (to_row_end)
        erase = caps.el;
    if (erase.empty())
        return 0;

    const size_t after = cell_index(p, row, last_changed) + 1;
    int next_row = 0;
    int next_col = 0;
    const bool going_on = next_stop(p, after, target, next_row, next_col);
    auto move_cost = [&](bool known, int from_col) {
        return going_on ? move_sequence(p, known, row, from_col, next_row, next_col).size() : 0;
    };
    size_t spaces = static_cast<size_t>(count) +
                    move_cost(last_changed + 1 < p.terminal_cols, last_changed + 1);
    if (scrolling_corner(p, row, last_changed))
        spaces =
            can_turn_margins_off(p) ? spaces + caps.rmam.size() + caps.smam.size() : IMPOSSIBLE;
    if (erase.size() + move_cost(true, col) >= spaces)
        return 0;

    move_to(p, row, col, out);
    out += rendition_change(p, wanted, true);
    out += erase;
    const int erased_end = to_row_end ? p.area_cols : col + count;
    for (int c = col; c < erased_end; ++c) {
        Look &shown = p.shown[cell_index(p, row, c)];
        shown = p.wanted[cell_index(p, row, c)];
        shown.foreground = UNKNOWN_COLOUR;
    }
    return after;
}

// Whether the bottom-right cell can be written by inserting: written one cell to its left,
// then pushed into place by the cell that belongs there, inserted before it.
bool can_insert_corner(const State &p, int col) {
    const TerminalCaps &caps = *p.caps;
    return col > 0 &&
           ((!caps.smir.empty() && !caps.rmir.empty()) || !caps.ich1.empty() || !caps.ich.empty());
}

// Writes `glyph` at the cursor by inserting it, pushing what stands there one cell right:
// in insert mode where the description has it, else after inserting a blank.
void insert_at_cursor(const TerminalCaps &caps, const std::string &glyph, std::string &out) {
    const bool insert_mode = !caps.smir.empty() && !caps.rmir.empty();
    if (insert_mode) {
        out += caps.smir + glyph + caps.rmir;
        return;
    }
    out += !caps.ich1.empty() ? caps.ich1 : expand_capability(caps.ich, 1);
    out += glyph;
}

// Shows `look` in the terminal's rendition, as paint_at does.
void take_rendition(State &p, const Look &look, bool exact, std::string &out) {
    if (!writes_as(p.rendition, look, exact))
        out += rendition_change(p, look, is_blank(look) && !exact);
}

// Writes the bottom-right cell at `index` without the wrap that would scroll the terminal.
void insert_corner(State &p, size_t index, std::string &out) {
    const TerminalCaps &caps = *p.caps;
    const int row = p.terminal_rows - 1;
    const int col = p.terminal_cols - 1;
    const size_t left = index - 1;
    move_to(p, row, col - 1, out);
    take_rendition(p, p.wanted[index], static_cast<int>(index) == p.cursor_cell, out);
    append_utf8(out, p.wanted[index].glyph);
    record_written(p, index, p.wanted[index]);
    p.cursor_col = col;
    move_to(p, row, col - 1, out);

    take_rendition(p, p.wanted[left], static_cast<int>(left) == p.cursor_cell, out);
    std::string glyph;
    append_utf8(glyph, p.wanted[left].glyph);
    insert_at_cursor(caps, glyph, out);
    record_written(p, left, p.wanted[left]);
    p.cursor_col = col;
}

// Paints the changed cell at `index` (and, erasing, maybe the changed blanks after it).
// Returns the index after the cells painted.
size_t paint_at(State &p, size_t index, const CursorTarget &target, std::string &out) {
    const TerminalCaps &caps = *p.caps;
    const int row = static_cast<int>(index / static_cast<size_t>(p.area_cols));
    const int col = static_cast<int>(index % static_cast<size_t>(p.area_cols));
    const Look &wanted = p.wanted[index];
    const bool exact = static_cast<int>(index) == p.cursor_cell;
    if (is_blank(wanted) && !exact && can_erase(p, wanted)) {
        const size_t after = erase_blanks(p, row, col, target, out);
        if (after != 0)
            return after;
    }
    const bool corner = scrolling_corner(p, row, col);
    if (corner && !can_turn_margins_off(p)) {
        if (can_insert_corner(p, col))
            insert_corner(p, index, out);
        return index + 1; // otherwise it cannot be written without scrolling the terminal
    }

    move_to(p, row, col, out);
    if (!writes_as(p.rendition, wanted, exact)) {
        // A blank takes the next cell's whole rendition when that is written next with the
        // same background: one joined change instead of two.
        const Look *following = nullptr;
        if (is_blank(wanted) && !exact && col + 1 < p.area_cols) {
            const Look &next = p.wanted[index + 1];
            if (!is_blank(next) && same_blank(next, wanted) &&
                !looks_same(p.shown[index + 1], next, false))
                following = &next;
        }
        out += following != nullptr ? rendition_change(p, *following, false)
                                    : rendition_change(p, wanted, is_blank(wanted) && !exact);
    }
    if (corner)
        out += caps.rmam;
    write_glyph(p, index, out);
    if (corner)
        out += caps.smam;
    return index + 1;
}

// The cursor's shape by the share of the cell it fills: more than half is very visible.
CursorShown cursor_shape(const ScreenView &screen) {
    const VIOCURSORINFO &shape = screen.cursor_shape;
    if (shape.attr == CURSOR_HIDDEN_ATTR)
        return CursorShown::HIDDEN;
    const int cell_height = screen.cell_height;
    const int lines = shape.cEnd >= shape.yStart ? shape.cEnd - shape.yStart + 1 : cell_height;
    return cell_height > 0 && 2 * lines > cell_height ? CursorShown::VERY_VISIBLE
                                                      : CursorShown::NORMAL;
}

CursorTarget cursor_target(const State &p, const ScreenView &screen) {
    CursorTarget target;
    target.row = screen.cursor_row;
    target.col = screen.cursor_col;
    const bool on_terminal = target.row >= 0 && target.col >= 0 &&
                             target.row < std::min(screen.rows, p.terminal_rows) &&
                             target.col < std::min(screen.cols, p.terminal_cols);
    target.shape = on_terminal ? cursor_shape(screen) : CursorShown::HIDDEN;
    return target;
}

void show_cursor(State &p, CursorShown shape, std::string &out) {
    if (shape == p.cursor_shown)
        return;
    const TerminalCaps &caps = *p.caps;
    // Some descriptions' cvvis only changes the shape of a cursor that is shown; cnorm
    // shows it first.
    if (shape == CursorShown::NORMAL || p.cursor_shown != CursorShown::NORMAL || caps.cvvis.empty())
        out += caps.cnorm;
    if (shape == CursorShown::VERY_VISIBLE)
        out += caps.cvvis;
    p.cursor_shown = shape;
}

// Clears the terminal. On a bce terminal the clear fills with the normal attribute's
// background; elsewhere with the terminal's default colours, which are what the normal
// attribute looks like only when no colours are used.
void clear_terminal(State &p, std::string &out) {
    const TerminalCaps &caps = *p.caps;
    p.rendition = Rendition{};
    if (!caps.sgr0.empty()) {
        out += caps.sgr0;
        p.rendition = Rendition{NO_COLOUR, NO_COLOUR, 0, true};
    }
    Look normal = p.attribute_looks[NORMAL_ATTRIBUTE];
    normal.glyph = BLANK;
    Look cleared = normal;
    cleared.foreground = UNKNOWN_COLOUR;
    const bool fills_normal = p.colours == 0 || caps.bce;
    if (p.colours > 0 && caps.bce)
        out += rendition_change(p, normal, false);
    p.clear_pending = false;
    p.outside_pending =
        !fills_normal && (p.area_cols < p.terminal_cols || p.area_rows < p.terminal_rows);
    for (Look &look : p.shown)
        look = Look{};
    p.cursor_known = false;
    if (caps.clear.empty())
        return;
    out += caps.clear;
    p.cursor_known = true;
    p.cursor_row = 0;
    p.cursor_col = 0;
    if (fills_normal) {
        for (Look &look : p.shown)
            look = cleared;
    }
}

// How the description shows colours, with the number of colours the caller chose.
ColourScheme colour_scheme(const State &p) {
    ColourScheme scheme;
    scheme.colours = p.colours;
    scheme.direct = p.colours > 0 && p.caps->rgb;
    scheme.rgb_minimum = p.caps->rgb_minimum;
    scheme.can_blink = !p.caps->blink.empty();
    return scheme;
}

// A direct colour's 0xRRGGBB value does not fit a look: looks number the values they use
// instead, and each number's setaf and setab are expanded with its value here, once.
int16_t direct_colour_number(State &p, std::vector<int> &values, int value) {
    const auto found = std::find(values.begin(), values.end(), value);
    const size_t number = static_cast<size_t>(found - values.begin());
    if (found == values.end()) {
        values.push_back(value);
        p.setaf_cache.resize(values.size());
        p.setab_cache.resize(values.size());
        p.setaf_cache[number] = expand_capability(p.caps->setaf, value);
        p.setab_cache[number] = expand_capability(p.caps->setab, value);
    }
    return static_cast<int16_t>(number);
}

// ---- Scrolls ---------------------------------------------------------------------------

// A line operation `count` times: the parameterised form or the single one repeated,
// whichever is shorter. Empty when the description has neither.
std::string repeated_operation(const std::string &single, const std::string &parameterised,
                               int count) {
    Cheapest best;
    if (!parameterised.empty())
        best.offer(expand_capability(parameterised, count));
    if (count == 1)
        best.offer(single);
    else
        best.offer_repeated(std::string(), single, count);
    return best.best;
}

// The cheapest bytes that move the terminal's rows top..bottom (all its columns) by
// `lines`, up or down, leaving its scroll region whole; empty when the description cannot.
// `cursor_after` is where the cursor is left, or -1 when unknown.
std::string scroll_sequence(State &p, int top, int bottom, int lines, bool up, int &cursor_after) {
    const TerminalCaps &caps = *p.caps;
    const int last_row = p.terminal_rows - 1;
    // Until this presenter has set the region itself, another program may have left one:
    // it is made whole first (and the cursor is anywhere after that).
    const std::string whole_region =
        p.region_whole ? std::string() : expand_capability(caps.csr, 0, last_row);
    const bool known = p.cursor_known && whole_region.empty();
    Cheapest best;
    int best_cursor = -1;

    // A scroll region: scrolled at its bottom (up) or its top (down).
    const bool whole = top == 0 && bottom == last_row;
    const std::string scroll = up ? repeated_operation(caps.ind, caps.indn, lines)
                                  : repeated_operation(caps.ri, caps.rin, lines);
    if ((whole || !caps.csr.empty()) && !scroll.empty()) {
        const int anchor = up ? bottom : top;
        std::string bytes = whole_region;
        if (!whole)
            bytes += expand_capability(caps.csr, top, bottom);
        // The cursor is anywhere once the region is set.
        bytes += move_sequence(p, whole && known, p.cursor_row, p.cursor_col, anchor, 0);
        bytes += scroll;
        if (!whole)
            bytes += expand_capability(caps.csr, 0, last_row);
        best.offer(bytes);
        best_cursor = whole ? anchor : -1;
    }
    // Lines deleted at one end and inserted at the other; below the rectangle the rows come
    // back where they were.
    const std::string remove = repeated_operation(caps.dl1, caps.dl, lines);
    const std::string insert = repeated_operation(caps.il1, caps.il, lines);
    const bool to_bottom = bottom == last_row;
    if (!remove.empty() && !insert.empty()) {
        std::string bytes = whole_region;
        const int far_row = bottom - lines + 1;
        if (up) {
            bytes += move_sequence(p, known, p.cursor_row, p.cursor_col, top, 0);
            bytes += remove;
            if (!to_bottom)
                bytes += move_sequence(p, false, 0, 0, far_row, 0) + insert;
        } else {
            if (!to_bottom)
                bytes += move_sequence(p, known, p.cursor_row, p.cursor_col, far_row, 0) + remove;
            bytes += move_sequence(p, to_bottom && known, p.cursor_row, p.cursor_col, top, 0);
            bytes += insert;
        }
        if (bytes.size() < best.cost) {
            best.offer(bytes);
            best_cursor = -1; // where a line operation leaves the cursor differs
        }
    }
    cursor_after = best_cursor;
    return best.best;
}

Look &shown_at(State &p, int row, int col) {
    return p.shown[cell_index(p, row, col)];
}

// Moves the terminal's rows the way the screen moved them, when its description can and
// that costs less than painting what the move changes, and keeps the picture of the
// terminal in step. The rows it touched are compared in full afterwards.
void scroll_terminal(State &p, const ScreenScroll &scroll, std::string &out) {
    const int top = scroll.top;
    const int bottom = std::min(scroll.bottom, p.area_rows - 1);
    const int left = scroll.left;
    const int right = std::min(scroll.right, p.area_cols - 1);
    const int lines = scroll.lines;
    if (top > bottom || left > right || lines <= 0 || lines >= bottom - top + 1)
        return;

    // The terminal scrolls whole rows: the cells beside the rectangle must all be one blank
    // that moving does not change, and the rows it brings in are erased in that blank.
    Look background = p.attribute_looks[scroll.fill.attribute];
    background.glyph = BLANK;
    const bool full_width = left == 0 && right == p.area_cols - 1;
    if (!full_width)
        background = left > 0 ? shown_at(p, top, 0) : shown_at(p, top, right + 1);
    if (!background.known || !is_blank(background))
        return;
    const bool erases_known = can_erase(p, background);
    if (p.area_cols < p.terminal_cols && (!erases_known || !same_blank(background, p.outside)))
        return;
    size_t cost = 0;
    for (int row = top; row <= bottom; ++row) {
        for (int col = 0; col < p.area_cols; col = col + 1 == left ? right + 1 : col + 1) {
            if (col >= left && col <= right)
                continue;
            const Look &beside = shown_at(p, row, col);
            if (!beside.known || !is_blank(beside) || !same_blank(beside, background))
                return;
        }
    }
    // Brought in blank in another colour, the cells beside the rows brought in are repainted.
    if (!erases_known)
        cost += static_cast<size_t>(lines) * static_cast<size_t>(p.area_cols - (right - left + 1));

    // What painting instead would cost, at least a byte for every cell the move changes.
    size_t repaint = 0;
    for (int moved = 0; moved < bottom - top + 1 - lines; ++moved) {
        const int to = scroll.up ? top + moved : bottom - moved;
        const int from = scroll.up ? to + lines : to - lines;
        for (int col = left; col <= right; ++col)
            if (!looks_same(shown_at(p, to, col), shown_at(p, from, col), false))
                ++repaint;
    }
    Rendition before = p.rendition;
    std::string change;
    if (erases_known && !writes_as(p.rendition, background, false))
        change = rendition_change(p, background, true);
    int cursor_after = -1;
    const std::string bytes = scroll_sequence(p, top, bottom, lines, scroll.up, cursor_after);
    cost += change.size() + bytes.size();
    if (bytes.empty() || cost >= repaint) {
        p.rendition = before;
        return;
    }
    out += change;
    out += bytes;

    // The picture of the terminal moves with it.
    const size_t row_cells = static_cast<size_t>(p.area_cols);
    auto row_start = [&](int row) {
        return p.shown.begin() + static_cast<long>(cell_index(p, row, 0));
    };
    if (scroll.up)
        std::move(row_start(top + lines), row_start(bottom + 1), row_start(top));
    else
        std::move_backward(row_start(top), row_start(bottom - lines + 1), row_start(bottom + 1));
    Look brought_in{};
    if (erases_known) {
        brought_in = background;
        brought_in.foreground = UNKNOWN_COLOUR;
        brought_in.modes = p.rendition.modes;
    }
    const int first_new = scroll.up ? bottom - lines + 1 : top;
    std::fill(row_start(first_new),
              row_start(first_new) + static_cast<long>(row_cells * static_cast<size_t>(lines)),
              brought_in);
    for (int row = top; row <= bottom; ++row)
        p.row_checked[static_cast<size_t>(row)] = 1;
    p.region_whole = true;
    p.cursor_known = cursor_after >= 0;
    p.cursor_row = std::max(cursor_after, 0);
    p.cursor_col = 0;
}

// The normal blank past the area, where the clear did not leave it: written as spaces,
// no further than the largest screen reaches, so that a huge terminal costs what a
// large one does.
void paint_outside(State &p, std::string &out) {
    constexpr int PAINTED_SIDE_LIMIT = 256;
    const TerminalCaps &caps = *p.caps;
    p.outside_pending = false;
    const int cols = std::min(p.terminal_cols, PAINTED_SIDE_LIMIT);
    const int rows = std::min(p.terminal_rows, PAINTED_SIDE_LIMIT);
    for (int row = 0; row < rows; ++row) {
        const int start = row < p.area_rows ? p.area_cols : 0;
        const bool corner = scrolling_corner(p, row, cols - 1);
        const bool margins_off = corner && can_turn_margins_off(p);
        // Otherwise the corner is written one cell to its left and pushed into place.
        const bool inserted = corner && !margins_off && start < cols - 1 && can_insert_corner(p, 1);
        const int end = corner && !margins_off ? cols - 1 : cols;
        if (start >= end)
            continue;
        move_to(p, row, start, out);
        take_rendition(p, p.outside, false, out);
        if (margins_off)
            out += caps.rmam;
        out.append(static_cast<size_t>(end - start), ' ');
        if (margins_off)
            out += caps.smam;
        p.cursor_col = end;
        if (end >= p.terminal_cols)
            p.cursor_known = false;
        if (inserted) {
            move_to(p, row, cols - 2, out);
            insert_at_cursor(caps, " ", out);
            p.cursor_col = cols - 1;
        }
    }
}

} // namespace

void presenter_reset(Presenter &presenter, int terminal_cols, int terminal_rows) {
    presenter.terminal_cols = std::max(terminal_cols, 0);
    presenter.terminal_rows = std::max(terminal_rows, 0);
    if (!presenter.state)
        presenter.state.reset(new PresenterState);
    State &p = *presenter.state;
    p.caps = presenter.caps;
    p.colours = presenter.colours;
    p.unicode = presenter.unicode;
    p.terminal_cols = presenter.terminal_cols;
    p.terminal_rows = presenter.terminal_rows;
    // Sized at the next frame, by the screen it shows.
    p.area_cols = 0;
    p.area_rows = 0;
    p.shown.clear();
    p.clear_pending = true;
    p.outside_pending = false;
    p.region_whole = false;
    p.cursor_known = false;
    p.rendition = Rendition{};
    p.cursor_shown = CursorShown::UNKNOWN;
    for (auto *cache : {&p.hpa_cache, &p.vpa_cache, &p.cuf_cache, &p.cub_cache, &p.ech_cache,
                        &p.setaf_cache, &p.setab_cache})
        cache->clear();

    p.shortest_cup = expand_capability(p.caps->cup, 0, 0).size();
    p.attribute_looks.assign(BYTE_VALUES, Look{});
    p.glyphs.assign(BYTE_VALUES, BLANK);
    const ColourScheme scheme = colour_scheme(p);
    std::vector<int> direct_values;
    for (int value = 0; value < BYTE_VALUES; ++value) {
        const uint8_t byte = static_cast<uint8_t>(value);
        const TerminalColours colours = map_attribute(byte, scheme);
        Look &look = p.attribute_looks[byte];
        look.known = true;
        look.modes = static_cast<uint8_t>((colours.bold ? BOLD : 0) | (colours.blink ? BLINK : 0));
        if (scheme.direct) {
            look.foreground = direct_colour_number(p, direct_values, colours.foreground);
            look.background = direct_colour_number(p, direct_values, colours.background);
        } else if (p.colours > 0) {
            look.foreground = static_cast<int16_t>(colours.foreground);
            look.background = static_cast<int16_t>(colours.background);
        } else {
            look.foreground = NO_COLOUR;
            look.background = NO_COLOUR;
            if ((byte & BACKGROUND_BITS) != 0)
                look.modes |= REVERSE; // no colours: a coloured background as reverse video
        }
        p.glyphs[byte] = p.unicode
                             ? glyph_unicode(byte)
                             : static_cast<char32_t>(static_cast<unsigned char>(glyph_ascii(byte)));
    }
    p.outside = p.attribute_looks[NORMAL_ATTRIBUTE];
    p.outside.glyph = BLANK;
}

void presenter_frame(Presenter &presenter, const ScreenView &screen, std::string &out) {
    State &p = *presenter.state;
    const int area_cols = std::max(std::min(screen.cols, p.terminal_cols), 0);
    const int area_rows = std::max(std::min(screen.rows, p.terminal_rows), 0);
    if (area_cols != p.area_cols || area_rows != p.area_rows) {
        p.area_cols = area_cols;
        p.area_rows = area_rows;
        p.shown.assign(static_cast<size_t>(area_cols) * static_cast<size_t>(area_rows), Look{});
        p.clear_pending = true;
    }
    const bool compare_all = p.clear_pending || screen.changes == nullptr;
    if (p.clear_pending)
        clear_terminal(p, out);

    const CursorTarget target = cursor_target(p, screen);
    // Hidden before anything moves, so that it is not seen running across the screen.
    if (target.shape == CursorShown::HIDDEN && p.cursor_shown != CursorShown::HIDDEN) {
        out += p.caps->civis;
        p.cursor_shown = CursorShown::HIDDEN;
    }

    // The rows that can differ from what the terminal shows: those the screen changed, those
    // a scroll moved on the terminal, and the cursor's, where a blank's foreground shows.
    p.row_checked.assign(static_cast<size_t>(area_rows), compare_all ? 1 : 0);
    if (!compare_all) {
        for (int row = 0; row < area_rows; ++row) {
            const RowChange &change = screen.changes[row];
            if (change.first <= change.last && change.first < area_cols)
                p.row_checked[static_cast<size_t>(row)] = 1;
        }
        for (int i = 0; i < screen.scroll_count; ++i)
            scroll_terminal(p, screen.scrolls[i], out);
        if (target.shape != CursorShown::HIDDEN)
            p.row_checked[static_cast<size_t>(target.row)] = 1;
    }

    const size_t total = p.shown.size();
    p.wanted.resize(total);
    for (int row = 0; row < area_rows; ++row) {
        if (p.row_checked[static_cast<size_t>(row)] == 0)
            continue;
        const Cell *cells = view_row(screen, row);
        Look *looks = &p.wanted[cell_index(p, row, 0)];
        for (int col = 0; col < area_cols; ++col) {
            looks[col] = p.attribute_looks[cells[col].attribute];
            looks[col].glyph = p.glyphs[cells[col].glyph];
        }
    }
    p.cursor_cell = target.shape == CursorShown::HIDDEN
                        ? -1
                        : static_cast<int>(cell_index(p, target.row, target.col));
    p.next_changed.resize(total);
    int next = static_cast<int>(total);
    for (int row = area_rows; row-- > 0;) {
        const size_t first = cell_index(p, row, 0);
        const size_t end = first + static_cast<size_t>(area_cols);
        if (p.row_checked[static_cast<size_t>(row)] == 0) {
            std::fill(p.next_changed.begin() + static_cast<long>(first),
                      p.next_changed.begin() + static_cast<long>(end), next);
            continue;
        }
        for (size_t index = end; index-- > first;) {
            if (!looks_same(p.shown[index], p.wanted[index],
                            static_cast<int>(index) == p.cursor_cell))
                next = static_cast<int>(index);
            p.next_changed[index] = next;
        }
    }

    size_t index = total > 0 ? static_cast<size_t>(p.next_changed[0]) : total;
    while (index < total) {
        const size_t after = paint_at(p, index, target, out);
        index = after < total ? static_cast<size_t>(p.next_changed[after]) : total;
    }
    if (p.outside_pending)
        paint_outside(p, out);
    if (target.shape != CursorShown::HIDDEN) {
        move_to(p, target.row, target.col, out);
        show_cursor(p, target.shape, out);
    }
}

} // namespace conhue
