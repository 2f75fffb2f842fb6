// SPDX-License-Identifier: MIT
/* A recording fake of the platform services for console tests.
 *
 * It defines every function of console/platform.h (the platform's services and our own)
 * over an in-memory text screen with the
 * platform's semantics, records each call in order with its arguments (and copies of the
 * bytes passed by address), and lets a test refuse services, choose the video mode, refuse
 * mode sizes and queue keystrokes. All state is created on first use, so the console's
 * start-up, which runs before main, can already call into it. */
#ifndef TESTS_SUPPORT_FAKE_PLATFORM_H
#define TESTS_SUPPORT_FAKE_PLATFORM_H

#include "console/platform.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum class FakeService {
    VioGetMode,
    VioSetMode,
    VioGetCurPos,
    VioSetCurPos,
    VioReadCellStr,
    VioWrtCharStrAtt,
    VioWrtNCell,
    VioScrollUp,
    VioScrollDn,
    VioSetCurType,
    KbdGetStatus,
    KbdSetStatus,
    KbdCharIn,
    KbdPeek,
    DosBeep,
    /* The services of our own beyond the platform's. */
    platform_release_terminal,
    platform_reclaim_terminal,
    platform_terminal_usable,
};

const char *fake_service_name(FakeService service);

/* One recorded call. Only the fields the service takes are set; the others stay zero. */
struct FakeCall {
    FakeService service = FakeService::VioGetMode;
    USHORT status = 0;                                          /* what the fake returned */
    USHORT handle = 0;                                          /* video or keyboard handle */
    USHORT row = 0, col = 0;                                    /* start cell or cursor position */
    USHORT top = 0, left = 0, bottom = 0, right = 0, lines = 0; /* scrolls */
    USHORT length = 0;                 /* string length, cell count, or the read length passed in */
    USHORT wait = 0;                   /* KbdCharIn's wait flag */
    std::string chars;                 /* VioWrtCharStrAtt: the characters passed */
    UCHAR attr = 0;                    /* VioWrtCharStrAtt: the attribute byte passed */
    UCHAR cell[2] = {0, 0};            /* VioWrtNCell, VioScrollUp/Dn: the cell passed */
    VIOMODEINFO mode{};                /* VioGetMode, VioSetMode: the record as passed in */
    VIOCURSORINFO cursor{};            /* VioSetCurType: the record passed */
    KBDINFO kbd{};                     /* KbdGetStatus, KbdSetStatus: the record as passed in */
    ULONG frequency = 0, duration = 0; /* DosBeep */
    bool reason_given = false;         /* platform_terminal_usable: reason was not null */
    int reason_size = 0;               /* platform_terminal_usable: size passed */
};

/* Back to: 80x25 text mode, colour 4, vres 400, blank screen (space, 0x07), cursor 0,0,
 * cursor shape zero, no refusals, no refused mode sizes, empty key queue, fsMask echo on
 * and ASCII mode, empty record. */
void fake_reset();

/* Refusals. A refused call records itself with the status the service returns for it (a
 * code of console/platform.h) and changes nothing. */
void fake_refuse_always(FakeService service);
void fake_refuse_next(FakeService service, int calls); /* the next `calls` calls only */
void fake_accept(FakeService service);                 /* undo either */
void fake_refuse_mode_size(USHORT col, USHORT row);    /* VioSetMode refuses this size */

/* What platform_terminal_usable answers: usable for an empty reason (after fake_reset),
 * otherwise not, with that reason. A refusal of the release or reclaim returns -1. */
void fake_set_terminal_refusal(const std::string &reason);

/* The mode VioGetMode reports. Changing the size blanks the screen and homes the cursor. */
void fake_set_mode(UCHAR fb_type, UCHAR color, USHORT col, USHORT row, USHORT vres);
VIOMODEINFO fake_mode();

/* The screen. Cells outside it read as 0. */
int fake_cols();
int fake_rows();
UCHAR fake_glyph(int col, int row);
UCHAR fake_attr(int col, int row);
void fake_put_cell(int col, int row, UCHAR glyph, UCHAR attr);
std::string fake_row_text(int row); /* the row's glyphs, full width */
void fake_set_cursor(int col, int row);
int fake_cursor_col();
int fake_cursor_row();
VIOCURSORINFO fake_cursor_shape(); /* the last shape VioSetCurType applied */

/* The keyboard. */
void fake_push_key(UCHAR ch, UCHAR scan);
std::size_t fake_keys_queued();
void fake_set_fs_mask(USHORT fs_mask);
USHORT fake_fs_mask();
/* Called at the start of every KbdCharIn, before it is recorded: lets a test look at the
 * screen each time the program waits for a key. Cleared by fake_reset; nullptr clears it. */
void fake_set_key_read_hook(std::function<void()> hook);

/* The record. */
const std::vector<FakeCall> &fake_calls();
std::vector<FakeCall> fake_calls_of(FakeService service);
std::size_t fake_count(FakeService service);
void fake_clear_calls();

#endif
