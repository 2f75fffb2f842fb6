// SPDX-License-Identifier: MIT
// The video services over the emulated screen. They change the screen model only, each
// under the screen's lock; a change is brought to the terminal by the frame thread within a
// frame interval, or before the program waits for a key. The services that only report
// (mode, cursor place, cells) leave the terminal alone; the others take it.
#include "console/platform.h"
#include "platform/frame_pacer.h"
#include "platform/session.h"
#include "platform/text_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

using namespace conhue;

namespace {

// VioGetMode must be able to give at least the mode's type after the length field.
constexpr USHORT MIN_QUERY_LENGTH = offsetof(VIOMODEINFO, fbType) + sizeof(UCHAR);
// VioSetMode needs the length, type, colour option, columns and rows.
constexpr USHORT MIN_SET_LENGTH = offsetof(VIOMODEINFO, hres);

Cell cell_from(const UCHAR *bytes) {
    return Cell{bytes[0], bytes[1]};
}

} // namespace

USHORT VioGetMode(VIOMODEINFO *mode, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (mode == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    if (mode->cb < MIN_QUERY_LENGTH)
        return ERROR_VIO_INVALID_LENGTH;
    // Only the caller's cb bytes are written: a caller may pass a shorter record.
    const size_t filled = std::min<size_t>(mode->cb, sizeof(VIOMODEINFO));
    const size_t after_length = sizeof mode->cb;
    ScreenAccess access;
    const TextScreen &screen = session_model();
    std::memcpy(reinterpret_cast<unsigned char *>(mode) + after_length,
                reinterpret_cast<const unsigned char *>(&screen.mode) + after_length,
                filled - after_length);
    return 0;
}

USHORT VioSetMode(VIOMODEINFO *mode, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (mode == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    if (mode->cb < MIN_SET_LENGTH)
        return ERROR_VIO_INVALID_LENGTH;
    // Read no further than the caller's cb bytes; the rest of the record is not theirs.
    VIOMODEINFO wanted{};
    std::memcpy(&wanted, mode, std::min<size_t>(mode->cb, sizeof(VIOMODEINFO)));
    if (wanted.fbType & VGMT_GRAPHICS)
        return ERROR_VIO_MODE;
    ScreenAccess access;
    if (!screen_set_text_mode(session_screen(), wanted.col, wanted.row))
        return ERROR_VIO_MODE;
    screen_changed();
    return 0;
}

USHORT VioGetCurPos(USHORT *row, USHORT *col, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (row == nullptr || col == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    ScreenAccess access;
    const TextScreen &screen = session_model();
    *row = static_cast<USHORT>(screen.cursor_row);
    *col = static_cast<USHORT>(screen.cursor_col);
    return 0;
}

USHORT VioSetCurPos(USHORT row, USHORT col, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    ScreenAccess access;
    const USHORT status = screen_set_cursor(session_screen(), row, col);
    screen_changed();
    return status;
}

USHORT VioReadCellStr(UCHAR *cells, USHORT *length, USHORT row, USHORT col, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    ScreenAccess access;
    return screen_read_cells(session_model(), cells, length, row, col);
}

USHORT VioWrtCharStrAtt(const char *chars, USHORT length, USHORT row, USHORT col, const UCHAR *attr,
                        HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (attr == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    ScreenAccess access;
    const USHORT status = screen_write_chars(session_screen(), chars, length, row, col, *attr);
    screen_changed();
    return status;
}

USHORT VioWrtNCell(const UCHAR *cell, USHORT count, USHORT row, USHORT col, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cell == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    ScreenAccess access;
    const USHORT status = screen_write_cells(session_screen(), cell_from(cell), count, row, col);
    screen_changed();
    return status;
}

USHORT VioScrollUp(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cell == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    ScreenAccess access;
    const USHORT status =
        screen_scroll_up(session_screen(), top, left, bottom, right, lines, cell_from(cell));
    screen_changed();
    return status;
}

USHORT VioScrollDn(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cell == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    ScreenAccess access;
    const USHORT status =
        screen_scroll_down(session_screen(), top, left, bottom, right, lines, cell_from(cell));
    screen_changed();
    return status;
}

USHORT VioSetCurType(VIOCURSORINFO *cursor, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cursor == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    ScreenAccess access;
    const USHORT status = screen_set_cursor_shape(session_screen(), *cursor);
    screen_changed();
    return status;
}
