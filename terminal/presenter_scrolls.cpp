// SPDX-License-Identifier: MIT
// The presenter's scrolls: rows the screen moved are moved on the terminal too, with its
// scroll region and scrolling, or by deleting and inserting lines, when its description can
// and that costs less than painting what the move changes.
#include "terminal/presenter_state.h"

#include <algorithm>
#include <utility>

namespace conhue::presenter_parts {

namespace {

// The rows a scroll moved, within the part of the terminal the screen covers.
struct MovedRows {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int lines = 0;
    bool up = true;

    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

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

// The cheapest bytes that move the terminal's rows of `rows` (all their columns) by its
// lines, up or down, leaving its scroll region whole; empty when the description cannot.
// `cursor_after` is where the cursor is left, or -1 when unknown.
std::string scroll_sequence(State &p, const MovedRows &rows, int &cursor_after) {
    const TerminalCaps &caps = p.caps();
    const int top = rows.top;
    const int bottom = rows.bottom;
    const int lines = rows.lines;
    const bool up = rows.up;
    const int last_row = p.terminal_rows() - 1;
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

// The scroll cut to the area; false when it leaves nothing to move.
bool clip_to_area(const State &p, const ScreenScroll &scroll, MovedRows &rows) {
    rows.top = scroll.top;
    rows.bottom = std::min(scroll.bottom, p.area_rows - 1);
    rows.left = scroll.left;
    rows.right = std::min(scroll.right, p.area_cols - 1);
    rows.lines = scroll.lines;
    rows.up = scroll.up;
    return rows.top <= rows.bottom && rows.left <= rows.right && rows.lines > 0 &&
           rows.lines < rows.height();
}

// The terminal scrolls whole rows: the cells beside the rectangle must all be one blank that
// moving does not change, and the rows it brings in are erased in that blank. That blank, in
// `background`; false when the rows cannot move.
bool blank_beside(State &p, const MovedRows &rows, Cell fill, Look &background) {
    background = p.attribute_looks[fill.attribute];
    background.glyph = BLANK;
    const bool full_width = rows.left == 0 && rows.right == p.area_cols - 1;
    if (!full_width)
        background =
            rows.left > 0 ? shown_at(p, rows.top, 0) : shown_at(p, rows.top, rows.right + 1);
    if (!background.known || !is_blank(background))
        return false;
    for (int row = rows.top; row <= rows.bottom; ++row) {
        for (int col = 0; col < p.area_cols;
             col = col + 1 == rows.left ? rows.right + 1 : col + 1) {
            if (col >= rows.left && col <= rows.right)
                continue;
            const Look &beside = shown_at(p, row, col);
            if (!beside.known || !is_blank(beside) || !same_blank(beside, background))
                return false;
        }
    }
    return true;
}

// What painting instead would cost, at least a byte for every cell the move changes.
size_t repaint_cost(State &p, const MovedRows &rows) {
    size_t repaint = 0;
    for (int moved = 0; moved < rows.height() - rows.lines; ++moved) {
        const int to = rows.up ? rows.top + moved : rows.bottom - moved;
        const int from = rows.up ? to + rows.lines : to - rows.lines;
        for (int col = rows.left; col <= rows.right; ++col)
            if (!looks_same(shown_at(p, to, col), shown_at(p, from, col), false))
                ++repaint;
    }
    return repaint;
}

// The picture of the terminal moves with it: the rows brought in show `brought_in`, and the
// rows it touched are compared in full. `cursor_after` is the cursor's row after the move,
// or -1 when that is unknown.
void move_picture(State &p, const MovedRows &rows, const Look &brought_in, int cursor_after) {
    auto row_start = [&](int row) {
        return p.shown.begin() + static_cast<long>(cell_index(p, row, 0));
    };
    if (rows.up)
        std::move(row_start(rows.top + rows.lines), row_start(rows.bottom + 1),
                  row_start(rows.top));
    else
        std::move_backward(row_start(rows.top), row_start(rows.bottom - rows.lines + 1),
                           row_start(rows.bottom + 1));
    const int first_new = rows.up ? rows.bottom - rows.lines + 1 : rows.top;
    std::fill(row_start(first_new), row_start(first_new + rows.lines), brought_in);
    for (int row = rows.top; row <= rows.bottom; ++row)
        p.row_checked[static_cast<size_t>(row)] = 1;
    p.region_whole = true;
    p.cursor_known = cursor_after >= 0;
    p.cursor_row = std::max(cursor_after, 0);
    p.cursor_col = 0;
}

} // namespace

void scroll_terminal(State &p, const ScreenScroll &scroll, std::string &out) {
    MovedRows rows;
    Look background;
    if (!clip_to_area(p, scroll, rows) || !blank_beside(p, rows, scroll.fill, background))
        return;
    const bool erases_known = can_erase(p, background);
    if (p.area_cols < p.terminal_cols() && (!erases_known || !same_blank(background, p.outside)))
        return;
    // Brought in blank in another colour, the cells beside the rows brought in are repainted.
    size_t cost = erases_known ? 0
                               : static_cast<size_t>(rows.lines) *
                                     static_cast<size_t>(p.area_cols - rows.width());
    const Rendition before = p.rendition;
    std::string change;
    if (erases_known && !writes_as(p.rendition, background, false))
        change = rendition_change(p, background, true);
    int cursor_after = -1;
    const std::string bytes = scroll_sequence(p, rows, cursor_after);
    cost += change.size() + bytes.size();
    if (bytes.empty() || cost >= repaint_cost(p, rows)) {
        p.rendition = before;
        return;
    }
    out += change;
    out += bytes;

    Look brought_in{};
    if (erases_known) {
        brought_in = background;
        brought_in.foreground = UNKNOWN_COLOUR;
        brought_in.modes = p.rendition.modes;
    }
    move_picture(p, rows, brought_in, cursor_after);
}

} // namespace conhue::presenter_parts
