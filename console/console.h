/* SPDX-License-Identifier: MIT */
/* The text console: windows, cursor, attributes, clearing, scrolling, cursor shape,
 * a writer with wrapping and scrolling, printf-style output and single-key input.
 *
 * Usable from C89 and C++98 on. The console draws only through the platform services of
 * platform.h (beside this header), so any program or test that defines those can use it.
 * No function reports an error except con_read_char and con_printf (-1); what does not fit
 * is refused silently, as each group below says. Single-threaded; nothing is locked.
 *
 * Coordinates come in three kinds, and each function names its own:
 * - 0-based absolute: column 0, row 0 is the screen's top-left cell (console_state's window,
 *   con_set_cursor, con_cursor_col/row, con_scroll);
 * - 1-based absolute: column 1, row 1 is the top-left cell (con_window);
 * - 1-based window-relative: (1, 1) is the current window's top-left cell (con_goto).
 *
 * A text attribute is one byte: bits 0-3 the foreground colour 0-15 (bit 3 makes it bright:
 * 8-15 are the bright forms of 0-7), bits 4-6 the background colour 0-7, bit 7 blink.
 * Colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
 * 8 dark grey, 9 light blue, 10 light green, 11 light cyan, 12 light red, 13 light magenta,
 * 14 yellow, 15 white (named below as CON_BLACK to CON_BRIGHTWHITE). 0x1E is yellow on blue:
 * CON_ATTRIBUTE(CON_YELLOW, CON_BLUE). */
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include <stdint.h>

/* CONHUE_VERSION ("1.0.0") and CONHUE_VERSION_MAJOR, _MINOR, _PATCH: the version this header
 * belongs to. */
#include "conhue_version.h"

/* Lets the compiler check con_printf's arguments against its format, as it does printf's
 * (-Wformat); nothing on a compiler without the attribute. */
#if defined(__GNUC__) || defined(__clang__)
#define CONHUE_PRINTF_FORMAT(format_index, first_argument)                                         \
    __attribute__((__format__(__printf__, format_index, first_argument)))
#else
#define CONHUE_PRINTF_FORMAT(format_index, first_argument)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The current text window (0-based absolute, corners included), the attribute that
 * output uses, the attribute the start-up found and the screen's size. Read it freely;
 * change it only through the functions below. */
typedef struct ConsoleState {
    uint8_t win_left, win_top, win_right, win_bottom;
    uint8_t attribute, normal_attribute;
    uint8_t screen_rows, screen_cols;
} ConsoleState;

extern ConsoleState console_state; /* all zero at load, filled by con_startup */
/* Rows the writer moves down when output passes the window's right edge: 1 (at load)
 * continues on the next row; 0 goes back to the left edge of the same row and writes over
 * it, which fills a row to its last cell, the screen's last row included, without scrolling. */
extern int32_t wrap_line_advance; /* rows moved down on a wrap; 1 at load */

/* The 16 text colours by the designer's names, numbered as the attribute byte holds them.
 * CON_WHITE is the light grey of a fresh screen; CON_BRIGHTWHITE is white. */
enum {
    CON_BLACK,
    CON_BLUE,
    CON_GREEN,
    CON_CYAN,
    CON_RED,
    CON_MAGENTA,
    CON_BROWN,
    CON_WHITE, /* 7: shows light grey */
    CON_DARKGRAY,
    CON_LIGHTBLUE,
    CON_LIGHTGREEN,
    CON_LIGHTCYAN,
    CON_LIGHTRED,
    CON_LIGHTMAGENTA,
    CON_YELLOW,
    CON_BRIGHTWHITE /* 15: shows white */
};

/* Attribute bit 7: the cell blinks (a terminal that cannot blink shows a bright background). */
#define CON_BLINK 0x80

/* The attribute byte of a foreground colour (0-15) on a background colour (0-7; the bright
 * forms 8-15 give their dark one). Add CON_BLINK for a blinking cell. */
#define CON_ATTRIBUTE(foreground, background) ((((background)&7) << 4) | ((foreground)&15))

/* What con_read_char returns after the 0 of an extended key: its scan code. */
enum {
    CON_KEY_F1 = 59,
    CON_KEY_F2 = 60,
    CON_KEY_F3 = 61,
    CON_KEY_F4 = 62,
    CON_KEY_F5 = 63,
    CON_KEY_F6 = 64,
    CON_KEY_F7 = 65,
    CON_KEY_F8 = 66,
    CON_KEY_F9 = 67,
    CON_KEY_F10 = 68,
    CON_KEY_F11 = 133,
    CON_KEY_F12 = 134,
    CON_KEY_HOME = 71,
    CON_KEY_UP = 72,
    CON_KEY_PGUP = 73,
    CON_KEY_LEFT = 75,
    CON_KEY_RIGHT = 77,
    CON_KEY_END = 79,
    CON_KEY_DOWN = 80,
    CON_KEY_PGDN = 81,
    CON_KEY_INS = 82,
    CON_KEY_DEL = 83
};

