// SPDX-License-Identifier: MIT
/* A program for the tests of the edges of a program's life, written as a porter writes one:
 * a full stdout buffer at exit, standard descriptors closed or replaced, two exits at once, a
 * thread printing while main returns, a command's output between two console calls, errno
 * around console calls, a descriptor limit.
 *
 *   life_program full-buffer SIZE     stdout fully buffered with a buffer of SIZE bytes,
 *                                     lines printed to fill it, then main returns
 *   life_program draw                 draws a line and returns
 *   life_program reopen-stdin         draws, points stdin at /dev/null, draws again, reads
 *                                     a key, draws what it got, returns
 *   life_program log-on-fd1 PATH      closes fd 1, draws, then opens PATH on fd 1 and
 *                                     prints a line there
 *   life_program two-exits            two threads call exit(5) at once while main draws
 *   life_program term-exit            a SIGTERM handler that calls exit(6); four threads draw
 *                                     until the test's signals end the program
 *   life_program print-while-exit     a thread prints numbered lines; main returns soon, and
 *                                     the printing stops after the give-back
 *   life_program friday               full screens drawn first (the frame thread is then
 *                                     stuck on a terminal nobody reads), then a command's
 *                                     output between two console calls on ten rows; ends
 *                                     once the test releases it
 *   life_program errno                errno around each kind of console call, shown
 *   life_program descriptors LIMIT    the descriptor limit set to LIMIT, then draws
 */
#include <conhue/console.h>

#include "tests/support/live_hold.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

enum {
    USAGE_STATUS = 100,
    FAILED_STATUS = 101,
    TWO_EXITS_STATUS = 5,
    TERM_EXIT_STATUS = 6,
    DRAWING_THREADS = 4,
    PRINT_WHILE_EXIT_US = 300000,
    FRIDAY_ROWS = 10,
    FILL_SCREENS = 6,
    FILL_PAUSE_US = 30000,
    QUIT_COLUMN = 40,
    FILE_MODE = 0600,
    LINE_WIDTH = 60,
};

static void draw_line(const char *text) {
    con_set_attribute(0x1E);
    con_printf("%s", text);
}

static int full_buffer(const char *size_text) {
    const size_t size = (size_t)atol(size_text);
    static char buffer[1 << 20];
    if (size == 0 || size > sizeof buffer)
        return USAGE_STATUS;
    if (setvbuf(stdout, buffer, _IOFBF, size) != 0)
        return FAILED_STATUS;
    draw_line("Screen is up");
    /* Lines of the buffer's size at most, so that all of them are still in it at return. */
    long written = 0;
    for (long line = 0; written + 2 * LINE_WIDTH < (long)size; ++line)
        written += printf("line %06ld %s\n", line, "........................................");
    printf("the end\n");
    return 0;
}

static int reopen_stdin(void) {
    draw_line("before");
    if (freopen("/dev/null", "r", stdin) == NULL)
        return FAILED_STATUS;
    con_goto(1, 2);
    draw_line("after");
    const int key = con_read_char();
    con_goto(1, 3);
    con_printf("key %d", key);
    return 0;
}

static int log_on_fd1(const char *path) {
    close(STDOUT_FILENO);
    draw_line("Screen is up");
    const int log = open(path, O_WRONLY | O_CREAT | O_TRUNC, FILE_MODE);
    if (log < 0)
        return FAILED_STATUS;
    if (log != STDOUT_FILENO) {
        if (dup2(log, STDOUT_FILENO) < 0)
            return FAILED_STATUS;
        close(log);
    }
    printf("the log's line\n");
    fflush(stdout);
    return 0;
}

static pthread_barrier_t exit_together;

static void *exit_at_once(void *unused) {
    (void)unused;
    pthread_barrier_wait(&exit_together);
    exit(TWO_EXITS_STATUS);
}

static void draw_without_end(void) {
    for (unsigned long n = 0;; ++n) {
        con_goto(1, 5);
        con_printf("drawn %lu", n);
    }
}

static int two_exits(void) {
    draw_line("Screen is up");
    pthread_t threads[2];
    pthread_barrier_init(&exit_together, NULL, 2);
    for (int i = 0; i < 2; ++i)
        pthread_create(&threads[i], NULL, exit_at_once, NULL);
    draw_without_end();
    return 0;
}

static void exit_on_term(int signal_number) {
    (void)signal_number;
    exit(TERM_EXIT_STATUS);
}

static void *draw_in_thread(void *unused) {
    (void)unused;
    draw_without_end();
    return NULL;
}

static int term_exit(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = exit_on_term;
    sigaction(SIGTERM, &action, NULL);
    draw_line("Screen is up");
    pthread_t threads[DRAWING_THREADS];
    for (int i = 0; i < DRAWING_THREADS; ++i)
        pthread_create(&threads[i], NULL, draw_in_thread, NULL);
    for (;;)
        pause();
    return 0;
}

