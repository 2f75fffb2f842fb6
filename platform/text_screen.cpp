// SPDX-License-Identifier: MIT
// The emulated text screen: the services' semantics over the cell grid, with what they
// change recorded for the presenter.
// Runs on: whichever thread holds the shared screen's lock: the services on the program's threads,
//   the frame thread as it shows the screen or puts standard output on it; and the exit path and
//   the signal handlers that keep the screen, which may read it without the lock (shared_screen.h).
// Guarded by: the shared screen's lock (SharedScreen::lock, shared_screen.h): pure data with no
//   lock of its own.
#include "platform/text_screen.h"

#include "terminal/text_attribute.h"
#include "terminal/text_mode.h"

#include <algorithm>

namespace conhue {

// The cells go to the terminal layer as they are: its words for the attribute's parts must be
// the services'.
static_assert(ATTRIBUTE_FOREGROUND == CONHUE_ATTR_FOREGROUND &&
                  ATTRIBUTE_INTENSITY == CONHUE_ATTR_INTENSITY &&
                  ATTRIBUTE_BACKGROUND == CONHUE_ATTR_BACKGROUND &&
                  ATTRIBUTE_BACKGROUND_SHIFT == CONHUE_ATTR_BACKGROUND_SHIFT &&
                  ATTRIBUTE_BLINK == CONHUE_ATTR_BLINK,
              "the terminal layer reads attribute bytes as the services write them");

namespace {

constexpr uint8_t BLANK_GLYPH = ' ';
constexpr UCHAR TEXT_MODE_COLOUR = 0x01; // fbType: a colour text mode (bit 0x02 clear)
constexpr UCHAR SIXTEEN_COLOURS = 4;     // color: 2^4 colours
constexpr UCHAR TEXT_ATTRIBUTES = 1;     // attrib: one attribute byte per cell
constexpr int BYTES_PER_CELL = 2;

USHORT position_refusal(const TextScreen &screen, USHORT row, USHORT col) {
    if (row >= screen.rows)
        return ERROR_VIO_ROW;
    if (col >= screen.cols)
        return ERROR_VIO_COL;
    return 0;
}

void mark_changed(TextScreen &screen, int row, int first, int last) {
    RowChange &change = screen.changes[static_cast<size_t>(row)];
    if (change.first > change.last) {
        change = RowChange{first, last};
        return;
    }
    change.first = std::min(change.first, first);
    change.last = std::max(change.last, last);
}

void put(TextScreen &screen, int row, int col, Cell cell) {
    Cell &target = screen_cell(screen, row, col);
    if (target.glyph == cell.glyph && target.attribute == cell.attribute)
        return;
    target = cell;
    mark_changed(screen, row, col, col);
}

// Calls `each(row, col, i)` for `count` cells from (row, col) on, along the rows and on
// to the next, stopping at the end of the screen; returns how many it visited.
template <typename Each>
size_t along_rows(const TextScreen &screen, int row, int col, size_t count, Each each) {
    size_t done = 0;
    for (; row < screen.rows && done < count; ++row, col = 0)
        for (; col < screen.cols && done < count; ++col, ++done)
            each(row, col, done);
    return done;
}

// The rectangle of a scroll, clipped to the screen.
struct Rectangle {
    int top, left, bottom, right;
};

USHORT clip_rectangle(const TextScreen &screen, USHORT top, USHORT left, USHORT bottom,
                      USHORT right, Rectangle &out) {
    if (USHORT refusal = position_refusal(screen, top, left))
        return refusal;
    if (bottom < top || right < left)
        return ERROR_VIO_INVALID_PARMS;
    out.top = top;
    out.left = left;
    out.bottom = std::min<int>(bottom, screen.rows - 1);
    out.right = std::min<int>(right, screen.cols - 1);
    return 0;
}

void copy_row_part(TextScreen &screen, int from_row, int to_row, int left, int right) {
    for (int col = left; col <= right; ++col)
        put(screen, to_row, col, screen_cell(screen, from_row, col));
}

void fill_row_part(TextScreen &screen, int row, int left, int right, Cell fill) {
    for (int col = left; col <= right; ++col)
        put(screen, row, col, fill);
}

// Keeps the scroll for the presenter. A scroll of the same rectangle the same way as the
// last one joins it, so that a burst of lines stays one record; when the records are full
// the frame does without them (the change record alone covers every moved cell).
void record_scroll(TextScreen &screen, const Rectangle &area, int lines, bool up, Cell fill) {
    const int height = area.bottom - area.top + 1;
    if (screen.scroll_count > 0) {
        ScreenScroll &last = screen.scrolls[screen.scroll_count - 1];
        if (last.top == area.top && last.left == area.left && last.bottom == area.bottom &&
            last.right == area.right && last.up == up && last.fill.glyph == fill.glyph &&
            last.fill.attribute == fill.attribute) {
            last.lines = std::min(last.lines + lines, height);
            return;
        }
    }
    if (screen.scroll_count == MAX_SCREEN_SCROLLS) {
        screen.scroll_count = 0; // dropped: they no longer tell the whole story
        screen.scrolls_dropped = true;
        return;
    }
    if (screen.scrolls_dropped)
        return;
    screen.scrolls[screen.scroll_count++] =
        ScreenScroll{area.top, area.left, area.bottom, area.right, lines, up, fill};
}

// Rows `lines` places up (or down) within the rectangle, the rows left behind filled.
void scroll_rectangle(TextScreen &screen, const Rectangle &area, int lines, bool up, Cell fill) {
    const int height = area.bottom - area.top + 1;
    const int shift = std::min(lines, height);
    if (shift <= 0)
        return;
    record_scroll(screen, area, shift, up, fill);
    const int first_new = up ? area.bottom - shift + 1 : area.top;
    if (area.left == 0 && area.right == screen.cols - 1) {
        // Whole rows: their slots move, and every moved row counts as changed.
        auto first = screen.row_slots.begin() + area.top;
        auto last = screen.row_slots.begin() + area.bottom + 1;
        std::rotate(first, up ? first + shift : last - shift, last);
        for (int row = area.top; row <= area.bottom; ++row)
            mark_changed(screen, row, 0, screen.cols - 1);
        for (int row = first_new; row < first_new + shift; ++row) {
            Cell *cells = &screen_cell(screen, row, 0);
            std::fill(cells, cells + screen.cols, fill);
        }
        return;
    }
    if (up) {
        for (int row = area.top; row + shift <= area.bottom; ++row)
            copy_row_part(screen, row + shift, row, area.left, area.right);
    } else {
        // Bottom up, so that no row is overwritten before it has been moved.
        for (int row = area.bottom; row - shift >= area.top; --row)
            copy_row_part(screen, row - shift, row, area.left, area.right);
    }
    for (int row = first_new; row < first_new + shift; ++row)
        fill_row_part(screen, row, area.left, area.right, fill);
}

} // namespace

bool screen_set_text_mode(TextScreen &screen, int cols, int rows) {
    if (cols < 1 || cols > MAX_TEXT_SIDE || rows < 1 || rows > MAX_TEXT_SIDE)
        return false;
    const size_t count = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    // Room for the largest mode from the start, so that a change of mode never moves the
    // cells: a thread or a signal handler may be reading them without the lock as the
    // process ends.
    constexpr size_t MOST_CELLS = static_cast<size_t>(MAX_TEXT_SIDE) * MAX_TEXT_SIDE;
    screen.cells.reserve(MOST_CELLS);
    screen.row_slots.reserve(MAX_TEXT_SIDE);
    screen.changes.reserve(MAX_TEXT_SIDE);
    screen.cols = cols;
    screen.rows = rows;
    screen.cells.assign(count, Cell{BLANK_GLYPH, CONHUE_ATTR_NORMAL});
    screen.row_slots.resize(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row)
        screen.row_slots[static_cast<size_t>(row)] = row;
    screen.changes.assign(static_cast<size_t>(rows), RowChange{0, cols - 1});
    screen.scroll_count = 0;
    screen.scrolls_dropped = false;
    screen.all_changed = true;
    screen.cursor_row = 0;
    screen.cursor_col = 0;
    screen.cursor_shape =
        VIOCURSORINFO{static_cast<USHORT>(CELL_HEIGHT - 2), static_cast<USHORT>(CELL_HEIGHT - 1), 0,
                      CONHUE_CURSOR_ATTR_VISIBLE};

    VIOMODEINFO mode{};
    mode.cb = sizeof(VIOMODEINFO);
    mode.fbType = TEXT_MODE_COLOUR;
    mode.color = SIXTEEN_COLOURS;
    mode.col = static_cast<USHORT>(cols);
    mode.row = static_cast<USHORT>(rows);
    mode.hres = static_cast<USHORT>(cols * CELL_WIDTH);
    mode.vres = static_cast<USHORT>(rows * CELL_HEIGHT);
    mode.fmt_ID = 0;
    mode.attrib = TEXT_ATTRIBUTES;
    mode.buf_length = static_cast<ULONG>(count * BYTES_PER_CELL);
    mode.full_length = mode.buf_length;
    mode.partial_length = mode.buf_length;
    screen.mode = mode;
    return true;
}

USHORT screen_write_chars(TextScreen &screen, const char *chars, USHORT length, USHORT row,
                          USHORT col, UCHAR attribute) {
    if (USHORT refusal = position_refusal(screen, row, col))
        return refusal;
    if (chars == nullptr && length > 0)
        return ERROR_VIO_INVALID_PARMS;
    // A program that writes a character at a time: the place is checked already.
    if (length == 1) {
        put(screen, row, col, Cell{static_cast<uint8_t>(chars[0]), attribute});
        return 0;
    }
    along_rows(screen, row, col, length, [&](int r, int c, size_t i) {
        put(screen, r, c, Cell{static_cast<uint8_t>(chars[i]), attribute});
    });
    return 0;
}

USHORT screen_write_cells(TextScreen &screen, Cell cell, USHORT count, USHORT row, USHORT col) {
    if (USHORT refusal = position_refusal(screen, row, col))
        return refusal;
    along_rows(screen, row, col, count, [&](int r, int c, size_t) { put(screen, r, c, cell); });
    return 0;
}

USHORT screen_read_cells(const TextScreen &screen, UCHAR *out, USHORT *length, USHORT row,
                         USHORT col) {
    if (length == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    if (USHORT refusal = position_refusal(screen, row, col)) {
        *length = 0;
        return refusal;
    }
    if (out == nullptr && *length > 0) {
        *length = 0;
        return ERROR_VIO_INVALID_PARMS;
    }
    const size_t cells_wanted =
        (static_cast<size_t>(*length) + BYTES_PER_CELL - 1) / BYTES_PER_CELL;
    size_t copied = 0;
    along_rows(screen, row, col, cells_wanted, [&](int r, int c, size_t) {
        const Cell &cell = screen_cell(screen, r, c);
        out[copied++] = cell.glyph;
        if (copied < *length)
            out[copied++] = cell.attribute;
    });
    *length = static_cast<USHORT>(copied);
    return 0;
}

USHORT screen_scroll_up(TextScreen &screen, USHORT top, USHORT left, USHORT bottom, USHORT right,
                        USHORT lines, Cell fill) {
    Rectangle area{};
    if (USHORT refusal = clip_rectangle(screen, top, left, bottom, right, area))
        return refusal;
    scroll_rectangle(screen, area, lines, true, fill);
    return 0;
}

USHORT screen_scroll_down(TextScreen &screen, USHORT top, USHORT left, USHORT bottom, USHORT right,
                          USHORT lines, Cell fill) {
    Rectangle area{};
    if (USHORT refusal = clip_rectangle(screen, top, left, bottom, right, area))
        return refusal;
    scroll_rectangle(screen, area, lines, false, fill);
    return 0;
}

USHORT screen_set_cursor(TextScreen &screen, USHORT row, USHORT col) {
    if (USHORT refusal = position_refusal(screen, row, col))
        return refusal;
    screen.cursor_row = row;
    screen.cursor_col = col;
    return 0;
}

USHORT screen_set_cursor_shape(TextScreen &screen, const VIOCURSORINFO &shape) {
    screen.cursor_shape = shape;
    return 0;
}

void screen_mark_clean(TextScreen &screen) {
    std::fill(screen.changes.begin(), screen.changes.end(), RowChange{});
    screen.scroll_count = 0;
    screen.scrolls_dropped = false;
    screen.all_changed = false;
}

ScreenView screen_view(const TextScreen &screen) {
    ScreenView view;
    view.cols = screen.cols;
    view.rows = screen.rows;
    view.cells = screen.cells.data();
    view.row_slots = screen.row_slots.data();
    view.changes = screen.all_changed ? nullptr : screen.changes.data();
    view.scrolls = screen.scrolls;
    view.scroll_count = screen.all_changed ? 0 : screen.scroll_count;
    view.cursor_row = screen.cursor_row;
    view.cursor_col = screen.cursor_col;
    view.cursor_shape = CursorShape{screen.cursor_shape.yStart, screen.cursor_shape.cEnd,
                                    screen.cursor_shape.attr == CONHUE_CURSOR_ATTR_HIDDEN};
    view.cell_height = screen.rows > 0 ? screen.mode.vres / screen.rows : 0;
    return view;
}

} // namespace conhue
