// SPDX-License-Identifier: MIT
/* A program for the tests of the session's edges, written as a porter writes one: its own
 * signal handlers, threads, forks, redirections and shell commands around the console. Where
 * the test holds it, it blocks reading the descriptor named by LIVE_BLOCK_FD until the test
 * writes to it.
 *
 *   edge_program sigint-exit before|after  a SIGINT handler that calls exit(3), installed
 *                                          before or after the first drawing; then draws
 *                                          without end
 *   edge_program alarm-printf              con_printf from a SIGALRM handler (an interval
 *                                          timer) while the main thread draws; ends by itself
 *   edge_program thread-exit               another thread calls exit(4) while the main
 *                                          thread draws and prints
 *   edge_program redirect HOW STREAM PATH  the program's own redirection of stdout or stderr
 *                                          (HOW: freopen, dup2 or reopen, a close then an
 *                                          open) after the screen is up
 *   edge_program fork HOW                  a forked child draws, then ends (HOW: exit, _exit,
 *                                          abort or term); the parent goes on
 *   edge_program fork-stalled              fork while the terminal takes nothing (a screen
 *                                          of many bytes that nobody reads)
 *   edge_program xoff                      draws more after the test's release, then ends
 *   edge_program static-rows               18 rows drawn once and a counter below them, no key
 *                                          read, until the file EDGE_STOP_FILE exists
 *   edge_program streams                   printf lines around a key read, and what standard
 *                                          input holds when it is not the terminal
 *   edge_program shell-out PATH            runs "read n; echo got:$n > PATH" between
 *                                          con_release_terminal and con_reclaim_terminal
 *   edge_program keep [abort]              a kept screen with a printed line and a line on
 *                                          standard error; ends after the release (by abort)
 *   edge_program stderr                    lines on standard error while the screen is up
 *   edge_program order stdio|lines|raw     printf, printf of whole lines or write(1), and
 *                                          con_printf alternating
 */
#include <conhue/console.h>

#include "tests/support/live_hold.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

enum {
    YELLOW_ON_BLUE = 0x1E,
    USAGE_STATUS = 100,
    FAILED_STATUS = 101,
    EXIT_FROM_HANDLER = 3,
    EXIT_FROM_THREAD = 4,
    ALARM_INTERVAL_US = 500,
    ALARMS_WANTED = 400,
    DRAWS_BEFORE_THREAD_EXIT = 200,
    PRINT_EVERY_DRAWS = 16,
    STATIC_ROWS = 18,
    COUNTER_ROW = 20,
    COUNTER_PAUSE_US = 10000,
    FIRST_RAW_WRITE_SETTLES_US = 200000,
    STALL_SCREENS = 2,
    STALL_SETTLE_US = 1000000,
    LINES_AFTER_PAUSE = 20,
    ORDER_PAIRS = 8,
    FILE_MODE = 0600,
};

static void install_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, NULL);
}

/* A crash leaves no core file behind to slow the test down. */
static void crash(void) {
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    abort();
}

static void draw_without_end(void) {
    for (unsigned long n = 0;; ++n) {
        con_goto(1, 2);
        con_printf("Drawing %lu", n);
    }
}

/* ---- Ending from a handler, from another thread ------------------------------------------ */

static void exit_on_interrupt(int signal_number) {
    (void)signal_number;
    exit(EXIT_FROM_HANDLER);
}

static int sigint_exit(const char *when) {
    const int before = strcmp(when, "before") == 0;
    if (before)
        install_handler(SIGINT, exit_on_interrupt);
    con_set_attribute(YELLOW_ON_BLUE);
    con_printf("Ctrl+C ends me");
    if (!before)
        install_handler(SIGINT, exit_on_interrupt);
    draw_without_end();
    return FAILED_STATUS;
}

static volatile sig_atomic_t alarms;

static void print_on_alarm(int signal_number) {
    (void)signal_number;
    ++alarms;
    con_printf("[alarm]");
}

static int alarm_printf(void) {
    con_printf("Alarms print while the main thread draws");
    install_handler(SIGALRM, print_on_alarm);
    const struct itimerval every = {{0, ALARM_INTERVAL_US}, {0, ALARM_INTERVAL_US}};
    setitimer(ITIMER_REAL, &every, NULL);
    for (unsigned long n = 0; alarms < ALARMS_WANTED; ++n) {
        con_goto(1, 2);
        con_printf("main %lu", n);
    }
    const struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, NULL);
    con_goto(1, 4);
    con_printf("%d alarms, the main thread went on", (int)alarms);
    return 0;
}

