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

namespace conhue {

namespace {

using Look = Presenter::Look;
using Rendition = Presenter::Rendition;
using CursorShown = Presenter::CursorShown;

constexpr int16_t NO_COLOUR = Presenter::NO_COLOUR;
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
std::string rendition_change(Presenter &p, const Look &wanted, bool only_background) {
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
Cheapest horizontal_move(Presenter &p, int from, int to) {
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
Cheapest vertical_move(Presenter &p, int from, int to) {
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
std::string move_sequence(Presenter &p, bool known, int from_row, int from_col, int row, int col) {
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

size_t cell_index(const Presenter &p, int row, int col) {
    return static_cast<size_t>(row) * static_cast<size_t>(p.terminal_cols) +
           static_cast<size_t>(col);
}

// The terminal shows `look` at `index`, written in the current rendition: a blank takes the
// rendition's foreground and modes.
void record_written(Presenter &p, size_t index, Look look) {
    if (is_blank(look)) {
        look.foreground = p.rendition.foreground;
        look.modes = p.rendition.modes;
    }
    p.shown[index] = look;
}

// Rewriting the cells between the cursor and `col` of the cursor's row as they are, when
// that is shorter than `limit` and needs no rendition change.
bool rewrite_up_to(Presenter &p, int row, int col, size_t limit, std::string &text) {
    if (!p.cursor_known || p.cursor_row != row || p.cursor_col >= col)
        return false;
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(p.terminal_cols);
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

void move_to(Presenter &p, int row, int col, std::string &out) {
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
bool scrolling_corner(const Presenter &p, int row, int col) {
    return row == p.terminal_rows - 1 && col == p.terminal_cols - 1 && p.caps->am && !p.caps->xenl;
}

bool can_turn_margins_off(const Presenter &p) {
    return !p.caps->rmam.empty() && !p.caps->smam.empty();
}

// Whether erasing shows the blank `wanted`: on a bce terminal erasing fills with the
// background set; elsewhere with the terminal's default colours, which is a blank without
// reverse video when no colours are used.
bool can_erase(const Presenter &p, const Look &wanted) {
    if (p.colours > 0)
        return p.caps->bce;
    return (wanted.modes & REVERSE) == 0;
}

// Where the cursor goes once everything before `index` is painted: the next changed cell,
// or the screen's cursor at the end. False when it goes nowhere.
bool next_stop(const Presenter &p, size_t index, const CursorTarget &target, int &row, int &col) {
    const size_t total = p.shown.size();
    const size_t next = index < total ? static_cast<size_t>(p.next_changed[index]) : total;
    if (next < total) {
        row = static_cast<int>(next / static_cast<size_t>(p.terminal_cols));
        col = static_cast<int>(next % static_cast<size_t>(p.terminal_cols));
        return true;
    }
    if (target.shape == CursorShown::HIDDEN)
        return false;
    row = target.row;
    col = target.col;
    return true;
}

void write_glyph(Presenter &p, size_t index, std::string &out) {
    append_utf8(out, p.wanted[index].glyph);
    record_written(p, index, p.wanted[index]);
    if (++p.cursor_col >= p.terminal_cols)
        p.cursor_known = false; // the wrap is pending: only an absolute move is sure
}

// Paints the blanks from (row, col) by erasing them when that is cheaper than writing
// spaces, counting the move to the next stop (an erase leaves the cursor where it was).
// Returns the index after the last cell painted, or 0 when spaces are cheaper.
size_t erase_blanks(Presenter &p, int row, int col, const CursorTarget &target, std::string &out) {
    const TerminalCaps &caps = *p.caps;
    const Look &wanted = p.wanted[cell_index(p, row, col)];
    int end = col;
    int last_changed = col;
    for (; end < p.terminal_cols; ++end) {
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
    const bool to_row_end = end == p.terminal_cols && !caps.el.empty() &&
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
    const int erased_end = to_row_end ? p.terminal_cols : col + count;
    for (int c = col; c < erased_end; ++c) {
        Look &shown = p.shown[cell_index(p, row, c)];
        shown = p.wanted[cell_index(p, row, c)];
        shown.foreground = UNKNOWN_COLOUR;
    }
    return after;
}

// Whether the bottom-right cell can be written by inserting: written one cell to its left,
// then pushed into place by the cell that belongs there, inserted before it.
bool can_insert_corner(const Presenter &p, int col) {
    const TerminalCaps &caps = *p.caps;
    return col > 0 &&
           ((!caps.smir.empty() && !caps.rmir.empty()) || !caps.ich1.empty() || !caps.ich.empty());
}

// Shows `look` in the terminal's rendition, as paint_at does.
void take_rendition(Presenter &p, const Look &look, bool exact, std::string &out) {
    if (!writes_as(p.rendition, look, exact))
        out += rendition_change(p, look, is_blank(look) && !exact);
}

// Writes the bottom-right cell at `index` without the wrap that would scroll the terminal.
void insert_corner(Presenter &p, size_t index, std::string &out) {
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

    const bool insert_mode = !caps.smir.empty() && !caps.rmir.empty();
    if (!insert_mode)
        out += !caps.ich1.empty() ? caps.ich1 : expand_capability(caps.ich, 1);
    take_rendition(p, p.wanted[left], static_cast<int>(left) == p.cursor_cell, out);
    if (insert_mode)
        out += caps.smir;
    append_utf8(out, p.wanted[left].glyph);
    if (insert_mode)
        out += caps.rmir;
    record_written(p, left, p.wanted[left]);
    p.cursor_col = col;
}

// Paints the changed cell at `index` (and, erasing, maybe the changed blanks after it).
// Returns the index after the cells painted.
size_t paint_at(Presenter &p, size_t index, const CursorTarget &target, std::string &out) {
    const TerminalCaps &caps = *p.caps;
    const int row = static_cast<int>(index / static_cast<size_t>(p.terminal_cols));
    const int col = static_cast<int>(index % static_cast<size_t>(p.terminal_cols));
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
        if (is_blank(wanted) && !exact && col + 1 < p.terminal_cols) {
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

CursorTarget cursor_target(const Presenter &p, const ScreenView &screen) {
    CursorTarget target;
    target.row = screen.cursor_row;
    target.col = screen.cursor_col;
    const bool on_terminal = target.row >= 0 && target.col >= 0 &&
                             target.row < std::min(screen.rows, p.terminal_rows) &&
                             target.col < std::min(screen.cols, p.terminal_cols);
    target.shape = on_terminal ? cursor_shape(screen) : CursorShown::HIDDEN;
    return target;
}

void show_cursor(Presenter &p, CursorShown shape, std::string &out) {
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
void clear_terminal(Presenter &p, std::string &out) {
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
ColourScheme colour_scheme(const Presenter &p) {
    ColourScheme scheme;
    scheme.colours = p.colours;
    scheme.direct = p.colours > 0 && p.caps->rgb;
    scheme.rgb_minimum = p.caps->rgb_minimum;
    scheme.can_blink = !p.caps->blink.empty();
    return scheme;
}

// A direct colour's 0xRRGGBB value does not fit a look: looks number the values they use
// instead, and each number's setaf and setab are expanded with its value here, once.
int16_t direct_colour_number(Presenter &p, std::vector<int> &values, int value) {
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

} // namespace

void presenter_reset(Presenter &p, int terminal_cols, int terminal_rows) {
    p.terminal_cols = std::max(terminal_cols, 0);
    p.terminal_rows = std::max(terminal_rows, 0);
    const size_t total =
        static_cast<size_t>(p.terminal_cols) * static_cast<size_t>(p.terminal_rows);
    p.shown.assign(total, Look{});
    p.clear_pending = true;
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
}

void presenter_frame(Presenter &p, const ScreenView &screen, std::string &out) {
    if (p.clear_pending)
        clear_terminal(p, out);

    const size_t total = p.shown.size();
    Look outside = p.attribute_looks[NORMAL_ATTRIBUTE];
    outside.glyph = BLANK;
    p.wanted.assign(total, outside);
    for (int row = 0; row < std::min(screen.rows, p.terminal_rows); ++row) {
        for (int col = 0; col < std::min(screen.cols, p.terminal_cols); ++col) {
            const Cell cell = view_cell(screen, row, col);
            Look &look = p.wanted[cell_index(p, row, col)];
            look = p.attribute_looks[cell.attribute];
            look.glyph = p.glyphs[cell.glyph];
        }
    }
    const CursorTarget target = cursor_target(p, screen);
    p.cursor_cell = target.shape == CursorShown::HIDDEN
                        ? -1
                        : static_cast<int>(cell_index(p, target.row, target.col));
    p.next_changed.resize(total);
    int next = static_cast<int>(total);
    for (size_t index = total; index-- > 0;) {
        if (!looks_same(p.shown[index], p.wanted[index], static_cast<int>(index) == p.cursor_cell))
            next = static_cast<int>(index);
        p.next_changed[index] = next;
    }

    // Hidden before painting, so that it is not seen running across the screen.
    if (target.shape == CursorShown::HIDDEN && p.cursor_shown != CursorShown::HIDDEN) {
        out += p.caps->civis;
        p.cursor_shown = CursorShown::HIDDEN;
    }
    size_t index = total > 0 ? static_cast<size_t>(p.next_changed[0]) : total;
    while (index < total) {
        const size_t after = paint_at(p, index, target, out);
        index = after < total ? static_cast<size_t>(p.next_changed[after]) : total;
    }
    if (target.shape != CursorShown::HIDDEN) {
        move_to(p, target.row, target.col, out);
        show_cursor(p, target.shape, out);
    }
}

} // namespace conhue
