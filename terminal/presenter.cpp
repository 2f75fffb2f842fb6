// SPDX-License-Identifier: MIT
// Presenting the emulated screen on a terminal: each frame paints only the cells whose look
// changed, reaching them with the cheapest moves, renditions and erases the terminal's
// description offers, and keeps track of what the terminal then shows. This file holds the
// reset and the phases of a frame; the moves, the painting and the scrolls have a file each.
#include "terminal/presenter.h"

#include "terminal/glyph_map.h"
#include "terminal/presenter_state.h"
#include "terminal/text_attribute.h"

#include <algorithm>

namespace conhue {

void PresenterStateDeleter::operator()(PresenterState *state) const {
    delete state;
}

namespace {

using namespace presenter_parts;

// The part of the terminal the screen covers, kept cell by cell: a new size forgets what the
// terminal shows and clears it.
void fit_area(State &p, const ScreenView &screen) {
    const int area_cols = std::max(std::min(screen.cols, p.terminal_cols()), 0);
    const int area_rows = std::max(std::min(screen.rows, p.terminal_rows()), 0);
    if (area_cols == p.area_cols && area_rows == p.area_rows)
        return;
    p.area_cols = area_cols;
    p.area_rows = area_rows;
    p.shown.assign(static_cast<size_t>(area_cols) * static_cast<size_t>(area_rows), Look{});
    p.clear_pending = true;
}

// Hidden before anything moves, so that it is not seen running across the screen.
void hide_cursor_first(State &p, const CursorTarget &target, std::string &out) {
    if (target.shape == CursorShown::HIDDEN && p.cursor_shown != CursorShown::HIDDEN) {
        out += p.caps().civis;
        p.cursor_shown = CursorShown::HIDDEN;
    }
}

// The rows that can differ from what the terminal shows: those the screen changed, those a
// scroll moved on the terminal (moved there first, where that pays), and the cursor's, where
// a blank's foreground shows. All of them when everything is compared.
void find_rows_to_check(State &p, const ScreenView &screen, const CursorTarget &target,
                        bool compare_all, std::string &out) {
    p.row_checked.assign(static_cast<size_t>(p.area_rows), compare_all ? 1 : 0);
    if (compare_all)
        return;
    for (int row = 0; row < p.area_rows; ++row) {
        const RowChange &change = screen.changes[row];
        if (change.first <= change.last && change.first < p.area_cols)
            p.row_checked[static_cast<size_t>(row)] = 1;
    }
    for (int i = 0; i < screen.scroll_count; ++i)
        scroll_terminal(p, screen.scrolls[i], out);
    if (target.shape != CursorShown::HIDDEN)
        p.row_checked[static_cast<size_t>(target.row)] = 1;
}

// What each cell of the rows checked should look like.
void look_up_wanted(State &p, const ScreenView &screen, const CursorTarget &target) {
    p.wanted.resize(p.shown.size());
    for (int row = 0; row < p.area_rows; ++row) {
        if (p.row_checked[static_cast<size_t>(row)] == 0)
            continue;
        const Cell *cells = view_row(screen, row);
        Look *looks = &p.wanted[cell_index(p, row, 0)];
        for (int col = 0; col < p.area_cols; ++col) {
            looks[col] = p.attribute_looks[cells[col].attribute];
            looks[col].glyph = p.glyphs[cells[col].glyph];
        }
    }
    p.cursor_cell = target.shape == CursorShown::HIDDEN
                        ? -1
                        : static_cast<int>(cell_index(p, target.row, target.col));
}

// For each cell, the first cell from it on whose look differs from what the terminal shows.
void find_changed_cells(State &p) {
    const size_t total = p.shown.size();
    p.next_changed.resize(total);
    int next = static_cast<int>(total);
    for (int row = p.area_rows; row-- > 0;) {
        const size_t first = cell_index(p, row, 0);
        const size_t end = first + static_cast<size_t>(p.area_cols);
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
}

void paint_changed_cells(State &p, const CursorTarget &target, std::string &out) {
    const size_t total = p.shown.size();
    size_t index = total > 0 ? static_cast<size_t>(p.next_changed[0]) : total;
    while (index < total) {
        const size_t after = paint_at(p, index, target, out);
        index = after < total ? static_cast<size_t>(p.next_changed[after]) : total;
    }
}

// The cursor where the screen has it, in its shape, when it is shown.
void place_cursor(State &p, const CursorTarget &target, std::string &out) {
    if (target.shape == CursorShown::HIDDEN)
        return;
    move_to(p, target.row, target.col, out);
    show_cursor(p, target.shape, out);
}

// What each attribute and glyph looks like on the terminal.
void look_up_attributes_and_glyphs(State &p) {
    pen_set_up(p.pen, p.caps(), p.colours());
    p.attribute_looks.assign(ATTRIBUTE_VALUES, Look{});
    p.glyphs.assign(ATTRIBUTE_VALUES, BLANK);
    for (int value = 0; value < ATTRIBUTE_VALUES; ++value) {
        const uint8_t byte = static_cast<uint8_t>(value);
        const Rendition &rendition = p.pen.attributes[byte];
        Look &look = p.attribute_looks[byte];
        look.known = true;
        look.foreground = rendition.foreground;
        look.background = rendition.background;
        look.modes = rendition.modes;
        p.glyphs[byte] = p.unicode()
                             ? glyph_unicode(byte)
                             : static_cast<char32_t>(static_cast<unsigned char>(glyph_ascii(byte)));
    }
    p.outside = p.attribute_looks[NORMAL_ATTRIBUTE];
    p.outside.glyph = BLANK;
}

} // namespace

void presenter_reset(Presenter &presenter, int terminal_cols, int terminal_rows) {
    presenter.terminal_cols = std::max(terminal_cols, 0);
    presenter.terminal_rows = std::max(terminal_rows, 0);
    if (!presenter.state)
        presenter.state.reset(new PresenterState);
    State &p = *presenter.state;
    p.presenter = &presenter;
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
    for (auto *cache : {&p.hpa_cache, &p.vpa_cache, &p.cuf_cache, &p.cub_cache, &p.ech_cache})
        cache->clear();
    p.shortest_cup = expand_capability(p.caps().cup, 0, 0).size();
    look_up_attributes_and_glyphs(p);
}

void presenter_frame(Presenter &presenter, const ScreenView &screen, std::string &out) {
    State &p = *presenter.state;
    p.presenter = &presenter; // where the presenter is now, should it have been moved
    fit_area(p, screen);
    const bool compare_all = p.clear_pending || screen.changes == nullptr;
    if (p.clear_pending)
        clear_terminal(p, out);
    const CursorTarget target = cursor_target(p, screen);
    hide_cursor_first(p, target, out);
    find_rows_to_check(p, screen, target, compare_all, out);
    look_up_wanted(p, screen, target);
    find_changed_cells(p);
    paint_changed_cells(p, target, out);
    if (p.outside_pending)
        paint_outside(p, out);
    place_cursor(p, target, out);
}

} // namespace conhue
