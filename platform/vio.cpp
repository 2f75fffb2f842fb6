// SPDX-License-Identifier: MIT
// The video services over the emulated screen. They change the screen model only, each
// through a guard of the screen's; the guard tells the frame thread, which brings the change
// to the terminal. The services that only report (mode, cursor place, cells) leave the
// terminal alone; the others take it.
//
// A service called from a signal handler that interrupted a service of the same thread is
// refused with CONHUE_ERROR_VIO_BUSY and changes nothing: the interrupted service holds the
// screen and cannot let go of it until the handler returns.
// Runs on: the program's threads, and a signal handler that calls a service (refused while its own
//   thread holds the screen).
// Guarded by: the shared screen's lock, taken through a ScreenGuard by each service; the cursor
//   query reads the cursor's atomic copy without it.
#include "console/platform.h"
#include "platform/errno_kept.h"
#include "platform/session.h"
#include "platform/stdout_capture.h"
#include "platform/text_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

using namespace conhue;

namespace {

// VioGetMode must be able to give at least the mode's type after the length field.
constexpr USHORT MIN_QUERY_LENGTH = offsetof(VIOMODEINFO, fbType) + sizeof(UCHAR);
// VioSetMode needs the length, type, colour option, columns and rows: the stand-in's rule,
// which the console's own length for a setting meets (console/video_mode.h).
constexpr USHORT MIN_SET_LENGTH = offsetof(VIOMODEINFO, hres);

Cell cell_from(const UCHAR *bytes) {
    return Cell{bytes[0], bytes[1]};
}

// Runs a service on the screen: `query` reads it without taking the terminal; `change`
// changes it, taking the terminal first.
template <typename Service> USHORT query(Service service) {
    if (screen_held_by_this_thread())
        return CONHUE_ERROR_VIO_BUSY;
    ScreenGuard screen(session_screen_for_query());
    return service(screen.model());
}

template <typename Service> USHORT change(Service service) {
    if (screen_held_by_this_thread())
        return CONHUE_ERROR_VIO_BUSY;
    ScreenGuard screen(session_screen_for_change());
    return service(screen.change());
}

} // namespace

USHORT VioGetMode(VIOMODEINFO *mode, HVIO vio) {
    const ErrnoKept errno_kept;
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (mode == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    if (mode->cb < MIN_QUERY_LENGTH)
        return ERROR_VIO_INVALID_LENGTH;
    // Only the caller's cb bytes are written: a caller may pass a shorter record.
    const size_t filled = std::min<size_t>(mode->cb, sizeof(VIOMODEINFO));
    const size_t after_length = sizeof mode->cb;
    return query([&](const TextScreen &screen) -> USHORT {
        std::memcpy(reinterpret_cast<unsigned char *>(mode) + after_length,
                    reinterpret_cast<const unsigned char *>(&screen.mode) + after_length,
                    filled - after_length);
        return 0;
    });
}

USHORT VioSetMode(VIOMODEINFO *mode, HVIO vio) {
    const ErrnoKept errno_kept;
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
    return change([&](TextScreen &screen) -> USHORT {
        return screen_set_text_mode(screen, wanted.col, wanted.row) ? 0 : ERROR_VIO_MODE;
    });
}

// errno needs no keeping here: getting the screen keeps it where that makes system calls
// (session.h), and the rest makes none.
USHORT VioGetCurPos(USHORT *row, USHORT *col, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (row == nullptr || col == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    // No lock: asked twice per write, and answerable from a signal handler too.
    int cursor_row = 0;
    int cursor_col = 0;
    screen_cursor(session_screen_for_query(), cursor_row, cursor_col);
    *row = static_cast<USHORT>(cursor_row);
    *col = static_cast<USHORT>(cursor_col);
    return 0;
}

USHORT VioSetCurPos(USHORT row, USHORT col, HVIO vio) {
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (screen_held_by_this_thread())
        return CONHUE_ERROR_VIO_BUSY;
    SharedScreen &shared = session_screen_for_change();
    // No lock while nothing comes through standard output: a program sets the place once or
    // twice per write, and the next frame shows it. Once something may, the lock keeps a place
    // set, then output written, in that order: the frame thread may be putting output on the
    // screen at this moment, and output written after this set must go where it puts the cursor.
    // Without the lock nothing needs errno kept here: getting the screen and the set keep it
    // where they make system calls (session.h, screen_set_cursor_without_lock).
    if (capture_quiet_so_far())
        return screen_set_cursor_without_lock(shared, row, col);
    const ErrnoKept errno_kept;
    ScreenGuard screen(shared);
    return screen_set_cursor(screen.change(), row, col);
}

USHORT VioReadCellStr(UCHAR *cells, USHORT *length, USHORT row, USHORT col, HVIO vio) {
    const ErrnoKept errno_kept;
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    return query([&](const TextScreen &screen) {
        return screen_read_cells(screen, cells, length, row, col);
    });
}

USHORT VioWrtCharStrAtt(const char *chars, USHORT length, USHORT row, USHORT col, const UCHAR *attr,
                        HVIO vio) {
    const ErrnoKept errno_kept;
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (attr == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    return change([&](TextScreen &screen) {
        return screen_write_chars(screen, chars, length, row, col, *attr);
    });
}

USHORT VioWrtNCell(const UCHAR *cell, USHORT count, USHORT row, USHORT col, HVIO vio) {
    const ErrnoKept errno_kept;
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cell == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    return change([&](TextScreen &screen) {
        return screen_write_cells(screen, cell_from(cell), count, row, col);
    });
}

USHORT VioScrollUp(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio) {
    const ErrnoKept errno_kept;
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cell == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    return change([&](TextScreen &screen) {
        return screen_scroll_up(screen, top, left, bottom, right, lines, cell_from(cell));
    });
}

USHORT VioScrollDn(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio) {
    const ErrnoKept errno_kept;
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cell == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    return change([&](TextScreen &screen) {
        return screen_scroll_down(screen, top, left, bottom, right, lines, cell_from(cell));
    });
}

USHORT VioSetCurType(VIOCURSORINFO *cursor, HVIO vio) {
    const ErrnoKept errno_kept;
    if (vio != CONHUE_DEFAULT_HANDLE)
        return ERROR_VIO_INVALID_HANDLE;
    if (cursor == nullptr)
        return ERROR_VIO_INVALID_PARMS;
    return change([&](TextScreen &screen) { return screen_set_cursor_shape(screen, *cursor); });
}