/* Ordinary keys, which con_read_char returns as themselves. */
enum { CON_KEY_BACKSPACE = 8, CON_KEY_TAB = 9, CON_KEY_ENTER = 13, CON_KEY_ESC = 27 };

enum { CURSOR_HIDDEN = 0, CURSOR_SOLID = 1, CURSOR_NORMAL = 2 };
enum { SCROLL_UP = 0, SCROLL_DOWN = 1 };

/* Runs by itself once before main (the link option -Wl,--undefined=con_startup, which the
 * pkg-config file and the CMake targets carry, keeps it in a static link); callable
 * directly (tests do). It asks the platform for the video mode (a graphics mode is switched
 * to text), records the screen size, makes the window the whole screen and takes the
 * attribute, and normal_attribute, from the cell under the cursor without its blink bit.
 * If the mode cannot be read: an 80 x 25 screen and attribute 7. */
void con_startup(void);

/* Windows and the cursor.
 * con_window: the text window from its corners in 1-based screen coordinates, corners
 *   included. Accepted only if 1 <= left <= right <= screen_cols and 1 <= top <= bottom <=
 *   screen_rows; the cursor then moves to the window's top-left cell (also when the window
 *   is the one already set). Refused: nothing changes, and output goes on in the old window.
 * con_goto: the cursor to column x, row y of the current window, 1-based, (1, 1) being its
 *   top-left cell. A position outside the window is ignored: the cursor stays.
 * con_set_cursor: the cursor to 0-based absolute column and row; no check of its own (the
 *   platform refuses a cell off the screen and the cursor stays).
 * con_cursor_col, con_cursor_row: the cursor's 0-based absolute column and row, whatever the
 *   window (0 if the platform cannot tell).
 * The cursor is the only record of where output goes on: every function that writes starts
 * at it and leaves it behind what it wrote. */
void con_window(int left, int top, int right, int bottom);
void con_goto(int x, int y);
void con_set_cursor(int col, int row);
int con_cursor_col(void);
int con_cursor_row(void);

/* The attribute later output, clearing and scrolling use; none of these touches the screen.
 * con_set_attribute: the low 8 bits of a.
 * con_set_foreground: bits 0-3 (colour) and bit 7 (blink) from c, the background kept:
 *   128 + n is colour n blinking.
 * con_set_background: the low 3 bits of c as the background; foreground and blink kept.
 * con_high_intensity, con_low_intensity: set or clear bit 3 (bright foreground).
 * con_normal_intensity: back to normal_attribute, the attribute the start-up found. */
void con_set_attribute(int a);
void con_set_foreground(int c);
void con_set_background(int c);
void con_high_intensity(void);
void con_low_intensity(void);
void con_normal_intensity(void);

/* The writer. con_write writes count bytes (NUL included; no terminator needed) at the
 * cursor in the current attribute, inside the current window. Four bytes are control
 * characters:
 *   7 bell: a tone (3000 Hz, 100 ms); takes no cell, the cursor stays;
 *   8 backspace: one column left, not past the window's left edge; erases nothing;
 *   10 line feed: one row down, same column;
 *   13 carriage return: back to the window's left column.
 * So "\r\n" starts the next line, and "\n" alone does not: "one\ntwo\nthree\n" prints as
 * a staircase.
 * Every other byte (0, tab, escape, 128-255 included) is a glyph of the PC character set
 * (code page 437) in one cell. Past the window's right edge output goes on at its left edge,
 * wrap_line_advance rows down; below its bottom row the window scrolls up one line, the new
 * line blank in the current attribute (with wrap_line_advance 1, a character written into
 * the bottom-right cell scrolls at once). A cursor outside the window is used as it stands.
 * Returns the last byte processed, 0-255 (0 for a count of 0): not a status. context is
 * not used; it lets the writer serve as the sink of a formatter.
 * con_put_char: one byte (the low 8 bits of c) through con_write; returns its value.
 * con_printf: printf-style output through the writer. Conversions d i o u x X c s p n and
 *   %%, with the flags - + space # 0, field width and precision (also as *) and the size
 *   modifiers hh h l ll j z t L. A format valid in C prints as the C library's printf prints
 *   it, except that %lc and %ls print a wide character outside ASCII as '?'. Outside C the
 *   console's own rules hold: an unknown directive (%y, %'d, %hld) is printed as it stands
 *   and takes no argument; %% with flags, width or precision prints one percent sign and
 *   takes no argument, not even for a * (the C library takes one); a width or precision
 *   written in the format past INT_MAX, which the C library refuses with -1, counts as
 *   INT_MAX + 1, so the result is -1 only where that makes the output too long.
 *   The output reaches the writer in pieces of at most 80 characters, in order, each one
 *   con_write call (81 characters are two calls: 80, then 1; an empty output makes none).
 *   Each call starts at the cursor and leaves it behind its piece, so the next piece goes on
 *   from there and the split does not show. It shows only when a piece ends at a position
 *   the cursor cannot hold, off the screen (wrap_line_advance can carry output above the
 *   screen's top row, or below its bottom row faster than the window's scrolls bring it
 *   back): the cursor then stays where that piece started, and the next piece starts from
 *   where the cursor really is. Returns the number of characters produced, or -1 when the
 *   output would pass INT_MAX characters (the first INT_MAX are written, formatting stops
 *   there). A piece ending in a NUL byte, as from %c of 0, is no failure: con_write returns
 *   that 0 as the piece's last byte, and the piece is written in full. The floating-point
 *   conversions (e E f F g G a A) are not available: reaching one ends the process with
 *   status 1 and the message "printf : floating point formats not linked" on standard
 *   error, and the characters of the piece not yet handed over are not written. Nothing
 *   warns at compile time (-Wformat takes %f with a double as valid). */
