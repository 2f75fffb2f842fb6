/* SPDX-License-Identifier: MIT */
/* The platform's video, keyboard and speaker services, as the console calls them.
 *
 * On Linux these are provided by the terminal stand-in (the platform library); in tests by
 * a recording fake. Names, record layouts and argument orders are the platform's own,
 * so the console reads like a program written for it. Every service returns 0 on
 * success and another value on failure (the codes below).
 *
 * To run the console on another backend, link it with your own definitions of all eighteen
 * functions below (C linkage) instead of the platform library. The handle is always
 * CONHUE_DEFAULT_HANDLE (0); coordinates are 0-based rows and columns. What the console relies on:
 * - VioGetMode fills at most cb bytes: a text mode (fbType bit VGMT_GRAPHICS clear), col
 *   and row the screen's size (1-255 each), vres / row the cell height in scan lines.
 *   VioSetMode is called only when VioGetMode reports a graphics mode.
 * - VioGetCurPos / VioSetCurPos keep the one cursor; VioSetCurPos refuses a cell off the
 *   screen. VioReadCellStr copies character and attribute bytes from a cell on.
 * - VioWrtCharStrAtt and VioWrtNCell write along the row and on at the next row's start,
 *   stopping at the screen's end; no byte is a control character. VioScrollUp/Dn move a
 *   rectangle by lines and fill what comes free with the cell; lines at least the
 *   rectangle's height fill it all. VioSetCurType: attr CONHUE_CURSOR_ATTR_HIDDEN (0xFFFF)
 *   hides the cursor, anything else (the console gives CONHUE_CURSOR_ATTR_VISIBLE) shows
 *   scan lines yStart to cEnd.
 * - KbdCharIn with IO_WAIT waits for one keystroke: chChar its character (0 or 0xE0 for an
 *   extended key), chScan its scan code, fbStatus with KBDTRF_FINAL_CHAR_IN. KbdPeek
 *   returns at once and removes nothing. KbdGetStatus / KbdSetStatus read and set fsMask
 *   (KEYBOARD_ECHO_OFF | KEYBOARD_BINARY_MODE while the console reads).
 * - DosBeep sounds a tone of that frequency (Hz) for that long (ms); it may do nothing. */
#ifndef CONSOLE_PLATFORM_H
#define CONSOLE_PLATFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t UCHAR;
typedef uint16_t USHORT;
typedef uint16_t HVIO;
typedef uint16_t HKBD;
typedef uint32_t ULONG;
typedef uint32_t APIRET;

#pragma pack(push, 1)

typedef struct VIOMODEINFO {
    USHORT cb;
    UCHAR fbType;
    UCHAR color;
    USHORT col;
    USHORT row;
    USHORT hres;
    USHORT vres;
    UCHAR fmt_ID;
    UCHAR attrib;
    ULONG buf_addr;
    ULONG buf_length;
    ULONG full_length;
    ULONG partial_length;
    ULONG ext_data_addr;
} VIOMODEINFO;

typedef struct VIOCURSORINFO {
    USHORT yStart;
    USHORT cEnd;
    USHORT cx;
    USHORT attr;
} VIOCURSORINFO;

typedef struct KBDINFO {
    USHORT cb;
    USHORT fsMask;
    USHORT chTurnAround;
    USHORT fsInterim;
    USHORT fsState;
} KBDINFO;

typedef struct KBDKEYINFO {
    UCHAR chChar;
    UCHAR chScan;
    UCHAR fbStatus;
    UCHAR bNlsShift;
    USHORT fsState;
    ULONG time;
} KBDKEYINFO;

#pragma pack(pop)

/* The records' sizes checked where the language can say so; before C11 and C++11 an array
 * of negative size stands in for the assertion. */
#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert(sizeof(VIOMODEINFO) == 34, "VIOMODEINFO must keep the platform's layout");
static_assert(sizeof(VIOCURSORINFO) == 8, "VIOCURSORINFO must keep the platform's layout");
static_assert(sizeof(KBDINFO) == 10, "KBDINFO must keep the platform's layout");
static_assert(sizeof(KBDKEYINFO) == 10, "KBDKEYINFO must keep the platform's layout");
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(VIOMODEINFO) == 34, "VIOMODEINFO must keep the platform's layout");
_Static_assert(sizeof(VIOCURSORINFO) == 8, "VIOCURSORINFO must keep the platform's layout");
_Static_assert(sizeof(KBDINFO) == 10, "KBDINFO must keep the platform's layout");
_Static_assert(sizeof(KBDKEYINFO) == 10, "KBDKEYINFO must keep the platform's layout");
#else
typedef char conhue_viomodeinfo_layout[sizeof(VIOMODEINFO) == 34 ? 1 : -1];
typedef char conhue_viocursorinfo_layout[sizeof(VIOCURSORINFO) == 8 ? 1 : -1];
typedef char conhue_kbdinfo_layout[sizeof(KBDINFO) == 10 ? 1 : -1];
typedef char conhue_kbdkeyinfo_layout[sizeof(KBDKEYINFO) == 10 ? 1 : -1];
#endif

/* fbType: set for a graphics mode, clear for a text mode. */
#define VGMT_GRAPHICS 0x02

/* KBDINFO.fsMask bits. */
#define KEYBOARD_ECHO_ON 0x0001
#define KEYBOARD_ECHO_OFF 0x0002
#define KEYBOARD_BINARY_MODE 0x0004
#define KEYBOARD_ASCII_MODE 0x0008

