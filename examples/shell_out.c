// SPDX-License-Identifier: MIT
/* Running an interactive command in the middle of a screen: the terminal is lent to the
 * command with con_release_terminal() and taken back with con_reclaim_terminal(), which
 * repaints the screen without waiting for a key. Without the pair the command would get the
 * terminal in the console's raw modes: no echo, Enter as a carriage return, so a shell's
 * `read` would never see its line end. Any key runs the command; Esc quits. */
#include <conhue/console.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

enum {
    SCREEN_ATTRIBUTE = CON_ATTRIBUTE(CON_WHITE, CON_BLACK),
    TITLE_ATTRIBUTE = CON_ATTRIBUTE(CON_BRIGHTWHITE, CON_BLUE),
    BOX_ATTRIBUTE = CON_ATTRIBUTE(CON_YELLOW, CON_BLUE),
    STATUS_ATTRIBUTE = CON_ATTRIBUTE(CON_BLACK, CON_WHITE),
    READ_FAILED = -1,
    /* The box's corners, 1-based screen columns and rows. */
    BOX_LEFT = 10,
    BOX_TOP = 5,
    BOX_RIGHT = 60,
    BOX_BOTTOM = 10,
    STATUS_ROW = 12,
    STATUS_WIDTH = 32 /* the longest outcome, padded so that a shorter one covers it */
};

/* The command: it asks for a line on the terminal, answers, and gives the user a moment to
 * read the answer before the screen comes back. */
static const char COMMAND[] = "read -p 'Your name: ' n; echo \"hello $n\"; sleep 1";

static void draw_screen(void) {
    con_window(1, 1, console_state.screen_cols, console_state.screen_rows);
    con_set_attribute(SCREEN_ATTRIBUTE);
    con_clear_window();
    con_set_attribute(TITLE_ATTRIBUTE);
    con_printf("%-*s", console_state.screen_cols, " Shell out: any key runs a command, Esc quits");

    con_window(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM);
    con_set_attribute(BOX_ATTRIBUTE);
    con_clear_window();
    con_printf("This screen stays in memory while the\r\n");
    con_printf("command has the terminal, and comes back\r\n");
    con_printf("as it was when the command ends.");
    con_window(1, 1, console_state.screen_cols, console_state.screen_rows);
}

/* The outcome of the last command, on the status row: system() returns a wait status. */
static void show_status(int runs, int status) {
    char outcome[STATUS_WIDTH + 1];
    if (status != -1 && WIFEXITED(status))
        snprintf(outcome, sizeof outcome, "the last ended with status %d", WEXITSTATUS(status));
    else
        snprintf(outcome, sizeof outcome, "the last did not end normally");
    con_goto(1, STATUS_ROW);
    con_set_attribute(STATUS_ATTRIBUTE);
    con_printf(" Commands run: %d, %-*s", runs, STATUS_WIDTH, outcome);
}

int main(void) {
    int key;
    int runs = 0;
    int failed = 0;
    int status;

    draw_screen();
    for (;;) {
        key = con_read_char();
        if (key == READ_FAILED) {
            failed = 1; /* the keyboard is gone: nothing more will come */
            break;
        }
        if (key == CON_KEY_ESC)
            break;
        if (key == 0)
            con_read_char(); /* an extended key's scan code: the key counts all the same */
        /* What this program printed goes out before the command's own output: on its
         * screen, and also in a file or a pipe, where stdout waits for a full buffer. */
        fflush(stdout);
        /* The shell's screen and its modes for the command; its standard output and error
         * write to the terminal itself. */
        if (con_release_terminal() != 0) {
            failed = 1;
            break;
        }
        status = system(COMMAND);
        /* The screen again, repainted as it was without a key, and the outcome drawn on it. */
        if (con_reclaim_terminal() != 0) {
            failed = 1;
            break;
        }
        show_status(++runs, status);
    }

    con_window(1, 1, console_state.screen_cols, console_state.screen_rows);
    con_set_attribute(SCREEN_ATTRIBUTE);
    con_clear_window();
    return failed;
}
