// SPDX-License-Identifier: MIT
// The emulated text screen: the services' semantics over the cell grid, with the cells
// they change marked for the terminal.
#include "platform/text_screen.h"

#include <algorithm>

namespace conhue {

namespace {

constexpr uint8_t BLANK_GLYPH = ' ';
constexpr uint8_t NORMAL_ATTRIBUTE = 0x07;
constexpr UCHAR TEXT_MODE_COLOUR = 0x01; // fbType: a colour text mode (bit 0x02 clear)
constexpr UCHAR SIXTEEN_COLOURS = 4;     // color: 2^4 colours
constexpr UCHAR TEXT_ATTRIBUTES = 1;     // attrib: one attribute byte per cell
constexpr USHORT CURSOR_VISIBLE = 0;
constexpr int BYTES_PER_CELL = 2;

size_t cell_index(const TextScreen &screen, int row, int col) {
    return static_cast<size_t>(row) * static_cast<size_t>(screen.cols) + static_cast<size_t>(col);
}

USHORT position_refusal(const TextScreen &screen, USHORT row, USHORT col) {
    if (row >= screen.rows)
        return ERROR_VIO_ROW;
    if (col >= screen.cols)
        return ERROR_VIO_COL;
    return 0;
}

void put(TextScreen &screen, size_t index, Cell cell) {
    Cell &target = screen.cells[index];
    if (target.glyph == cell.glyph && target.attribute == cell.attribute)
        return;
    target = cell;
    screen.dirty[index] = 1;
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
        put(screen, cell_index(screen, to_row, col),
            screen.cells[cell_index(screen, from_row, col)]);
}

void fill_row_part(TextScreen &screen, int row, int left, int right, Cell fill) {
    for (int col = left; col <= right; ++col)
        put(screen, cell_index(screen, row, col), fill);
}

} // namespace

bool screen_set_text_mode(TextScreen &screen, int cols, int rows) {
    constexpr int MAX_SIDE = 255;
    if (cols < 1 || cols > MAX_SIDE || rows < 1 || rows > MAX_SIDE)
        return false;
    const size_t count = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    screen.cols = cols;
    screen.rows = rows;
    screen.cells.assign(count, Cell{BLANK_GLYPH, NORMAL_ATTRIBUTE});
    screen.dirty.assign(count, 1);
    screen.all_dirty = true;
    screen.cursor_row = 0;
    screen.cursor_col = 0;
    screen.cursor_shape = VIOCURSORINFO{static_cast<USHORT>(CELL_HEIGHT - 2),
                                        static_cast<USHORT>(CELL_HEIGHT - 1), 0, CURSOR_VISIBLE};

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
    const size_t start = cell_index(screen, row, col);
    const size_t count = std::min(static_cast<size_t>(length), screen.cells.size() - start);
    for (size_t i = 0; i < count; ++i)
        put(screen, start + i, Cell{static_cast<uint8_t>(chars[i]), attribute});
    return 0;
}

USHORT screen_write_cells(TextScreen &screen, Cell cell, USHORT count, USHORT row, USHORT col) {
    if (USHORT refusal = position_refusal(screen, row, col))
        return refusal;
    const size_t start = cell_index(screen, row, col);
    const size_t written = std::min(static_cast<size_t>(count), screen.cells.size() - start);
    for (size_t i = 0; i < written; ++i)
        put(screen, start + i, cell);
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
    const size_t start = cell_index(screen, row, col);
    const size_t available = (screen.cells.size() - start) * BYTES_PER_CELL;
    const size_t copied = std::min(static_cast<size_t>(*length), available);
    for (size_t i = 0; i < copied; ++i) {
        const Cell &cell = screen.cells[start + i / BYTES_PER_CELL];
        out[i] = (i % BYTES_PER_CELL == 0) ? cell.glyph : cell.attribute;
    }
    *length = static_cast<USHORT>(copied);
    return 0;
}

USHORT screen_scroll_up(TextScreen &screen, USHORT top, USHORT left, USHORT bottom, USHORT right,
                        USHORT lines, Cell fill) {
    Rectangle area{};
    if (USHORT refusal = clip_rectangle(screen, top, left, bottom, right, area))
        return refusal;
    const int height = area.bottom - area.top + 1;
    const int shift = std::min<int>(lines, height);
    for (int row = area.top; row + shift <= area.bottom; ++row)
        copy_row_part(screen, row + shift, row, area.left, area.right);
    for (int row = area.bottom - shift + 1; row <= area.bottom; ++row)
        fill_row_part(screen, row, area.left, area.right, fill);
    return 0;
}

USHORT screen_scroll_down(TextScreen &screen, USHORT top, USHORT left, USHORT bottom, USHORT right,
                          USHORT lines, Cell fill) {
    Rectangle area{};
    if (USHORT refusal = clip_rectangle(screen, top, left, bottom, right, area))
        return refusal;
    const int height = area.bottom - area.top + 1;
    const int shift = std::min<int>(lines, height);
    // Bottom up, so that no row is overwritten before it has been moved.
    for (int row = area.bottom; row - shift >= area.top; --row)
        copy_row_part(screen, row - shift, row, area.left, area.right);
    for (int row = area.top; row < area.top + shift; ++row)
        fill_row_part(screen, row, area.left, area.right, fill);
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
    std::fill(screen.dirty.begin(), screen.dirty.end(), 0);
    screen.all_dirty = false;
}

ScreenView screen_view(const TextScreen &screen) {
    ScreenView view;
    view.cols = screen.cols;
    view.rows = screen.rows;
    view.cells = screen.cells.data();
    view.cursor_row = screen.cursor_row;
    view.cursor_col = screen.cursor_col;
    view.cursor_shape = screen.cursor_shape;
    view.cell_height = screen.rows > 0 ? screen.mode.vres / screen.rows : 0;
    return view;
}

} // namespace conhue