/* KbdCharIn wait flag. */
#define IO_WAIT 0
#define IO_NOWAIT 1

/* KBDKEYINFO.fbStatus: a complete keystroke is there. */
#define KBDTRF_FINAL_CHAR_IN 0x40

/* The words both sides share beyond the platform's own. Prefixed, as this header is
 * included by programs that have names of their own. */

/* The one screen and keyboard: every HVIO and HKBD passed is this handle. */
enum { CONHUE_DEFAULT_HANDLE = 0 };

/* VIOCURSORINFO.attr: HIDDEN hides the cursor; any other value shows it, and the console
 * gives VISIBLE for a cursor it shows. */
enum { CONHUE_CURSOR_ATTR_HIDDEN = 0xFFFF, CONHUE_CURSOR_ATTR_VISIBLE = 1 };

/* The normal attribute: light grey on black, what a fresh text screen is filled with and what
 * the console falls back to when it cannot read one. */
enum { CONHUE_ATTR_NORMAL = 0x07 };

/* The parts of a cell's attribute byte. */
enum {
    CONHUE_ATTR_FOREGROUND = 0x0F, /* bits 0-3: the foreground colour 0-15 */
    CONHUE_ATTR_INTENSITY = 0x08,  /* bit 3: the bright forms 8-15 of colours 0-7 */
    CONHUE_ATTR_BACKGROUND = 0x70, /* bits 4-6: the background colour 0-7 */
    CONHUE_ATTR_BACKGROUND_SHIFT = 4,
    CONHUE_ATTR_BLINK = 0x80 /* bit 7 */
};

/* What a service returns when it refuses, and then it changes nothing. The video codes are
 * the platform's own numbers and names; the others are this stand-in's. */
enum {
    ERROR_VIO_MODE = 355,              /* a mode that cannot be set */
    ERROR_VIO_ROW = 358,               /* a row off the screen */
    ERROR_VIO_COL = 359,               /* a column off the screen */
    ERROR_VIO_INVALID_PARMS = 421,     /* a null pointer or an inverted rectangle */
    ERROR_VIO_INVALID_HANDLE = 436,    /* a handle other than CONHUE_DEFAULT_HANDLE */
    ERROR_VIO_INVALID_LENGTH = 438,    /* a record's cb too short */
    CONHUE_ERROR_VIO_BUSY = 1000,      /* called from a signal handler that interrupted a
                                          video service of the same thread: nothing done */
    CONHUE_ERROR_BEEP_FREQUENCY = 395, /* DosBeep: a frequency outside 37-32767 Hz */
    CONHUE_ERROR_KBD_PARAMETER = 1,    /* a null pointer */
    CONHUE_ERROR_KBD_MASK = 2,         /* KbdSetStatus: both of a pair of fsMask bits */
    CONHUE_ERROR_KBD_READ = 3          /* KbdCharIn, KbdPeek: the keyboard could not be read */
};

USHORT VioGetMode(VIOMODEINFO *mode, HVIO vio);
USHORT VioSetMode(VIOMODEINFO *mode, HVIO vio);
USHORT VioGetCurPos(USHORT *row, USHORT *col, HVIO vio);
USHORT VioSetCurPos(USHORT row, USHORT col, HVIO vio);
USHORT VioReadCellStr(UCHAR *cells, USHORT *length, USHORT row, USHORT col, HVIO vio);
USHORT VioWrtCharStrAtt(const char *chars, USHORT length, USHORT row, USHORT col, const UCHAR *attr,
                        HVIO vio);
USHORT VioWrtNCell(const UCHAR *cell, USHORT count, USHORT row, USHORT col, HVIO vio);
USHORT VioScrollUp(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio);
USHORT VioScrollDn(USHORT top, USHORT left, USHORT bottom, USHORT right, USHORT lines,
                   const UCHAR *cell, HVIO vio);
USHORT VioSetCurType(VIOCURSORINFO *cursor, HVIO vio);
USHORT KbdGetStatus(KBDINFO *info, HKBD kbd);
USHORT KbdSetStatus(KBDINFO *info, HKBD kbd);
USHORT KbdCharIn(KBDKEYINFO *key, USHORT wait, HKBD kbd);
USHORT KbdPeek(KBDKEYINFO *key, HKBD kbd);
APIRET DosBeep(ULONG frequency, ULONG duration);

/* Services of our own, beyond the platform's, behind the console's functions of the same
 * names (con_release_terminal, con_reclaim_terminal, con_terminal_usable in console.h): a
 * backend defines these three too.
 * platform_release_terminal: the terminal as it was before the take, for a command the
 *   program runs; 0, or -1 when the terminal cannot be reached. Nothing (0) while it is not
 *   the program's.
 * platform_reclaim_terminal: the terminal taken again and the whole screen shown; 0, or -1.
 *   Nothing (0) while it is not lent.
 * platform_terminal_usable: 1 when the terminal can be taken (or is taken); otherwise 0 and
 *   the reason the take would give, NUL-terminated in at most size bytes of reason (which
 *   may be null). Takes and changes nothing. */
int platform_release_terminal(void);
int platform_reclaim_terminal(void);
int platform_terminal_usable(char *reason, int size);

#ifdef __cplusplus
}
#endif

#endif
