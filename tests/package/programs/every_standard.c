/* SPDX-License-Identifier: MIT */
/* A program as old programs are written, for the installed headers under every C and C++
 * standard (header_standards.sh): both headers, the names for colours, attributes and keys,
 * and the question before the first draw. The numbers the names stand for are checked where
 * any compiler can check them, in the size of an array. */
#include <conhue/console.h>
#include <conhue/platform.h>

typedef char colour_7_is_white[CON_WHITE == 7 ? 1 : -1];
typedef char colour_15_is_bright_white[CON_BRIGHTWHITE == 15 ? 1 : -1];
typedef char yellow_on_blue[CON_ATTRIBUTE(CON_YELLOW, CON_BLUE) == 0x1E ? 1 : -1];
typedef char
    bright_background_is_dark[CON_ATTRIBUTE(CON_BRIGHTWHITE, CON_LIGHTRED) == 0x4F ? 1 : -1];
typedef char blink_is_bit_7[(CON_ATTRIBUTE(CON_BLACK, CON_WHITE) | CON_BLINK) == 0xF0 ? 1 : -1];
typedef char function_keys[CON_KEY_F1 == 59 && CON_KEY_F10 == 68 && CON_KEY_F12 == 134 ? 1 : -1];
typedef char cursor_keys[CON_KEY_UP == 72 && CON_KEY_DOWN == 80 && CON_KEY_DEL == 83 ? 1 : -1];
typedef char ordinary_keys[CON_KEY_ESC == 27 && CON_KEY_ENTER == 13 ? 1 : -1];

int main(void) {
    char reason[80];
    int key;
    if (!con_terminal_usable(reason, (int)sizeof reason))
        return 1;
    con_set_attribute(CON_ATTRIBUTE(CON_YELLOW, CON_BLUE) | CON_BLINK);
    con_clear_window();
    con_printf("%s", "Press F1");
    key = con_read_char();
    if (key == 0)
        key = con_read_char() == CON_KEY_F1 ? 0 : 1;
    return key == CON_KEY_ESC ? 0 : key;
}
