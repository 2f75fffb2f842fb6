// SPDX-License-Identifier: MIT
// What the presenter is given to show: a text screen's cells, its cursor and the cursor's
// shape, as read-only data. The screen model that owns them lives with the services; this
// is all a terminal needs to know of it.
#pragma once

#include "console/platform.h"

#include <cstddef>
#include <cstdint>

namespace conhue {

// One character cell of a text screen: a code page 437 glyph and its attribute byte.
struct Cell {
    uint8_t glyph;
    uint8_t attribute;
};

struct ScreenView {
    int cols = 0;
    int rows = 0;
    const Cell *cells = nullptr; // rows * cols, row by row
    int cursor_row = 0;
    int cursor_col = 0;
    VIOCURSORINFO cursor_shape{}; // attr CURSOR_HIDDEN_ATTR: hidden
    int cell_height = 0;          // scan lines of a character cell
};

inline const Cell &view_cell(const ScreenView &view, int row, int col) {
    return view.cells[static_cast<size_t>(row) * static_cast<size_t>(view.cols) +
                      static_cast<size_t>(col)];
}

} // namespace conhue