static atomic_int printing_stops;
static pthread_t printer;

static void *print_numbers(void *unused) {
    (void)unused;
    for (long n = 0; !atomic_load(&printing_stops); ++n)
        printf("n=%ld\n", n);
    return NULL;
}

/* Registered before the first drawing, so that it runs after the library's give-back at exit:
 * the printing goes on through the give-back, and stops before the C library's own flush at
 * exit, which writes the buffer underneath a thread still printing and repeats its line. */
static void stop_printing(void) {
    atomic_store(&printing_stops, 1);
    pthread_join(printer, NULL);
}

static int print_while_exit(void) {
    atexit(stop_printing);
    draw_line("Screen is up");
    pthread_create(&printer, NULL, print_numbers, NULL);
    usleep(PRINT_WHILE_EXIT_US);
    return 0;
}

/* Full screens of text in changing colours, each a frame of many kilobytes: on a terminal
 * nobody reads, the frame thread is soon stuck writing them, and reads nothing else. */
static void fill_screens(void) {
    for (int screen = 0; screen < FILL_SCREENS; ++screen) {
        for (int row = 1; row <= 25; ++row) {
            con_goto(1, row);
            for (int col = 0; col < 79; ++col) {
                con_set_attribute((screen * 37 + row * 7 + col) & 0x7F);
                con_put_char('A' + (screen + row + col) % 26);
            }
        }
        usleep(FILL_PAUSE_US);
    }
    con_set_attribute(0x07);
    con_clear_window();
}

static int friday(void) {
    fill_screens();
    for (int row = 1; row <= FRIDAY_ROWS; ++row) {
        con_goto(1, row);
        con_printf("Today is: ");
        if (system("echo Friday") != 0)
            return FAILED_STATUS;
        con_goto(QUIT_COLUMN, row);
        con_printf("%d) Quit", row);
    }
    con_goto(1, FRIDAY_ROWS + 2);
    con_printf("done");
    live_block_until_released(FAILED_STATUS);
    return 0;
}

static void draw_from_handler(int signal_number) {
    (void)signal_number;
    con_goto(1, 20);
    con_printf("handler drew");
}

/* Each console call with errno set to ENOENT before it; what errno is after it, shown. */
static int errno_kept(void) {
    signal(SIGUSR1, draw_from_handler);
    int after[8];
    int n = 0;
    errno = ENOENT;
    con_goto(1, 1);
    after[n++] = errno;
    errno = ENOENT;
    con_printf("text");
    after[n++] = errno;
    errno = ENOENT;
    con_clear_window();
    after[n++] = errno;
    errno = ENOENT;
    con_set_cursor_shape(CURSOR_SOLID);
    after[n++] = errno;
    errno = ENOENT;
    con_key_waiting();
    after[n++] = errno;
    errno = ENOENT;
    con_scroll(SCROLL_UP, 1, 1, 80, 25, 1);
    after[n++] = errno;
    errno = ENOENT;
    raise(SIGUSR1);
    after[n++] = errno;
    errno = ENOENT;
    con_release_terminal();
    con_reclaim_terminal();
    after[n++] = errno;
    con_goto(1, 2);
    con_printf("errno after:");
    for (int i = 0; i < n; ++i)
        con_printf(" %d", after[i]);
    con_printf(" (ENOENT %d)", ENOENT);
    return 0;
}

static int descriptors(const char *limit_text) {
    const struct rlimit limit = {(rlim_t)atol(limit_text), (rlim_t)atol(limit_text)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return FAILED_STATUS;
    draw_line("Screen is up");
    return 0;
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "full-buffer") == 0 && argc > 2)
        return full_buffer(argv[2]);
    if (strcmp(mode, "draw") == 0) {
        draw_line("Screen is up");
        return 0;
    }
    if (strcmp(mode, "reopen-stdin") == 0)
        return reopen_stdin();
    if (strcmp(mode, "log-on-fd1") == 0 && argc > 2)
        return log_on_fd1(argv[2]);
    if (strcmp(mode, "two-exits") == 0)
        return two_exits();
    if (strcmp(mode, "term-exit") == 0)
        return term_exit();
    if (strcmp(mode, "print-while-exit") == 0)
        return print_while_exit();
    if (strcmp(mode, "friday") == 0)
        return friday();
    if (strcmp(mode, "errno") == 0)
        return errno_kept();
    if (strcmp(mode, "descriptors") == 0 && argc > 2)
        return descriptors(argv[2]);
    fprintf(stderr, "usage: %s MODE [ARGUMENT]\n", argv[0]);
    return USAGE_STATUS;
}
