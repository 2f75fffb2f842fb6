/* The text console: windows, cursor, attributes, clearing, scrolling, cursor shape,
 * a writer with wrapping and scrolling, printf-style output and single-key input.
 *
 * Usable from C11 and C++17. The console draws only through the platform services of
 * console/platform.h, so any program or test that defines those can use it. */
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The current text window (0-based absolute, corners included), the attribute that
 * output uses, the attribute the start-up found and the screen's size. */
typedef struct ConsoleState {
    uint8_t win_left, win_top, win_right, win_bottom;
    uint8_t attribute, normal_attribute;
    uint8_t screen_rows, screen_cols;
} ConsoleState;

extern ConsoleState console_state; /* all zero at load, filled by con_startup */
extern int32_t wrap_line_advance;  /* rows moved down on a wrap; 1 at load */

enum { CURSOR_HIDDEN = 0, CURSOR_SOLID = 1, CURSOR_NORMAL = 2 };
enum { SCROLL_UP = 0, SCROLL_DOWN = 1 };

/* Runs by itself once before main; callable directly (tests do). */
void con_startup(void);

void con_window(int left, int top, int right, int bottom);
void con_goto(int x, int y);
void con_set_cursor(int col, int row);
int con_cursor_col(void);
int con_cursor_row(void);

void con_set_attribute(int a);
void con_set_foreground(int c);
void con_set_background(int c);
void con_high_intensity(void);
void con_low_intensity(void);
void con_normal_intensity(void);

int con_write(const char *text, int count, void *context);
int con_put_char(int c);
int con_printf(const char *format, ...);

void con_clear_window(void);
void con_scroll(uint8_t direction, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
                uint8_t lines);
void con_set_cursor_shape(int shape);

int con_read_char(void);
int con_key_waiting(void);

#ifdef __cplusplus
}
#endif

#endif