static atomic_ulong draws;

static void *exit_soon(void *unused) {
    (void)unused;
    while (atomic_load(&draws) < DRAWS_BEFORE_THREAD_EXIT)
        usleep(1000);
    exit(EXIT_FROM_THREAD);
}

static int thread_exit(void) {
    con_printf("Another thread ends me");
    pthread_t thread;
    if (pthread_create(&thread, NULL, exit_soon, NULL) != 0)
        return FAILED_STATUS;
    for (unsigned long n = 0;; ++n) {
        con_goto(1, 2);
        con_printf("Drawing %lu", n);
        if (n % PRINT_EVERY_DRAWS == 0)
            printf("printed %lu\n", n);
        atomic_fetch_add(&draws, 1);
    }
}

/* ---- The program's own redirections ------------------------------------------------------ */

static int redirect(const char *how, const char *stream_name, const char *path) {
    const int to_stderr = strcmp(stream_name, "stderr") == 0;
    FILE *stream = to_stderr ? stderr : stdout;
    const int fd = to_stderr ? STDERR_FILENO : STDOUT_FILENO;
    con_printf("hello");
    /* Still the terminal: on the screen (stdout) or held until the end (stderr). */
    fprintf(stream, "before\n");
    if (strcmp(how, "freopen") == 0) {
        if (freopen(path, "w", stream) == NULL)
            return FAILED_STATUS;
    } else if (strcmp(how, "dup2") == 0) {
        fflush(stream);
        const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, FILE_MODE);
        if (file < 0 || dup2(file, fd) != fd)
            return FAILED_STATUS;
        close(file);
    } else if (strcmp(how, "reopen") == 0) {
        fflush(stream);
        close(fd);
        if (open(path, O_WRONLY | O_CREAT | O_TRUNC, FILE_MODE) != fd)
            return FAILED_STATUS;
    } else {
        return USAGE_STATUS;
    }
    fprintf(stream, "result=42\n");
    con_printf(" world");
    return 0;
}

/* ---- Children ---------------------------------------------------------------------------- */

