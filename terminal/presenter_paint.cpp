// SPDX-License-Identifier: MIT
// The presenter's painting: each changed cell written in its rendition, runs of blanks
// erased where that is cheaper than writing spaces (counting the move that follows), the
// bottom-right cell written without scrolling the terminal, the clear that starts a frame
// after a reset, and the cursor shown in its shape at the end.
#include "terminal/presenter_state.h"

#include "terminal/glyph_map.h"
#include "terminal/text_attribute.h"

#include <algorithm>

namespace conhue::presenter_parts {

namespace {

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
    if (++p.cursor_col >= p.terminal_cols())
        p.cursor_known = false; // the wrap is pending: only an absolute move is sure
}

// Paints the blanks from (row, col) by erasing them when that is cheaper than writing
// spaces, counting the move to the next stop (an erase leaves the cursor where it was).
// Returns the index after the last cell painted, or 0 when spaces are cheaper.
size_t erase_blanks(State &p, int row, int col, const CursorTarget &target, std::string &out) {
    const TerminalCaps &caps = p.caps();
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
                            (end == p.terminal_cols() || same_blank(wanted, p.outside)) &&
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
                    move_cost(last_changed + 1 < p.terminal_cols(), last_changed + 1);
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

// Writes the bottom-right cell at `index` without the wrap that would scroll the terminal.
void insert_corner(State &p, size_t index, std::string &out) {
    const TerminalCaps &caps = p.caps();
    const int row = p.terminal_rows() - 1;
    const int col = p.terminal_cols() - 1;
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

// The cursor's shape by the share of the cell it fills: more than half is very visible.
CursorShown cursor_shape(const ScreenView &screen) {
    const CursorShape &shape = screen.cursor_shape;
    if (shape.hidden)
        return CursorShown::HIDDEN;
    const int cell_height = screen.cell_height;
    const int lines = shape.bottom >= shape.top ? shape.bottom - shape.top + 1 : cell_height;
    return cell_height > 0 && 2 * lines > cell_height ? CursorShown::VERY_VISIBLE
                                                      : CursorShown::NORMAL;
}

} // namespace

// Whether erasing shows the blank `wanted`: on a bce terminal erasing fills with the
// background set; elsewhere with the terminal's default colours, which is a blank without
// reverse video when no colours are used.
bool can_erase(const State &p, const Look &wanted) {
    if (p.colours().colours > 0)
        return p.caps().bce;
    return (wanted.modes & MODE_REVERSE) == 0;
}

// Whether the bottom-right cell can be written by inserting: written one cell to its left,
// then pushed into place by the cell that belongs there, inserted before it.
bool can_insert_corner(const State &p, int col) {
    const TerminalCaps &caps = p.caps();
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
std::string rendition_change(State &p, const Look &wanted, bool only_background) {
    Rendition rendition;
    rendition.foreground = wanted.foreground;
    rendition.background = wanted.background;
    rendition.modes = wanted.modes;
    rendition.known = true;
    return pen_change(p.pen, p.rendition, rendition, only_background);
}

// Paints the changed cell at `index` (and, erasing, maybe the changed blanks after it).
// Returns the index after the cells painted.
size_t paint_at(State &p, size_t index, const CursorTarget &target, std::string &out) {
    const TerminalCaps &caps = p.caps();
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

CursorTarget cursor_target(const State &p, const ScreenView &screen) {
    CursorTarget target;
    target.row = screen.cursor_row;
    target.col = screen.cursor_col;
    const bool on_terminal = target.row >= 0 && target.col >= 0 &&
                             target.row < std::min(screen.rows, p.terminal_rows()) &&
                             target.col < std::min(screen.cols, p.terminal_cols());
    target.shape = on_terminal ? cursor_shape(screen) : CursorShown::HIDDEN;
    return target;
}

void show_cursor(State &p, CursorShown shape, std::string &out) {
    if (shape == p.cursor_shown)
        return;
    const TerminalCaps &caps = p.caps();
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
    const TerminalCaps &caps = p.caps();
    p.rendition = Rendition{};
    if (!caps.sgr0.empty()) {
        out += caps.sgr0;
        p.rendition = RESET_RENDITION;
    }
    Look normal = p.attribute_looks[NORMAL_ATTRIBUTE];
    normal.glyph = BLANK;
    Look cleared = normal;
    cleared.foreground = UNKNOWN_COLOUR;
    const bool coloured = p.colours().colours > 0;
    const bool fills_normal = !coloured || caps.bce;
    if (coloured && caps.bce)
        out += rendition_change(p, normal, false);
    p.clear_pending = false;
    p.outside_pending =
        !fills_normal && (p.area_cols < p.terminal_cols() || p.area_rows < p.terminal_rows());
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

// The normal blank past the area, where the clear did not leave it: written as spaces,
// no further than the largest screen reaches, so that a huge terminal costs what a
// large one does.
void paint_outside(State &p, std::string &out) {
    constexpr int PAINTED_SIDE_LIMIT = 256;
    const TerminalCaps &caps = p.caps();
    p.outside_pending = false;
    const int cols = std::min(p.terminal_cols(), PAINTED_SIDE_LIMIT);
    const int rows = std::min(p.terminal_rows(), PAINTED_SIDE_LIMIT);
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
        if (end >= p.terminal_cols())
            p.cursor_known = false;
        if (inserted) {
            move_to(p, row, cols - 2, out);
            insert_at_cursor(caps, " ", out);
            p.cursor_col = cols - 1;
        }
    }
}

} // namespace conhue::presenter_parts
