// SPDX-License-Identifier: MIT
// The presenter's cursor moves: every way the description offers from one cell to another
// (absolute, along the row or column, relative steps, carriage return), the cheapest of them,
// or rewriting the cells on the way where that is shorter still.
#include "terminal/presenter_state.h"

#include "terminal/glyph_map.h"

namespace conhue::presenter_parts {

const std::string &expanded(std::vector<std::string> &cache, size_t slot, const std::string &format,
                            int p1, int p2) {
    if (slot >= cache.size())
        cache.resize(slot + 1);
    if (cache[slot].empty())
        cache[slot] = expand_capability(format, p1, p2);
    return cache[slot];
}

namespace {

// The cheapest way along the row from column `from` to `to`; IMPOSSIBLE cost when the
// description offers none.
Cheapest horizontal_move(State &p, int from, int to) {
    const TerminalCaps &caps = p.caps();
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
    const TerminalCaps &caps = p.caps();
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

} // namespace

// The cheapest move from a cursor at (from_row, from_col) (anywhere when not `known`) to
// (row, col).
std::string move_sequence(State &p, bool known, int from_row, int from_col, int row, int col) {
    if (known && from_row == row && from_col == col)
        return std::string();
    Cheapest move;
    if (row == 0 && col == 0)
        move.offer(p.caps().home);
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
        move.offer(expand_capability(p.caps().cup, row, col));
    return move.best;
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

} // namespace conhue::presenter_parts
