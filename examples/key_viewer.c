// SPDX-License-Identifier: MIT
/* Shows what con_read_char returns for each key: one number for an ordinary key, the pair
 * 0 and a scan code for an extended key (arrows, function keys, the cursor block, Alt
 * combinations). Runs until Esc. */
#include <conhue/console.h>

enum {
    SCREEN_ATTRIBUTE = 0x07, /* light grey on black */
    TITLE_ATTRIBUTE = 0x1F,  /* bright white on blue */
    KEY_ATTRIBUTE = 0x0E,    /* yellow on black */
    ESCAPE = 27,
    FIRST_PRINTABLE = 32,
    LAST_PRINTABLE = 126,
    CONTROL_LETTER_OFFSET = 64, /* Ctrl+A is 1 */
    READ_FAILED = -1,
    LOG_TOP = 3 /* first row of the key log, 1-based */
};

/* Names of the common extended keys by scan code. */
static const struct {
    int scan;
    const char *name;
} EXTENDED_KEYS[] = {{72, "Up"},   {80, "Down"}, {75, "Left"},     {77, "Right"}, {71, "Home"},
                     {79, "End"},  {73, "PgUp"}, {81, "PgDn"},     {82, "Ins"},   {83, "Del"},
                     {59, "F1"},   {60, "F2"},   {61, "F3"},       {62, "F4"},    {63, "F5"},
                     {64, "F6"},   {65, "F7"},   {66, "F8"},       {67, "F9"},    {68, "F10"},
                     {133, "F11"}, {134, "F12"}, {15, "Shift+Tab"}};

static const char *extended_key_name(int scan) {
    unsigned i;
    for (i = 0; i < sizeof EXTENDED_KEYS / sizeof EXTENDED_KEYS[0]; ++i)
        if (EXTENDED_KEYS[i].scan == scan)
            return EXTENDED_KEYS[i].name;
    return "another extended key";
}

/* Every line but the first starts on a new row; past the window's bottom row the window
 * scrolls up. */
static void start_line(void) {
    static int first = 1;
    if (!first)
        con_printf("\r\n");
    first = 0;
}

static void show_ordinary_key(int c) {
    start_line();
    if (c == ESCAPE)
        con_printf("%3d        Esc: quit", c);
    else if (c >= FIRST_PRINTABLE && c <= LAST_PRINTABLE)
        con_printf("%3d        '%c'", c, c);
    else if (c < FIRST_PRINTABLE)
        con_printf("%3d        Ctrl+%c", c, c + CONTROL_LETTER_OFFSET);
    else
        con_printf("%3d        byte 0x%02X", c, c);
}

static void show_extended_key(int scan) {
    start_line();
    con_printf("  0, %3d   %s", scan, extended_key_name(scan));
}

int main(void) {
    int c;

    con_set_attribute(SCREEN_ATTRIBUTE);
    con_clear_window();
    con_set_attribute(TITLE_ATTRIBUTE);
    con_printf("%-*s", console_state.screen_cols, " Key viewer: press keys, Esc quits");

    con_window(1, LOG_TOP, console_state.screen_cols, console_state.screen_rows);
    con_set_attribute(KEY_ATTRIBUTE);
    do {
        c = con_read_char();
        if (c == READ_FAILED)
            break; /* the keyboard is gone: nothing more will come */
        if (c == 0)
            show_extended_key(con_read_char());
        else
            show_ordinary_key(c);
    } while (c != ESCAPE);

    con_window(1, 1, console_state.screen_cols, console_state.screen_rows);
    con_set_attribute(SCREEN_ATTRIBUTE);
    con_clear_window();
    return c == READ_FAILED ? 1 : 0;
}
