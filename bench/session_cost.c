/* SPDX-License-Identifier: MIT */
/* The library's side of the cost benchmark (bench/session_bench.cpp): a small C program
 * linked with the shared library as a user links it, doing the work of bench/cost_work.h
 * through the console's calls. The plain curses side is bench/curses_cost.c. */
#include "bench/cost_work.h"

#include <conhue/console.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int usage(const char *program) {
    fprintf(stderr,
            "usage: %s FOREGROUNDS BACKGROUNDS wait | idle CHANGES IN OUT | updates COUNT SEED"
            " | poll POLLS IN OUT\n",
            program);
    return EXIT_FAILURE;
}

static void draw_first_screen(void) {
    char line[COST_LINE_MOST + 1];
    con_set_cursor_shape(CURSOR_HIDDEN);
    con_set_attribute(COST_SCREEN_ATTRIBUTE);
    con_clear_window();
    for (int row = 0; row < COST_ROWS; ++row) {
        cost_screen_line(row, line);
        con_goto(1, row + 1);
        con_printf("%s", line);
    }
}

/* Tells the benchmark where the program is and waits for its answer. */
static void handshake(int in, int out, char where) {
    char answer;
    if (write(out, &where, 1) != 1 || read(in, &answer, 1) != 1)
        exit(EXIT_FAILURE);
}

static void idle_then_change(int changes, int in, int out) {
    draw_first_screen();
    for (int i = 0; i < changes; ++i) {
        char go;
        if (read(in, &go, 1) != 1)
            break;
        const int64_t before = cost_monotonic_ns();
        if (write(out, &before, sizeof before) != (ssize_t)sizeof before)
            exit(EXIT_FAILURE);
        con_goto(COST_IDLE_COL + 1, COST_IDLE_ROW + 1);
        con_put_char(i % 2 == 0 ? COST_IDLE_CHAR_A : COST_IDLE_CHAR_B);
    }
}

static void random_updates(long count, uint32_t seed) {
    CostRandom random = {seed};
    for (long i = 0; i < count; ++i) {
        const CostUpdate update = cost_next_update(&random);
        con_set_attribute(update.attribute);
        con_goto(update.col + 1, update.row + 1);
        con_printf("%c", update.character);
    }
}

static void poll_for_keys(int polls, int in, int out) {
    draw_first_screen();
    handshake(in, out, HANDSHAKE_START);
    for (int i = 0; i < polls; ++i) {
        con_key_waiting();
        cost_sleep_ms(SLEEP_BETWEEN_POLLS_MS);
    }
    handshake(in, out, HANDSHAKE_END);
}

int main(int argc, char **argv) {
    const int MODE_ARGUMENT = 3;
    if (argc <= MODE_ARGUMENT)
        return usage(argv[0]);
    /* A write into the bottom-right cell stays in it instead of scrolling the screen, as a
     * curses window without scrolling does. */
    wrap_line_advance = 0;
    const char *mode = argv[MODE_ARGUMENT];
    if (strcmp(mode, "wait") == 0 && argc == MODE_ARGUMENT + 1) {
        draw_first_screen();
        con_read_char();
    } else if (strcmp(mode, "idle") == 0 && argc == MODE_ARGUMENT + 4) {
        idle_then_change(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    } else if (strcmp(mode, "updates") == 0 && argc == MODE_ARGUMENT + 3) {
        random_updates(atol(argv[4]), (uint32_t)strtoul(argv[5], NULL, 10));
    } else if (strcmp(mode, "poll") == 0 && argc == MODE_ARGUMENT + 4) {
        poll_for_keys(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    } else {
        return usage(argv[0]);
    }
    return EXIT_SUCCESS;
}
