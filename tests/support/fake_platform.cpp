// SPDX-License-Identifier: MIT
/* The recording fake of the platform services: an in-memory text screen, cursor, mode and
 * keyboard with the platform's semantics, and a record of every call. */
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace {

// Answers the console, keyboard and terminal services from one in-memory state object instead of a
// real device. A service function typically adds its call record first, then checks its arguments,
// asks whether the test wanted a refusal, and only then reads or changes the state, so failed
// calls are recorded too. The fake_ functions are the test's side: they prepare the screen, keys
// and refusals beforehand and inspect cells and records afterwards, adding no records themselves.
// The state lasts from one test to the next until fake_reset puts it back to its starting values.
constexpr int kServiceCount = static_cast<int>(FakeService::platform_terminal_usable) + 1;
// Marks a refusal count that never runs down. Real counts must therefore not be negative, which
// fake_refuse_next ensures.
constexpr int kRefuseAlways = -1;
constexpr int kLendingFailed = -1;
// The full record size, used both as the default cb and as the upper limit on what VioGetMode
// copies out.
constexpr USHORT kModeRecordLength = sizeof(VIOMODEINFO);
constexpr USHORT kCellHeight = 16;
constexpr UCHAR kBlankGlyph = ' ';
constexpr UCHAR kBlankAttr = 0x07;
constexpr UCHAR kColour16 = 4;
constexpr USHORT kDefaultCols = 80;
constexpr USHORT kDefaultRows = 25;
constexpr USHORT kCookedKeyboard = KEYBOARD_ECHO_ON | KEYBOARD_ASCII_MODE;

struct Key {
    UCHAR ch;
    UCHAR scan;
};

// Everything the fake remembers between calls. Replacing it with a fresh value, as set_defaults
// does, is what clears a test's leftovers, so new state belongs here rather than in separate
// statics.
struct FakeState {
    VIOMODEINFO mode{};
    // Holds mode.col * mode.row * 2 bytes. Whatever changes the size in mode must also call
    // resize_screen, or cell_index will no longer match the buffer.
    std::vector<UCHAR> cells; /* glyph, attribute, glyph, attribute, ... row by row */
    int cursor_col = 0, cursor_row = 0;
    VIOCURSORINFO cursor_shape{};
    // Indexed by the FakeService value: -1 refuses every call, a positive number refuses that many
    // more, 0 accepts. The array length relies on platform_terminal_usable being the last
    // enumerator.
    int refusals[kServiceCount] = {};
    // Column and row pairs that VioSetMode turns down, whatever its refusal count says.
    std::vector<std::pair<USHORT, USHORT>> refused_sizes;
    std::deque<Key> keys;
    USHORT fs_mask = kCookedKeyboard;
    std::vector<FakeCall> calls;
    std::function<void()> key_read_hook;
    std::string terminal_refusal; /* empty: the terminal is usable */
};

// Rebuilds the cells from the size already in s.mode, so that size must be set first. The old text
// is lost and the cursor goes home, which also keeps it from being left outside a smaller screen.
void resize_screen(FakeState &s) {
    s.cells.assign(static_cast<std::size_t>(s.mode.col) * s.mode.row * 2, 0);
    for (std::size_t i = 0; i < s.cells.size(); i += 2) {
        s.cells[i] = kBlankGlyph;
        s.cells[i + 1] = kBlankAttr;
    }
    s.cursor_col = 0;
    s.cursor_row = 0;
}

// Works on the state passed in and must not call state(): it also runs inside the initialiser of
// the static there, where a nested call would enter that same initialisation again.
void set_defaults(FakeState &s) {
    s = FakeState{};
    s.mode.cb = kModeRecordLength;
    s.mode.fbType = 0x01; /* not monochrome: a colour text mode */
    s.mode.color = kColour16;
    s.mode.col = kDefaultCols;
    s.mode.row = kDefaultRows;
    s.mode.hres = kDefaultCols * 9;
    s.mode.vres = kDefaultRows * kCellHeight;
    resize_screen(s);
}

/* Created on first use: the console's start-up calls in before any dynamic initialiser of
 * this file could have run. */
FakeState &state() {
    static FakeState s = [] {
        FakeState fresh;
        set_defaults(fresh);
        return fresh;
    }();
    return s;
}

// The returned reference points into the vector of calls, so the caller can fill in details and
// status as it goes. It holds only until another call is recorded or the records are cleared,
// since the vector may then move or destroy its elements.
FakeCall &record(FakeService service, USHORT handle) {
    FakeCall call;
    call.service = service;
    call.handle = handle;
    state().calls.push_back(call);
    return state().calls.back();
}

/* What a refusal a test asked for returns: a code the service itself returns when it
 * refuses, as console/platform.h lists them. */
USHORT refusal_status(FakeService service) {
    switch (service) {
    case FakeService::VioSetMode:
        return ERROR_VIO_MODE;
    case FakeService::KbdGetStatus:
    case FakeService::KbdSetStatus:
        return CONHUE_ERROR_KBD_PARAMETER;
    case FakeService::KbdCharIn:
    case FakeService::KbdPeek:
        return CONHUE_ERROR_KBD_READ;
    case FakeService::DosBeep:
        return CONHUE_ERROR_BEEP_FREQUENCY;
    case FakeService::platform_release_terminal:
    case FakeService::platform_reclaim_terminal:
        // As a USHORT, -1 becomes 65535. The two terminal functions therefore test the recorded
        // status for non-zero and return kLendingFailed themselves rather than passing this value
        // on.
        return static_cast<USHORT>(kLendingFailed);
    default:
        return ERROR_VIO_INVALID_PARMS;
    }
}

/* The platform's refusal of a cell off the screen: its row first, then its column. */
USHORT position_status(int col, int row) {
    const FakeState &s = state();
    if (row < 0 || row >= s.mode.row)
        return ERROR_VIO_ROW;
    return col < 0 || col >= s.mode.col ? ERROR_VIO_COL : 0;
}

/* Decides whether this call is refused, using up one of a limited number of refusals. */
bool refused(FakeService service) {
    int &left = state().refusals[static_cast<int>(service)];
    if (left == kRefuseAlways)
        return true;
    if (left > 0) {
        --left;
        return true;
    }
    return false;
}

bool on_screen(int col, int row) {
    const FakeState &s = state();
    return col >= 0 && row >= 0 && col < s.mode.col && row < s.mode.row;
}

// Byte offset of the cell's glyph; its attribute is the next byte. On 80 columns, column 5 of row
// 2 is (2 * 80 + 5) * 2 = 330. The position is not checked here, so callers must first make sure
// it is on the screen.
std::size_t cell_index(int col, int row) {
    return (static_cast<std::size_t>(row) * state().mode.col + col) * 2;
}

/* Writes `count` cells from (col, row) on, row after row, up to the end of the screen. */
template <typename CellAt> void write_cells(int col, int row, int count, CellAt cell_at) {
    std::vector<UCHAR> &cells = state().cells;
    std::size_t at = cell_index(col, row);
    // Rows lie end to end in the buffer, so moving on by two bytes wraps from the last column to
    // the next row without extra work. Cells beyond the bottom right corner are dropped, not
    // scrolled.
    for (int i = 0; i < count && at < cells.size(); ++i, at += 2) {
        const std::pair<UCHAR, UCHAR> cell = cell_at(i);
        cells[at] = cell.first;
        cells[at + 1] = cell.second;
    }
}

// Both columns are inclusive; the + 2 takes in the whole last cell. The rows must differ, so that
// source and target never overlap. The scroll loops ensure this, as their shift is at least 1.
void copy_row_part(int from_row, int to_row, int left, int right) {
    std::vector<UCHAR> &cells = state().cells;
    std::copy(cells.begin() + cell_index(left, from_row),
              cells.begin() + cell_index(right, from_row) + 2,
              cells.begin() + cell_index(left, to_row));
}

void fill_row_part(int row, int left, int right, const UCHAR *cell) {
    for (int col = left; col <= right; ++col) {
        state().cells[cell_index(col, row)] = cell[0];
        state().cells[cell_index(col, row) + 1] = cell[1];
    }
}

// Does the work of both scroll services, which differ only in direction. Columns outside left to
// right, and rows outside top to bottom, keep their cells.
USHORT scroll(FakeService service, USHORT top, USHORT left, USHORT bottom, USHORT right,
              USHORT lines, const UCHAR *cell, HVIO vio) {
    FakeCall &call = record(service, vio);
    call.top = top;
    call.left = left;
    call.bottom = bottom;
    call.right = right;
    call.lines = lines;
    if (cell != nullptr)
        std::memcpy(call.cell, cell, 2);
    if (cell == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    if (refused(service))
        return call.status = refusal_status(service);

    // The bottom and right edges are clipped to the screen, so 65535 for both reaches the last row
    // and column. The record keeps the values as the caller gave them.
    const int last_row = std::min<int>(bottom, state().mode.row - 1);
    const int last_col = std::min<int>(right, state().mode.col - 1);
    // A rectangle that starts off the screen or is inside out, or a scroll by no lines, succeeds
    // and changes nothing.
    if (top > last_row || left > last_col || lines == 0)
        return 0;
    const int height = last_row - top + 1;
    // Limiting the shift to the height makes a large line count clear the whole rectangle: 65535
    // lines over 25 rows become 25, the copy loop does not run and every row is filled.
    const int shift = std::min<int>(lines, height);
    if (service == FakeService::VioScrollUp) {
        // Goes from the top down, so each row is read before it is overwritten. With rows 2 to 6
        // and a shift of 2, rows 4, 5 and 6 move to 2, 3 and 4, then rows 5 and 6 are filled.
        for (int row = top; row + shift <= last_row; ++row)
            copy_row_part(row + shift, row, left, last_col);
        for (int row = last_row - shift + 1; row <= last_row; ++row)
            fill_row_part(row, left, last_col, call.cell);
    } else {
        // Goes from the bottom up for the same reason. With rows 2 to 6 and a shift of 2, rows 4,
        // 3 and 2 move to 6, 5 and 4, then rows 2 and 3 are filled.
        for (int row = last_row; row - shift >= top; --row)
            copy_row_part(row - shift, row, left, last_col);
        for (int row = top; row < top + shift; ++row)
            fill_row_part(row, left, last_col, call.cell);
    }
    return 0;
}

} // namespace

extern "C" {

USHORT VioGetMode(VIOMODEINFO *mode, HVIO vio) {
    FakeCall &call = record(FakeService::VioGetMode, vio);
    // Copied before the answer is written, so the record shows what the caller passed in,
    // including its cb.
    if (mode != nullptr)
        call.mode = *mode;
    if (mode == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    if (refused(FakeService::VioGetMode))
        return call.status = refusal_status(FakeService::VioGetMode);
    /* Like the platform, fill no more of the record than the caller says it holds; cb
     * itself stays as the caller set it. */
    const std::size_t length = std::min(mode->cb, kModeRecordLength);
    const std::size_t after_cb = sizeof(mode->cb);
    // A cb that covers no more than itself gets nothing copied, yet the call succeeds. The test
    // also keeps the subtraction below from wrapping round.
    if (length > after_cb)
        std::memcpy(reinterpret_cast<UCHAR *>(mode) + after_cb,
                    reinterpret_cast<const UCHAR *>(&state().mode) + after_cb, length - after_cb);
    return 0;
}

USHORT VioSetMode(VIOMODEINFO *mode, HVIO vio) {
    FakeCall &call = record(FakeService::VioSetMode, vio);
    if (mode == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    call.mode = *mode;
    FakeState &s = state();
    const bool size_refused =
        std::find(s.refused_sizes.begin(), s.refused_sizes.end(),
                  std::make_pair(mode->col, mode->row)) != s.refused_sizes.end();
    // refused() stands first so that a pending refusal is used up even when the size would be
    // turned down anyway.
    if (refused(FakeService::VioSetMode) || size_refused || mode->col == 0 || mode->row == 0)
        return call.status = ERROR_VIO_MODE;
    // Only the type, colour and size are taken from the request. The resolution is worked out
    // afresh: 50 rows give a vres of 50 * 16 = 800.
    fake_set_mode(mode->fbType, mode->color, mode->col, mode->row, mode->row * kCellHeight);
    return 0;
}

USHORT VioGetCurPos(USHORT *row, USHORT *col, HVIO vio) {
    FakeCall &call = record(FakeService::VioGetCurPos, vio);
    if (row == nullptr || col == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    if (refused(FakeService::VioGetCurPos))
        return call.status = refusal_status(FakeService::VioGetCurPos);
    *row = static_cast<USHORT>(state().cursor_row);
    *col = static_cast<USHORT>(state().cursor_col);
    call.row = *row;
    call.col = *col;
    return 0;
}

USHORT VioSetCurPos(USHORT row, USHORT col, HVIO vio) {
    FakeCall &call = record(FakeService::VioSetCurPos, vio);
    call.row = row;
    call.col = col;
    if (refused(FakeService::VioSetCurPos))
        return call.status = refusal_status(FakeService::VioSetCurPos);
    // Checked here although fake_set_cursor checks too, because that one ignores a bad position
    // silently while the service has to report it.
    if (!on_screen(col, row))
        return call.status = position_status(col, row);
    fake_set_cursor(col, row);
    return 0;
}

USHORT VioReadCellStr(UCHAR *cells, USHORT *length, USHORT row, USHORT col, HVIO vio) {
    FakeCall &call = record(FakeService::VioReadCellStr, vio);
    call.row = row;
    call.col = col;
    if (length != nullptr)
        call.length = *length;
    if (cells == nullptr || length == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    if (refused(FakeService::VioReadCellStr))
        return call.status = refusal_status(FakeService::VioReadCellStr);
    if (!on_screen(col, row))
        return call.status = position_status(col, row);
    const std::vector<UCHAR> &screen = state().cells;
    const std::size_t start = cell_index(col, row);
    // Lengths are in bytes, two per cell, and the read runs on over row ends. On 80 by 25, asking
    // for 10 bytes from column 78 of row 24 starts at 3996 of 4000 and yields 4; the caller's
    // length then becomes 4 while the record keeps 10.
    const std::size_t copied = std::min<std::size_t>(*length, screen.size() - start);
    std::memcpy(cells, screen.data() + start, copied);
    *length = static_cast<USHORT>(copied);
    return 0;
}

USHORT VioWrtCharStrAtt(const char *chars, USHORT length, USHORT row, USHORT col, const UCHAR *attr,
                        HVIO vio) {
    FakeCall &call = record(FakeService::VioWrtCharStrAtt, vio);
    call.row = row;
    call.col = col;
    call.length = length;
    if (chars != nullptr)
        call.chars.assign(chars, length);
    if (attr != nullptr)
        call.attr = *attr;
    if (chars == nullptr || attr == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    if (refused(FakeService::VioWrtCharStrAtt))
        return call.status = refusal_status(FakeService::VioWrtCharStrAtt);
    if (!on_screen(col, row))
        return call.status = position_status(col, row);
    const UCHAR attribute = *attr;
    write_cells(col, row, length,
                [&](int i) { return std::make_pair(static_cast<UCHAR>(chars[i]), attribute); });
    return 0;
}

USHORT VioWrtNCell(const UCHAR *cell, USHORT count, USHORT row, USHORT col, HVIO vio) {
    FakeCall &call = record(FakeService::VioWrtNCell, vio);
    call.row = row;
    call.col = col;
    call.length = count;
    if (cell != nullptr)
        std::memcpy(call.cell, cell, 2);
    if (cell == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    if (refused(FakeService::VioWrtNCell))
        return call.status = refusal_status(FakeService::VioWrtNCell);
    if (!on_screen(col, row))
        return call.status = position_status(col, row);
    const std::pair<UCHAR, UCHAR> fill(cell[0], cell[1]);
    write_cells(col, row, count, [&](int) { return fill; });
    return 0;
}

USHORT VioScrollUp(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio) {
    return scroll(FakeService::VioScrollUp, top, left, bottom, right, lines, cell, vio);
}

USHORT VioScrollDn(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio) {
    return scroll(FakeService::VioScrollDn, top, left, bottom, right, lines, cell, vio);
}

USHORT VioSetCurType(VIOCURSORINFO *cursor, HVIO vio) {
    FakeCall &call = record(FakeService::VioSetCurType, vio);
    if (cursor != nullptr)
        call.cursor = *cursor;
    if (cursor == nullptr)
        return call.status = ERROR_VIO_INVALID_PARMS;
    if (refused(FakeService::VioSetCurType))
        return call.status = refusal_status(FakeService::VioSetCurType);
    state().cursor_shape = *cursor;
    return 0;
}

USHORT KbdGetStatus(KBDINFO *info, HKBD kbd) {
    FakeCall &call = record(FakeService::KbdGetStatus, kbd);
    if (info != nullptr)
        call.kbd = *info;
    if (info == nullptr)
        return call.status = CONHUE_ERROR_KBD_PARAMETER;
    if (refused(FakeService::KbdGetStatus))
        return call.status = refusal_status(FakeService::KbdGetStatus);
    *info = KBDINFO{};
    info->cb = sizeof(KBDINFO);
    info->fsMask = state().fs_mask;
    return 0;
}

USHORT KbdSetStatus(KBDINFO *info, HKBD kbd) {
    FakeCall &call = record(FakeService::KbdSetStatus, kbd);
    if (info != nullptr)
        call.kbd = *info;
    if (info == nullptr)
        return call.status = CONHUE_ERROR_KBD_PARAMETER;
    if (refused(FakeService::KbdSetStatus))
        return call.status = refusal_status(FakeService::KbdSetStatus);
    // Only the mask is kept; the other fields of the caller's record appear in the call record
    // alone.
    state().fs_mask = info->fsMask;
    return 0;
}

USHORT KbdCharIn(KBDKEYINFO *key, USHORT wait, HKBD kbd) {
    // The hook runs before the call is recorded. It may push the key this read then finds, and it
    // may call services itself: their records come first and cannot invalidate the reference taken
    // below.
    if (state().key_read_hook)
        state().key_read_hook();
    FakeCall &call = record(FakeService::KbdCharIn, kbd);
    call.wait = wait;
    /* An empty queue fails rather than waits, so a test can never hang here. */
    if (key == nullptr)
        return call.status = CONHUE_ERROR_KBD_PARAMETER;
    // The refusal is asked for first, so it is used up even when the queue is empty. A refused
    // read leaves the queued key for the next one.
    if (refused(FakeService::KbdCharIn) || state().keys.empty())
        return call.status = CONHUE_ERROR_KBD_READ;
    const Key next = state().keys.front();
    state().keys.pop_front();
    *key = KBDKEYINFO{};
    key->chChar = next.ch;
    key->chScan = next.scan;
    key->fbStatus = KBDTRF_FINAL_CHAR_IN;
    return 0;
}

USHORT KbdPeek(KBDKEYINFO *key, HKBD kbd) {
    FakeCall &call = record(FakeService::KbdPeek, kbd);
    if (key == nullptr)
        return call.status = CONHUE_ERROR_KBD_PARAMETER;
    if (refused(FakeService::KbdPeek))
        return call.status = refusal_status(FakeService::KbdPeek);
    *key = KBDKEYINFO{};
    // The key stays queued for KbdCharIn. Unlike a read, a peek at an empty queue succeeds, and
    // the cleared record with no final-character flag tells the caller there is none.
    if (!state().keys.empty()) {
        key->chChar = state().keys.front().ch;
        key->chScan = state().keys.front().scan;
        key->fbStatus = KBDTRF_FINAL_CHAR_IN;
    }
    return 0;
}

APIRET DosBeep(ULONG frequency, ULONG duration) {
    FakeCall &call = record(FakeService::DosBeep, 0);
    call.frequency = frequency;
    call.duration = duration;
    if (refused(FakeService::DosBeep))
        return call.status = refusal_status(FakeService::DosBeep);
    return 0;
}

int platform_release_terminal(void) {
    FakeCall &call = record(FakeService::platform_release_terminal, 0);
    if (refused(FakeService::platform_release_terminal))
        call.status = refusal_status(FakeService::platform_release_terminal);
    return call.status == 0 ? 0 : kLendingFailed;
}

int platform_reclaim_terminal(void) {
    FakeCall &call = record(FakeService::platform_reclaim_terminal, 0);
    if (refused(FakeService::platform_reclaim_terminal))
        call.status = refusal_status(FakeService::platform_reclaim_terminal);
    return call.status == 0 ? 0 : kLendingFailed;
}

int platform_terminal_usable(char *reason, int size) {
    FakeCall &call = record(FakeService::platform_terminal_usable, 0);
    call.reason_given = reason != nullptr;
    call.reason_size = size;
    const std::string &refusal = state().terminal_refusal;
    // The text set by fake_set_terminal_refusal alone decides the answer; the refusal counts are
    // not consulted.
    if (refusal.empty())
        return 1;
    if (reason != nullptr && size > 0) {
        // Leaves room for the terminator: a six-letter reason in a buffer of 4 is cut to three
        // letters and a zero byte. A size of 1 gives an empty string.
        const std::size_t length = std::min(refusal.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(reason, refusal.data(), length);
        reason[length] = '\0';
    }
    return 0;
}

} // extern "C"

const char *fake_service_name(FakeService service) {
    // Looked up by enumerator value, so the names must stand in the order of FakeService. Too many
    // would not compile, but one too few would leave a null pointer at the end.
    static const char *const names[kServiceCount] = {
        "VioGetMode",
        "VioSetMode",
        "VioGetCurPos",
        "VioSetCurPos",
        "VioReadCellStr",
        "VioWrtCharStrAtt",
        "VioWrtNCell",
        "VioScrollUp",
        "VioScrollDn",
        "VioSetCurType",
        "KbdGetStatus",
        "KbdSetStatus",
        "KbdCharIn",
        "KbdPeek",
        "DosBeep",
        "platform_release_terminal",
        "platform_reclaim_terminal",
        "platform_terminal_usable",
    };
    return names[static_cast<int>(service)];
}

void fake_reset() {
    set_defaults(state());
}

void fake_set_terminal_refusal(const std::string &reason) {
    state().terminal_refusal = reason;
}

void fake_refuse_always(FakeService service) {
    state().refusals[static_cast<int>(service)] = kRefuseAlways;
}

void fake_refuse_next(FakeService service, int calls) {
    // Replaces any earlier count rather than adding to it. The clamp turns a negative number into
    // no refusals, as -1 would otherwise mean refusing for good.
    state().refusals[static_cast<int>(service)] = std::max(calls, 0);
}

void fake_accept(FakeService service) {
    state().refusals[static_cast<int>(service)] = 0;
}

// Sizes add up until fake_reset; fake_accept does not remove them. They bind VioSetMode only, so a
// test can still set such a size with fake_set_mode.
void fake_refuse_mode_size(USHORT col, USHORT row) {
    state().refused_sizes.emplace_back(col, row);
}

void fake_set_mode(UCHAR fb_type, UCHAR color, USHORT col, USHORT row, USHORT vres) {
    FakeState &s = state();
    // Compared before the new size is stored. Setting the size already in use keeps the text and
    // the cursor; a change of either dimension blanks the screen.
    const bool resized = s.mode.col != col || s.mode.row != row;
    s.mode.fbType = fb_type;
    s.mode.color = color;
    s.mode.col = col;
    s.mode.row = row;
    s.mode.hres = static_cast<USHORT>(col * 9);
    s.mode.vres = vres;
    if (resized)
        resize_screen(s);
}

VIOMODEINFO fake_mode() {
    return state().mode;
}

int fake_cols() {
    return state().mode.col;
}
int fake_rows() {
    return state().mode.row;
}

// Off the screen this gives 0, which a cell may also hold, so 0 alone does not prove the position
// is outside.
UCHAR fake_glyph(int col, int row) {
    return on_screen(col, row) ? state().cells[cell_index(col, row)] : 0;
}

UCHAR fake_attr(int col, int row) {
    return on_screen(col, row) ? state().cells[cell_index(col, row) + 1] : 0;
}

void fake_put_cell(int col, int row, UCHAR glyph, UCHAR attr) {
    if (!on_screen(col, row))
        return;
    state().cells[cell_index(col, row)] = glyph;
    state().cells[cell_index(col, row) + 1] = attr;
}

// Has one character per column, trailing blanks included, so a comparison must allow for the full
// width. A row off the screen gives as many zero characters.
std::string fake_row_text(int row) {
    std::string text;
    for (int col = 0; col < fake_cols(); ++col)
        text += static_cast<char>(fake_glyph(col, row));
    return text;
}

void fake_set_cursor(int col, int row) {
    if (!on_screen(col, row))
        return;
    state().cursor_col = col;
    state().cursor_row = row;
}

int fake_cursor_col() {
    return state().cursor_col;
}
int fake_cursor_row() {
    return state().cursor_row;
}
VIOCURSORINFO fake_cursor_shape() {
    return state().cursor_shape;
}

void fake_push_key(UCHAR ch, UCHAR scan) {
    state().keys.push_back(Key{ch, scan});
}

// Stays in place for every later KbdCharIn until it is replaced or fake_reset drops it; an empty
// function turns it off.
void fake_set_key_read_hook(std::function<void()> hook) {
    state().key_read_hook = std::move(hook);
}

std::size_t fake_keys_queued() {
    return state().keys.size();
}
void fake_set_fs_mask(USHORT fs_mask) {
    state().fs_mask = fs_mask;
}
USHORT fake_fs_mask() {
    return state().fs_mask;
}

// This is the live list, not a copy: later service calls add to it and may invalidate iterators
// and references to its elements. fake_calls_of returns copies that stay valid.
const std::vector<FakeCall> &fake_calls() {
    return state().calls;
}

std::vector<FakeCall> fake_calls_of(FakeService service) {
    std::vector<FakeCall> found;
    for (const FakeCall &call : state().calls)
        if (call.service == service)
            found.push_back(call);
    return found;
}

std::size_t fake_count(FakeService service) {
    return fake_calls_of(service).size();
}

// Forgets the records only, so a test can drop those of its preparation and keep the screen, keys
// and pending refusals.
void fake_clear_calls() {
    state().calls.clear();
}
