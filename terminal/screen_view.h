// SPDX-License-Identifier: MIT
// What the presenter is given to show: a text screen's cells, its cursor and the cursor's
// shape, and what changed since the last frame, as read-only data. The screen model that
// owns them lives with the services; this is all a terminal needs to know of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace conhue {

// One character cell of a text screen: a code page 437 glyph and its attribute byte.
struct Cell {
    uint8_t glyph;
    uint8_t attribute;
};

// The columns of a row that may differ from the last frame; none when first > last.
struct RowChange {
    int first = 0;
    int last = -1;
};

// Rows of a rectangle moved by `lines` (fewer than its height), the rows left behind filled
// with `fill`: what a scroll of the screen did, in the order the scrolls were done.
struct ScreenScroll {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    int lines = 0;
    bool up = true;
    Cell fill{};
};

// The cursor's shape: scan lines top to bottom of the character cell, or hidden.
struct CursorShape {
    int top = 0;
    int bottom = 0;
    bool hidden = false;
};

struct ScreenView {
    int cols = 0;
    int rows = 0;
    const Cell *cells = nullptr;           // rows of `cols` cells each
    const int *row_slots = nullptr;        // per screen row, its row in `cells`; null: in order
    const RowChange *changes = nullptr;    // per row since the last frame; null: all of it
    const ScreenScroll *scrolls = nullptr; // since the last frame, oldest first
    int scroll_count = 0;
    int cursor_row = 0;
    int cursor_col = 0;
    CursorShape cursor_shape;
    int cell_height = 0; // scan lines of a character cell
};

inline const Cell *view_row(const ScreenView &view, int row) {
    const int slot = view.row_slots != nullptr ? view.row_slots[row] : row;
    return view.cells + static_cast<size_t>(slot) * static_cast<size_t>(view.cols);
}

inline const Cell &view_cell(const ScreenView &view, int row, int col) {
    return view_row(view, row)[col];
}

} // namespace conhue
