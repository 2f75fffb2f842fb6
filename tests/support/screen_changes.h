// SPDX-License-Identifier: MIT
// What the screen model's change record says of a cell, for tests: the presenter reads the
// record a row at a time (screen_view), the tests ask it cell by cell.
#pragma once

#include "platform/text_screen.h"

#include <cstddef>

namespace conhue {

// Whether the change record covers the cell: it may differ from the last frame.
inline bool screen_cell_changed(const TextScreen &screen, int row, int col) {
    const RowChange &change = screen.changes[static_cast<size_t>(row)];
    return col >= change.first && col <= change.last;
}

} // namespace conhue
