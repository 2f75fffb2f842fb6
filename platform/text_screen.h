// SPDX-License-Identifier: MIT
// The emulated text screen: a grid of (glyph, attribute) cells, the cursor, the cursor
// shape and the video mode, with a record of what changed since the last frame. Pure data:
// no terminal, no I/O. The Vio services change it; the presenter shows it.
// Runs on: whichever thread holds the shared screen's lock: the services on the program's threads,
//   the frame thread as it shows the screen or puts standard output on it; and the exit path and
//   the signal handlers that keep the screen, which may read it without the lock (shared_screen.h).
// Guarded by: the shared screen's lock (SharedScreen::lock, shared_screen.h): pure data with no
//   lock of its own.
#pragma once

#include "console/platform.h"
#include "terminal/screen_view.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace conhue {

// The character cell of the emulated text mode, in pixels: VioGetMode reports
// hres = cols * CELL_WIDTH and vres = rows * CELL_HEIGHT. The stand-in's; the console falls
// back on the same height with a word of its own (console/video_mode.h).
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;

// The scrolls kept for a frame; more than this and the frame repaints what they moved.
constexpr int MAX_SCREEN_SCROLLS = 8;

struct TextScreen {
    int cols = 0;
    int rows = 0;
    // Rows are held by reference: a scroll of full-width rows moves entries of row_slots,
    // not cells, so that a program scrolling a window as fast as it can costs a few ints per
    // line whatever the width.
    std::vector<Cell> cells;        // rows * cols, in rows of cols cells
    std::vector<int> row_slots;     // per screen row, its row of cells
    std::vector<RowChange> changes; // per screen row, the columns changed since the last frame
    ScreenScroll scrolls[MAX_SCREEN_SCROLLS] = {}; // done since the last frame, oldest first
    int scroll_count = 0;
    bool scrolls_dropped = false; // more than the records hold: none kept for this frame
    bool all_changed = true;      // the whole screen must be repainted (new mode, resize)
    int cursor_row = 0;
    int cursor_col = 0;
    VIOCURSORINFO cursor_shape{}; // attr CONHUE_CURSOR_ATTR_HIDDEN: hidden
    VIOMODEINFO mode{};           // the mode as VioGetMode reports it (cb = 34)
};

// Sets up a text mode of cols x rows (1..255 each): blank cells (space, attribute 7),
// cursor at 0,0, a visible underline cursor, everything changed. Returns false, leaving the
// screen unchanged, for a size it cannot hold.
bool screen_set_text_mode(TextScreen &screen, int cols, int rows);

// The service semantics; each returns 0 on success, non-zero for a refusal that changes
// nothing. Writes run along the row from the start cell, continue at column 0 of the next
// row and stop at the end of the screen; a start outside the screen is refused. Reads copy
// bytes (glyph, attribute, ...) up to *length, fewer at the end of the screen, and set
// *length to the number copied (0 when refused). Scrolls move a rectangle's rows by
// `lines` (at least its height: all of it filled), with edges past the screen clipped and
// a rectangle starting outside the screen or inverted refused. A row's change record covers
// every cell whose content changed; a scroll is also kept as such for the presenter.
USHORT screen_write_chars(TextScreen &screen, const char *chars, USHORT length, USHORT row,
                          USHORT col, UCHAR attribute);
USHORT screen_write_cells(TextScreen &screen, Cell cell, USHORT count, USHORT row, USHORT col);
USHORT screen_read_cells(const TextScreen &screen, UCHAR *out, USHORT *length, USHORT row,
                         USHORT col);
USHORT screen_scroll_up(TextScreen &screen, USHORT top, USHORT left, USHORT bottom, USHORT right,
                        USHORT lines, Cell fill);
USHORT screen_scroll_down(TextScreen &screen, USHORT top, USHORT left, USHORT bottom, USHORT right,
                          USHORT lines, Cell fill);
USHORT screen_set_cursor(TextScreen &screen, USHORT row, USHORT col);
USHORT screen_set_cursor_shape(TextScreen &screen, const VIOCURSORINFO &shape);

// Called once a frame shows the screen: nothing has changed since.
void screen_mark_clean(TextScreen &screen);

// The cell at (row, col), through the row's slot: rows are held by reference.
inline const Cell &screen_cell(const TextScreen &screen, int row, int col) {
    return screen.cells[static_cast<size_t>(screen.row_slots[static_cast<size_t>(row)]) *
                            static_cast<size_t>(screen.cols) +
                        static_cast<size_t>(col)];
}

inline Cell &screen_cell(TextScreen &screen, int row, int col) {
    return const_cast<Cell &>(screen_cell(static_cast<const TextScreen &>(screen), row, col));
}

// The screen as the presenter reads it.
ScreenView screen_view(const TextScreen &screen);

} // namespace conhue
