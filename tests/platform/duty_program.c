// SPDX-License-Identifier: MIT
/* A program for the tests of the session's duties that no other test program shows: lending
 * the terminal with output pending in stdio and on standard error, what a command run from the
 * program inherits, a stack overflow, output written just before the end, stdout redirected
 * by the program, a forked child that draws. Where the test holds it, it blocks reading the
 * descriptor named by LIVE_BLOCK_FD until the test writes to it.
 *
 *   duty_program lend PATH              a line on standard error and a printf without a new
 *                                       line, con_release_terminal, a printed line, a command
 *                                       that lists its descriptors into PATH, then
 *                                       con_reclaim_terminal and no drawing until released
 *   duty_program child-size PATH        a command asks the size of its standard output
 *                                       (the program's, while the screen is up) into PATH
 *   duty_program partial-line           a printf without a new line after the screen is up,
 *                                       then no console call until released
 *   duty_program raw-burst              many lines by write(1), then the end at once
 *   duty_program unflushed now|lent PATH  stdout redirected to PATH by dup2 while the screen
 *                                       is up (now) or while the terminal is lent (lent), then
 *                                       a printf without a new line left to the exit
 *   duty_program overflow               a recursion without end once the screen is up
 *   duty_program fork-draw              a forked child moves the cursor and writes; the
 *                                       parent shows where the child's cursor ended
 */
#include <conhue/console.h>

#include "tests/support/live_hold.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

enum {
    USAGE_STATUS = 100,
    FAILED_STATUS = 101,
    COMMAND_SIZE = 512,
    RAW_LINES = 400,
    RAW_LINE_SIZE = 80,
    RECURSION_FRAME = 4096,
    FILE_MODE = 0600,
    CHILD_ROW = 3,
    CHILD_COLUMN = 11,
};

/* ---- Lending the terminal ------------------------------------------------------------------ */

static int lend(const char *path) {
    char command[COMMAND_SIZE];
    snprintf(command, sizeof command, "ls -l /proc/self/fd/ > '%s'", path);
    con_printf("drawn before the lending\r\n");
    fprintf(stderr, "held error line\n");
    /* Left in stdio's buffer (stdout is line-buffered): it belongs to the program's screen. */
    printf("printed before the lending");
    if (con_release_terminal() != 0)
        return FAILED_STATUS;
    printf("printed while lent\n");
    fflush(stdout);
    if (system(command) != 0)
        return FAILED_STATUS;
    if (con_reclaim_terminal() != 0)
        return FAILED_STATUS;
    /* No drawing from here on: what shows is the reclaim's own repaint. */
    live_block_until_released(FAILED_STATUS);
    return 0;
}

static int child_size(const char *path) {
    char command[COMMAND_SIZE];
    /* stty asks the terminal on its standard input: here the program's standard output. */
    snprintf(command, sizeof command, "stty size <&1 > '%s'", path);
    con_printf("screen up");
    return system(command) == 0 ? 0 : FAILED_STATUS;
}

/* ---- Output nobody asks the console to show ------------------------------------------------ */

static int partial_line(void) {
    con_printf("screen up\r\n");
    printf("a line not ended yet");
    live_block_until_released(FAILED_STATUS);
    return 0;
}

static int raw_burst(void) {
    con_printf("screen up");
    static char lines[RAW_LINES * RAW_LINE_SIZE];
    size_t length = 0;
    for (int line = 0; line < RAW_LINES; ++line)
        length += (size_t)snprintf(lines + length, sizeof lines - length,
                                   "raw line %03d: the quick brown fox jumps over the dog\n", line);
    for (size_t done = 0; done < length;) {
        const ssize_t wrote = write(STDOUT_FILENO, lines + done, length - done);
        if (wrote <= 0)
            return FAILED_STATUS;
        done += (size_t)wrote;
    }
    return 0;
}

/* ---- The program's own stdout -------------------------------------------------------------- */

static int redirect_stdout(const char *path) {
    fflush(stdout);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, FILE_MODE);
    if (file < 0 || dup2(file, STDOUT_FILENO) != STDOUT_FILENO)
        return -1;
    close(file);
    return 0;
}

static int unflushed(const char *when, const char *path) {
    con_printf("screen up\r\n");
    /* stdio decides the buffering at its first write: line by line, on a terminal. */
    printf("on the screen\n");
    if (strcmp(when, "now") == 0) {
        if (redirect_stdout(path) != 0)
            return FAILED_STATUS;
    } else if (strcmp(when, "lent") == 0) {
        if (con_release_terminal() != 0 || redirect_stdout(path) != 0 ||
            con_reclaim_terminal() != 0)
            return FAILED_STATUS;
    } else {
        return USAGE_STATUS;
    }
    con_printf("drawn after");
    /* Once the drawing is on the screen no frame is due, and nothing flushes stdio before the
     * exit: without a new line, the C library writes this at exit, after the session's
     * give-back. */
    live_block_until_released(FAILED_STATUS);
    printf("last words");
    return 0;
}

/* ---- A crash on the stack's end ------------------------------------------------------------ */

static volatile int keep_going = 1;

static int recurse(int depth) {
    volatile char frame[RECURSION_FRAME];
    frame[0] = (char)depth;
    if (!keep_going)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

static int overflow(void) {
    /* A crash leaves no core file behind to slow the test down. */
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    con_printf("about to overflow the stack");
    return recurse(0);
}

/* ---- A forked child ------------------------------------------------------------------------ */

static int fork_draw(void) {
    con_printf("parent screen");
    fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return FAILED_STATUS;
    if (child == 0) {
        /* Where the drawing left the cursor, by the exit status: column 15 (0-based) when the
         * move and the text were both done. */
        con_goto(CHILD_COLUMN, CHILD_ROW);
        con_printf("child");
        _exit(con_cursor_col());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return FAILED_STATUS;
    con_goto(1, CHILD_ROW);
    con_printf("the child's cursor ended at column %d", WEXITSTATUS(status));
    live_block_until_released(FAILED_STATUS);
    return 0;
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    const char *first = argc > 2 ? argv[2] : "";
    if (strcmp(mode, "lend") == 0 && argc > 2)
        return lend(first);
    if (strcmp(mode, "child-size") == 0 && argc > 2)
        return child_size(first);
    if (strcmp(mode, "partial-line") == 0)
        return partial_line();
    if (strcmp(mode, "raw-burst") == 0)
        return raw_burst();
    if (strcmp(mode, "unflushed") == 0 && argc > 3)
        return unflushed(first, argv[3]);
    if (strcmp(mode, "overflow") == 0)
        return overflow();
    if (strcmp(mode, "fork-draw") == 0)
        return fork_draw();
    return USAGE_STATUS;
}
