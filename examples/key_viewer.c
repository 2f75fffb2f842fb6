// SPDX-License-Identifier: MIT
/* Shows what con_read_char returns for each key: one number for an ordinary key, the pair
 * 0 and a scan code for an extended key (arrows, function keys, the cursor block, Alt
 * combinations), each with the key's name as people call it (Tab, Enter, Alt+X, Ctrl+Up).
 * Runs until Esc. */
#include <conhue/console.h>

#include <string.h>

enum {
    SCREEN_ATTRIBUTE = CON_ATTRIBUTE(CON_WHITE, CON_BLACK),
    TITLE_ATTRIBUTE = CON_ATTRIBUTE(CON_BRIGHTWHITE, CON_BLUE),
    KEY_ATTRIBUTE = CON_ATTRIBUTE(CON_YELLOW, CON_BLACK),
    CTRL_ENTER = 10,
    CTRL_BACKSPACE = 127,
    FIRST_PRINTABLE = 32,
    LAST_PRINTABLE = 126,
    CONTROL_LETTER_OFFSET = 64, /* Ctrl+A is 1 */
    READ_FAILED = -1,
    LOG_TOP = 3 /* first row of the key log, 1-based */
};

/* Names of the extended keys by scan code, as people call them. */
static const struct {
    int scan;
    const char *name;
} EXTENDED_KEYS[] = {
    {15, "Shift+Tab"},      {14, "Alt+Backspace"},    {28, "Alt+Enter"},
    {165, "Alt+Tab"},       {CON_KEY_UP, "Up"},       {CON_KEY_DOWN, "Down"},
    {CON_KEY_LEFT, "Left"}, {CON_KEY_RIGHT, "Right"}, {CON_KEY_HOME, "Home"},
    {CON_KEY_END, "End"},   {CON_KEY_PGUP, "PgUp"},   {CON_KEY_PGDN, "PgDn"},
    {CON_KEY_INS, "Ins"},   {CON_KEY_DEL, "Del"},     {141, "Ctrl+Up"},
    {145, "Ctrl+Down"},     {115, "Ctrl+Left"},       {116, "Ctrl+Right"},
    {119, "Ctrl+Home"},     {117, "Ctrl+End"},        {132, "Ctrl+PgUp"},
    {118, "Ctrl+PgDn"},     {146, "Ctrl+Ins"},        {147, "Ctrl+Del"},
    {152, "Alt+Up"},        {160, "Alt+Down"},        {155, "Alt+Left"},
    {157, "Alt+Right"},     {151, "Alt+Home"},        {159, "Alt+End"},
    {153, "Alt+PgUp"},      {161, "Alt+PgDn"},        {162, "Alt+Ins"},
    {163, "Alt+Del"},       {130, "Alt+-"},           {131, "Alt+="},
    {3, "Ctrl+2"},
};

/* Runs of scan codes named by a prefix and one character each: the letter and symbol keys
 * with Alt (the rows of a US keyboard), and Alt+1 to Alt+9, Alt+0. */
static const struct {
    int first_scan;
    const char *prefix;
    const char *keys;
} SCAN_RUNS[] = {{16, "Alt+", "QWERTYUIOP[]"},
                 {30, "Alt+", "ASDFGHJKL;'`"},
                 {43, "Alt+", "\\ZXCVBNM,./"},
                 {120, "Alt+", "1234567890"}};

/* The function keys: F1-F10 and F11, F12 alone and with Shift, Ctrl and Alt. */
enum { FUNCTION_KEYS = 12, FUNCTION_MODIFIERS = 4 };
static const char *const FUNCTION_PREFIXES[FUNCTION_MODIFIERS] = {"", "Shift+", "Ctrl+", "Alt+"};
static const unsigned char FUNCTION_SCANS[FUNCTION_MODIFIERS][FUNCTION_KEYS] = {
    {CON_KEY_F1, CON_KEY_F2, CON_KEY_F3, CON_KEY_F4, CON_KEY_F5, CON_KEY_F6, CON_KEY_F7, CON_KEY_F8,
     CON_KEY_F9, CON_KEY_F10, CON_KEY_F11, CON_KEY_F12},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};

/* Writes the extended key's name after its codes; "another extended key" for one not named. */
static void print_extended_key_name(int scan) {
    unsigned i;
    int modifier, key;
    for (i = 0; i < sizeof EXTENDED_KEYS / sizeof EXTENDED_KEYS[0]; ++i)
        if (EXTENDED_KEYS[i].scan == scan) {
            con_printf("%s", EXTENDED_KEYS[i].name);
            return;
        }
    for (i = 0; i < sizeof SCAN_RUNS / sizeof SCAN_RUNS[0]; ++i) {
        int offset = scan - SCAN_RUNS[i].first_scan;
        if (offset >= 0 && offset < (int)strlen(SCAN_RUNS[i].keys)) {
            con_printf("%s%c", SCAN_RUNS[i].prefix, SCAN_RUNS[i].keys[offset]);
            return;
        }
    }
    for (modifier = 0; modifier < FUNCTION_MODIFIERS; ++modifier)
        for (key = 0; key < FUNCTION_KEYS; ++key)
            if (FUNCTION_SCANS[modifier][key] == scan) {
                con_printf("%sF%d", FUNCTION_PREFIXES[modifier], key + 1);
                return;
            }
    con_printf("another extended key");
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
    con_printf("%3d        ", c);
    switch (c) {
    case CON_KEY_ESC:
        con_printf("Esc: quit");
        break;
    case CON_KEY_BACKSPACE:
        con_printf("Backspace");
        break;
    case CON_KEY_TAB:
        con_printf("Tab");
        break;
    case CON_KEY_ENTER:
        con_printf("Enter");
        break;
    case CTRL_ENTER:
        con_printf("Ctrl+Enter");
        break;
    case CTRL_BACKSPACE:
        con_printf("Ctrl+Backspace");
        break;
    default:
        if (c >= FIRST_PRINTABLE && c <= LAST_PRINTABLE)
            con_printf("'%c'", c);
        else if (c < FIRST_PRINTABLE)
            con_printf("Ctrl+%c", c + CONTROL_LETTER_OFFSET);
        else
            con_printf("byte 0x%02X", c);
    }
}

static void show_extended_key(int scan) {
    start_line();
    con_printf("  0, %3d   ", scan);
    print_extended_key_name(scan);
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
    } while (c != CON_KEY_ESC);

    con_window(1, 1, console_state.screen_cols, console_state.screen_rows);
    con_set_attribute(SCREEN_ATTRIBUTE);
    con_clear_window();
    return c == READ_FAILED ? 1 : 0;
}