int con_write(const char *text, int count, void *context);
int con_put_char(int c);
int con_printf(const char *format, ...) CONHUE_PRINTF_FORMAT(1, 2);

/* Clearing, scrolling and the cursor's shape. A blank is a space in the current attribute.
 * con_clear_window: fills the current window with blanks; the cursor to its top-left cell.
 * con_scroll: moves the rectangle left..right, top..bottom (0-based absolute, corners
 *   included; not tied to the window) up (SCROLL_UP) or down (SCROLL_DOWN) by lines; the
 *   lines that come free are blank, and lines 0 blanks the whole rectangle. Another
 *   direction does nothing. The cursor does not move.
 * con_set_cursor_shape: CURSOR_HIDDEN, CURSOR_SOLID (the whole character cell) or
 *   CURSOR_NORMAL (an underline: the cell's last two scan lines, the last one on cells of 8
 *   lines or fewer). Another value does nothing. The cursor stays where it is. */
void con_clear_window(void);
void con_scroll(uint8_t direction, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
                uint8_t lines);
void con_set_cursor_shape(int shape);

/* Keys.
 * con_read_char: waits for one keystroke and returns it, without echo: a character code
 *   1-255 for an ordinary key (Esc 27, Enter 13, Backspace 8, Tab 9, Ctrl+A 1), or 0 for an
 *   extended key, whose scan code (0-255) the next call returns at once without waiting:
 *   Up is 0 then 72, Down 0 then 80, F1 0 then 59 (conhue(3) lists the codes). -1 if the
 *   keyboard read fails; nothing is pending after that. While it waits the keyboard is in
 *   raw mode (Ctrl+C arrives as 3) with echo off; its mode is put back before it returns.
 * con_key_waiting: without waiting, 64 when a keystroke is ready and 0 when none is (or the
 *   platform cannot tell); removes nothing. It sees only the keyboard, not a scan code
 *   con_read_char still holds. */
int con_read_char(void);
int con_key_waiting(void);

/* Lending the terminal to a child (a command run with system(), popen() or exec).
 * con_release_terminal: the terminal as it was before the program took it (its modes, the
 *   shell's screen, a visible cursor), standard output and error writing to it directly.
 *   Until the reclaim no frame is sent and no key is read: the console's calls change only
 *   the screen kept in memory, and con_read_char returns -1.
 * con_reclaim_terminal: the terminal taken again and the program's whole screen repainted,
 *   without a key.
 * Each returns 0; a release while the terminal is not the program's (not yet taken, or lent
 * already), or a reclaim while it is not lent, does nothing and returns 0; -1 when the
 * terminal cannot be reached. */
int con_release_terminal(void);
int con_reclaim_terminal(void);

/* Asking first: 1 when the console can take the terminal here (there is one to draw on and
 * read from, its type is known and can move the cursor, TEXT_MODE is valid); otherwise 0,
 * and the reason the first call that draws or reads a key would print before ending the
 * process (without the program's name and newline) is copied into reason, at most size
 * bytes with the terminating NUL (reason may be null). Takes nothing and changes nothing:
 * no mode, no locale, not the terminfo library's current terminal. After the take it
 * answers 1. A shortage of descriptors at the take itself cannot be foreseen. */
int con_terminal_usable(char *reason, int size);

/* The library's version, "MAJOR.MINOR.PATCH": that of the library the program runs with,
 * where CONHUE_VERSION is that of the header it was compiled with. */
const char *con_version(void);

#ifdef __cplusplus
}
#endif

#endif