static int fork_child(const char *how) {
    con_printf("parent screen");
    fprintf(stderr, "held by the parent\n");
    fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return FAILED_STATUS;
    if (child == 0) {
        con_goto(1, 5);
        con_printf("the child draws");
        if (strcmp(how, "exit") == 0)
            exit(0);
        if (strcmp(how, "_exit") == 0)
            _exit(0);
        if (strcmp(how, "abort") == 0)
            crash();
        if (strcmp(how, "term") == 0)
            kill(getpid(), SIGTERM);
        _exit(USAGE_STATUS);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return FAILED_STATUS;
    con_goto(1, 2);
    con_printf("child ended");
    live_block_until_released(FAILED_STATUS);
    con_printf(", parent goes on");
    return 0;
}

/* TEXT_MODE gives a large screen: each cell in another colour makes far more bytes than a
 * terminal queue holds. */
static int fork_stalled(void) {
    const int cols = console_state.screen_cols;
    const int rows = console_state.screen_rows;
    for (int screen = 0; screen < STALL_SCREENS; ++screen) {
        for (int row = 1; row <= rows; ++row) {
            con_goto(1, row);
            /* The bottom-right cell would scroll the window: one short of it. */
            for (int col = 1; col < cols; ++col) {
                con_set_attribute((row * cols + col + screen) % 0x80);
                con_put_char('A' + col % 26);
            }
        }
    }
    usleep(STALL_SETTLE_US); /* the frame is being written, and the terminal takes no more */
    const pid_t child = fork();
    if (child < 0)
        return FAILED_STATUS;
    if (child == 0)
        _exit(0);
    int status = 0;
    return waitpid(child, &status, 0) == child ? 0 : FAILED_STATUS;
}

/* ---- Output paused at the end ------------------------------------------------------------ */

static int xoff(void) {
    con_printf("ready");
    fprintf(stderr, "held until the end\n");
    live_block_until_released(FAILED_STATUS);
    for (int line = 0; line < LINES_AFTER_PAUSE; ++line) {
        con_goto(1, line + 2);
        con_printf("drawn while output is paused %d", line);
    }
    return 0;
}

/* ---- Repainting without a key ------------------------------------------------------------ */

static int static_rows(void) {
    const char *stop = getenv("EDGE_STOP_FILE");
    for (int row = 1; row <= STATIC_ROWS; ++row) {
        con_goto(1, row);
        con_printf("static row %02d: the quick brown fox jumps over the lazy dog", row);
    }
    for (unsigned long n = 0; stop == NULL || access(stop, F_OK) != 0; ++n) {
        con_goto(1, COUNTER_ROW);
        con_printf("count %06lu", n % 1000000);
        usleep(COUNTER_PAUSE_US);
    }
    return 0;
}

/* ---- Standard streams -------------------------------------------------------------------- */

static int streams(void) {
    printf("printed one\n");
    con_printf("Press a key");
    const int key = con_read_char();
    printf("printed two\n");
    char piped[64] = "";
    if (!isatty(STDIN_FILENO)) {
        const ssize_t got = read(STDIN_FILENO, piped, sizeof piped - 1);
        piped[got > 0 ? got : 0] = '\0';
        piped[strcspn(piped, "\n")] = '\0';
    }
    con_printf(" got %d", key);
    if (piped[0] != '\0')
        con_printf(" stdin=[%s]", piped);
    return 0;
}

static int shell_out(const char *path) {
    char command[512];
    snprintf(command, sizeof command, "read n; echo got:$n > '%s'; echo child wrote", path);
    con_printf("before shell");
    if (con_release_terminal() != 0)
        return FAILED_STATUS;
    /* Only the screen in memory changes: it shows after the reclaim. */
    con_printf(" lent");
    const int status = system(command);
    if (con_reclaim_terminal() != 0)
        return FAILED_STATUS;
    con_printf(" back %d", status);
    live_block_until_released(FAILED_STATUS);
    return 0;
}

static int keep(const char *how) {
    con_printf("kept screen\r\n");
    printf("OUT: computed result 42\n");
    fprintf(stderr, "ERR: about to end\n");
    con_printf("waiting");
    live_block_until_released(FAILED_STATUS);
    if (strcmp(how, "abort") == 0)
        crash();
    return 0;
}

static int stderr_as_written(void) {
    con_printf("screen up");
    fprintf(stderr, "first error line\n");
    live_block_until_released(FAILED_STATUS);
    fprintf(stderr, "second error line\n");
    con_printf(", second");
    live_block_until_released(FAILED_STATUS);
    return 0;
}

/* From the first call after the screen is up, each piece of output before the next: pieces
 * by printf (HOW stdio), lines by printf (lines) or raw writes (raw), each followed by one by
 * con_printf. */
static int order(const char *how) {
    const int raw = strcmp(how, "raw") == 0;
    const int lines = strcmp(how, "lines") == 0;
    con_clear_window();
    if (raw) {
        /* The first raw write is put on the screen as it comes, by the frame thread, within a
         * frame; from then on every console call looks for more first. */
        if (write(STDOUT_FILENO, "w00 ", 4) != 4)
            return FAILED_STATUS;
        usleep(FIRST_RAW_WRITE_SETTLES_US);
    }
    for (int pair = 1; pair <= ORDER_PAIRS; ++pair) {
        if (raw) {
            char text[8];
            const int length = snprintf(text, sizeof text, "w%02d ", pair);
            if (write(STDOUT_FILENO, text, (size_t)length) != length)
                return FAILED_STATUS;
            con_printf("c%02d ", pair);
        } else if (lines) {
            printf("l%02d\r\n", pair);
            con_printf("c%02d\r\n", pair);
        } else {
            printf("p%02d ", pair);
            con_printf("c%02d ", pair);
        }
    }
    con_printf(lines ? "end" : "\r\nend");
    return 0;
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    const char *first = argc > 2 ? argv[2] : "";
    if (strcmp(mode, "sigint-exit") == 0)
        return sigint_exit(first);
    if (strcmp(mode, "alarm-printf") == 0)
        return alarm_printf();
    if (strcmp(mode, "thread-exit") == 0)
        return thread_exit();
    if (strcmp(mode, "redirect") == 0 && argc > 4)
        return redirect(argv[2], argv[3], argv[4]);
    if (strcmp(mode, "fork") == 0)
        return fork_child(first);
    if (strcmp(mode, "fork-stalled") == 0)
        return fork_stalled();
    if (strcmp(mode, "xoff") == 0)
        return xoff();
    if (strcmp(mode, "static-rows") == 0)
        return static_rows();
    if (strcmp(mode, "streams") == 0)
        return streams();
    if (strcmp(mode, "shell-out") == 0 && argc > 2)
        return shell_out(first);
    if (strcmp(mode, "keep") == 0)
        return keep(first);
    if (strcmp(mode, "stderr") == 0)
        return stderr_as_written();
    if (strcmp(mode, "order") == 0)
        return order(first);
    return USAGE_STATUS;
}
